// The install procedure without the wizard: folders, settings value and host
// are given, and the host keeps a transcript of what the procedure told it
// (its log lines, its waits and the two moments the wizard acts on).
#include "installer/ClientInstallation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "ShellLinkSupport.h"
#include "TestSupport.h"
#include "installer/HeldFileRetry.h"
#include "installer/InstallFolder.h"
#include "installer/LastInstallationFolder.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFile.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

namespace {

using qor::installer::ClientInstallation;
using qor::test::Build;
using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::Package;
using Transcript = std::vector<std::wstring>;

constexpr wchar_t kAboutAddress[] = L"https://about.example.test/client";
// What the recovery at start says it did, by the client it kept.
constexpr wchar_t kRestoredOld[] = L"恢复上次中断的安装:还原了原来的客户端 ";
constexpr wchar_t kKeptOld[] = L"恢复上次中断的安装:保留了原来的客户端,删除了没有装完的新文件 ";
constexpr wchar_t kKeptNew[] = L"恢复上次中断的安装:保留了已装好的新客户端,删除了原来客户端的备份 ";
constexpr DWORD kEndedAtStep = 99;  // the crash helper's exit code

// The normal road: every log line in its order, the ten waits between them,
// and the slideshow stopped before the library's registration.
const Transcript kNormalRoad = {
    L"开始解压文件",
    L"wait 500",
    L"完成解压文件",
    L"wait 500",
    L"wait 500",
    L"wait 500",
    L"wait 500",
    L"开始拷贝文件并删除备份文件",
    L"wait 500",
    L"wait 500",
    L"commit sealed",
    L"wait 500",
    L"delete temporary root",
    L"wait 500",
    L"结束拷贝文件和备份文件删除",
    L"开始删除下载的程序包",
    L"结束删除下载的程序包",
    L"wait 500",
    L"开始创建快捷方式和开始菜单",
    L"结束创建快捷方式和开始菜单",
    L"files installed",
    L"注册加密文件",
    L"finished",
    L"安装完成。",
};

class ClientInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::test::RemoveShortcutsAndEntry();
    MakeWorkingFolders();
    // The installation folder as the pipeline leaves it before the install
    // procedure: the installer's own.
    qor::installer::HoldInstallFolder(folders_.setupDir);
  }
  void TearDown() override { qor::test::RemoveShortcutsAndEntry(); }

  qor::installer::InstallationHost Host() {
    return {[this](const std::wstring& line) { transcript_.push_back(line); },
            [this] { ++pumps_; },
            [this](std::uint32_t ms) { transcript_.push_back(L"wait " + std::to_wstring(ms)); },
            [this] {
              // The package is still there: the host deletes it with the root.
              EXPECT_TRUE(FileExists(folders_.package));
              qor::win::DeleteDirectoryTree(folders_.temporaryRoot);
              transcript_.push_back(L"delete temporary root");
            },
            [this] {
              // Sealed while the new client stands and the commit is not final yet.
              EXPECT_TRUE(FileExists(folders_.setupDir + L"\\QorInt.committing"));
              transcript_.push_back(L"commit sealed");
            },
            [this] { transcript_.push_back(L"files installed"); },
            [this] { transcript_.push_back(L"finished"); }};
  }

  // The temporary root and the extraction folder in it, as the wizard makes
  // them before the download.
  void MakeWorkingFolders() {
    ASSERT_TRUE(::CreateDirectoryW(folders_.temporaryRoot.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(folders_.extractFolder.c_str(), nullptr));
  }

  // Runs the procedure on the package; answers the failure's text, empty on success.
  std::wstring Install(const std::string& package, qor::win::unique_hfile held = {}) {
    qor::test::WriteFileBytes(folders_.package, package);
    try {
      ClientInstallation(folders_, kAboutAddress, std::move(held), Host()).Run();
    } catch (const std::exception& e) {
      return qor::win::ErrorText(e);
    }
    return {};
  }

  qor::test::ComApartment com_;
  qor::test::TempDir dir_;
  const qor::installer::InstallationFolders folders_{dir_.Path() + L"tempUpdate\\QorClient_2.1.zip",
                                                     dir_.Path() + L"tempUpdate\\1\\", dir_.Path() + L"tempUpdate",
                                                     dir_.Path() + L"Apps\\UxQor"};
  Transcript transcript_;
  int pumps_ = 0;
};

TEST_F(ClientInstallationTest, TheNormalRoadKeepsItsLinesWaitsAndOrder) {
  ASSERT_EQ(Install(Build({})), L"");
  EXPECT_EQ(transcript_, kNormalRoad);
  EXPECT_GT(pumps_, 0);
  const std::wstring& setupDir = folders_.setupDir;
  EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\QorClient\\Bin\\ZoQorClient.exe"), "MZ stand-in client");
  EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\UnInstQor.exe"), "MZ uninstaller");
  EXPECT_FALSE(FileExists(setupDir + L"\\extra.txt"));
  EXPECT_FALSE(DirectoryExists(folders_.temporaryRoot));
  EXPECT_TRUE(FileExists(qor::test::DesktopLink()));
  // The settings value given, not one read from anywhere else.
  EXPECT_EQ(qor::test::UninstallValue(L"URLInfoAbout"), kAboutAddress);
  EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\QorClient\\Bin\\intrcpt.dll.calls"), "DllRegisterServer\r\n");
}

// The package held since its checks is what gets extracted: the file at the
// package's path is replaced by other bytes after the hold was taken (as a
// rename over it would do), and the held bytes are installed all the same.
TEST_F(ClientInstallationTest, TheHeldPackageIsWhatGetsExtracted) {
  const std::wstring checked = dir_.Path() + L"checked.zip";
  qor::test::WriteFileBytes(checked, Build({.config = "[checked]"}));
  qor::win::unique_hfile held = qor::win::OpenFileHeld(checked);
  ASSERT_TRUE(held);
  ASSERT_EQ(Install(Build({.config = "[swapped]"}), std::move(held)), L"");
  EXPECT_EQ(qor::test::ReadFileBytes(folders_.setupDir + L"\\QorClient\\Config\\client.ini"), "[checked]");
}

// A failure stops the procedure where it happens and is thrown with its
// cause; the wizard's two moments never come.
TEST_F(ClientInstallationTest, AFailureStopsAtItsStep) {
  const struct {
    const char* what;
    std::string package;
    Transcript transcript;
    const wchar_t* reason;
  } cases[] = {
      {"not a zip archive", "not a zip archive", {L"开始解压文件"}, L"zip"},
      {"no client folder",
       Build({.clientFolder = false}),
       {L"开始解压文件", L"wait 500", L"完成解压文件"},
       L"程序包中没有 QorClient 文件夹"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    transcript_.clear();
    const std::wstring failure = Install(c.package);
    EXPECT_NE(failure.find(c.reason), std::wstring::npos) << qor::win::WideToUtf8(failure);
    EXPECT_EQ(transcript_, c.transcript);
    EXPECT_TRUE(qor::test::ReadTree(folders_.setupDir).empty());
    EXPECT_TRUE(FileExists(folders_.package));
    EXPECT_FALSE(qor::test::UninstallValue(L"DisplayName").has_value());
  }
}

// Once the client stands, a desktop that refuses the shortcut (a folder in
// its place) is written down and the installation goes on to its end.
TEST_F(ClientInstallationTest, ADesktopShortcutThatCannotBeWrittenIsLoggedAndTheInstallationEnds) {
  const std::wstring inTheWay = qor::test::DesktopLink();
  ASSERT_TRUE(::CreateDirectoryW(inTheWay.c_str(), nullptr));
  const qor::win::scope_exit removeIt([&] { qor::test::RemoveTree(inTheWay); });
  ASSERT_EQ(Install(Build({})), L"");
  const auto line = std::find_if(transcript_.begin(), transcript_.end(),
                                 [](const std::wstring& l) { return l.starts_with(L"桌面快捷方式没有创建:"); });
  ASSERT_NE(line, transcript_.end());
  EXPECT_NE(line->find(inTheWay), std::wstring::npos) << qor::win::WideToUtf8(*line);
  EXPECT_EQ(transcript_.back(), L"安装完成。");
  EXPECT_TRUE(qor::test::UninstallValue(L"DisplayName").has_value());
}

// A package whose client lacks its program is refused after its extraction,
// before anything in the installation folder changes: the old client stays
// byte for byte, and neither shortcuts nor the uninstall entry are touched.
TEST_F(ClientInstallationTest, APackageWithoutTheClientProgramIsRefused) {
  ASSERT_EQ(Install(Build({.library = nullptr})), L"");
  const qor::test::Tree before = qor::test::ReadTree(folders_.setupDir);
  const auto entryBefore = qor::test::UninstallValue(L"DisplayIcon");
  MakeWorkingFolders();
  transcript_.clear();
  const std::wstring failure = Install(Build({.clientExe = false, .library = nullptr, .config = "[new]"}));
  EXPECT_NE(failure.find(L"QorClient\\Bin\\ZoQorClient.exe"), std::wstring::npos) << qor::win::WideToUtf8(failure);
  EXPECT_EQ(transcript_, (Transcript{L"开始解压文件", L"wait 500", L"完成解压文件"}));
  EXPECT_EQ(qor::test::ReadTree(folders_.setupDir), before);
  EXPECT_EQ(qor::test::UninstallValue(L"DisplayIcon"), entryBefore);
  EXPECT_TRUE(FileExists(folders_.package));
}

// A second installation ended hard at each step of its replacement by a
// helper process (no destructor, no undo: a crash), then the recovery that
// start-up runs before anything reaches for the network. Every row ends
// with a whole client, the old one or the new one, and one log line saying
// which; a second start finds nothing more to do. The packages carry no
// library, whose registration would add a file after the replacement.
TEST_F(ClientInstallationTest, ACrashAtAnyStepOfTheReplacementLeavesAWholeClient) {
  ASSERT_EQ(Install(Build({.library = nullptr, .config = "[old]"})), L"");
  const qor::test::Tree oldClient = qor::test::ReadTree(folders_.setupDir);
  qor::test::Tree newClient = oldClient;
  newClient[L"QorClient\\Config\\client.ini"] = "[new]";
  const std::string newPackage = Build({.library = nullptr, .config = "[new]"});
  const std::wstring crasher = qor::test::HelpersDir() + L"qor_install_crasher.exe";
  std::vector<std::wstring> rows;  // which client each row kept, in step order
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LE(step, 40) << "the installation never finished";
    qor::test::RemoveTree(folders_.setupDir);
    qor::installer::HoldInstallFolder(folders_.setupDir);
    qor::test::WriteTree(folders_.setupDir, oldClient);
    qor::test::RemoveTree(folders_.temporaryRoot);
    MakeWorkingFolders();
    qor::test::WriteFileBytes(folders_.package, newPackage);
    DWORD exitCode = 0;
    {
      qor::test::ChildProcess run(crasher, std::to_wstring(step) + L" \"" + folders_.package + L"\" \"" +
                                               folders_.temporaryRoot + L"\" \"" + folders_.setupDir + L"\"");
      ASSERT_EQ(::WaitForSingleObject(run.Handle(), 120000), WAIT_OBJECT_0);
      ASSERT_TRUE(::GetExitCodeProcess(run.Handle(), &exitCode));
    }
    std::vector<std::wstring> log;
    const auto recover = [&] {
      ClientInstallation::RecoverInterrupted(folders_.setupDir, [&](const std::wstring& line) { log.push_back(line); });
    };
    recover();
    const qor::test::Tree after = qor::test::ReadTree(folders_.setupDir);
    if (exitCode == 0) {
      // Past the replacement's last step: the installation finished.
      EXPECT_EQ(after, newClient);
      EXPECT_TRUE(log.empty());
      break;
    }
    ASSERT_EQ(exitCode, kEndedAtStep);
    ASSERT_EQ(log.size(), 1u);
    const std::wstring& line = log[0];
    if (after == oldClient && line == kKeptOld + folders_.setupDir)
      rows.push_back(L"old kept");
    else if (after == oldClient && line == kRestoredOld + folders_.setupDir)
      rows.push_back(L"old restored");
    else if (after == newClient && line == kKeptNew + folders_.setupDir)
      rows.push_back(L"new kept");
    else
      ADD_FAILURE() << "no whole client, or a line that says another: " << qor::win::WideToUtf8(line);
    log.clear();
    recover();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(qor::test::ReadTree(folders_.setupDir), after);
  }
  // Eight entries staged (three folders and three files of the client, the
  // two programs), the marker, six moves, three backups to delete: until the
  // commit's last move the old client comes back, after it the new one stays.
  std::vector<std::wstring> expected(9, L"old kept");
  expected.insert(expected.end(), 6, L"old restored");
  expected.insert(expected.end(), 3, L"new kept");
  EXPECT_EQ(rows, expected);
}

// Recovery moves and deletes by name: in a folder the installer did not make
// (its rights are not the installer's own), whoever planted a backup's or a
// marker's name could turn it into a move of any file. Nothing there is
// touched; the start says why and goes on. A folder with nothing left over
// is not even looked at, and nothing is said.
TEST_F(ClientInstallationTest, RecoveryLeavesAFolderTheInstallerDidNotMakeAlone) {
  const std::wstring plain = dir_.Path() + L"Plain\\UxQor";
  const qor::test::Tree planted = {{L"QorClient.QorInt-old\\", ""},
                                   {L"QorClient.QorInt-old\\planted.dll", "MZ planted"},
                                   {L"QorInt.committing", "a marker nobody wrote"}};
  ASSERT_TRUE(::CreateDirectoryW((dir_.Path() + L"Plain").c_str(), nullptr));
  qor::test::WriteTree(plain, planted);
  std::vector<std::wstring> log;
  ClientInstallation::RecoverInterrupted(plain, [&](const std::wstring& line) { log.push_back(line); });
  EXPECT_EQ(qor::test::ReadTree(plain), planted);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind(L"未恢复上次中断的安装:", 0), 0u) << qor::win::WideToUtf8(log[0]);

  log.clear();
  qor::test::RemoveTree(plain);
  qor::test::WriteTree(plain, {{L"QorClient\\", ""}, {L"QorClient\\Bin\\", ""}});
  ClientInstallation::RecoverInterrupted(plain, [&](const std::wstring& line) { log.push_back(line); });
  EXPECT_TRUE(log.empty());
}

// Start-up looks for an interrupted installation in the folder the
// uninstall entry names, or without one in the default folder.
TEST_F(ClientInstallationTest, TheLastInstallationFolderIsTheEntrysOrTheDefault) {
  EXPECT_EQ(qor::installer::LastInstallationFolder(), std::wstring(qor::test::kProgramFilesOfThisBuild) + L"\\UxQor");
  ASSERT_EQ(Install(Build({.library = nullptr})), L"");
  EXPECT_EQ(qor::installer::LastInstallationFolder(), folders_.setupDir);
}

// A leftover that start-up cannot delete (a program holds it) does not stop
// the start: the failure is logged naming it, and the client stays in place.
TEST_F(ClientInstallationTest, ARecoveryThatCannotFinishIsLoggedAndTheStartGoesOn) {
  ASSERT_EQ(Install(Build({.library = nullptr})), L"");
  const qor::test::Tree installed = qor::test::ReadTree(folders_.setupDir);
  const std::wstring stuck = folders_.setupDir + L"\\Qorupdater.exe.QorInt-new";
  qor::test::WriteFileBytes(stuck, "half a new updater");
  qor::win::unique_hfile hold(
      ::CreateFileW(stuck.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(hold);
  qor::installer::SetRetryWaitForTesting([](DWORD) {});
  const qor::win::scope_exit restore([] { qor::installer::SetRetryWaitForTesting(nullptr); });
  std::vector<std::wstring> log;
  ClientInstallation::RecoverInterrupted(folders_.setupDir, [&](const std::wstring& line) { log.push_back(line); });
  hold.reset();  // to read it
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind(L"恢复上次中断的安装失败:", 0), 0u) << qor::win::WideToUtf8(log.back());
  EXPECT_NE(log.back().find(stuck), std::wstring::npos) << qor::win::WideToUtf8(log.back());
  qor::test::Tree expected = installed;
  expected[L"Qorupdater.exe.QorInt-new"] = "half a new updater";
  EXPECT_EQ(qor::test::ReadTree(folders_.setupDir), expected);
}

}  // namespace
