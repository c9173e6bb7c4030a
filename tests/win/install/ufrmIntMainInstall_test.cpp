// The install procedure on fixture packages, against the real file system,
// shell links, registry and libraries of the Wine prefix.
#include "installer/ufrmIntMain.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "InstallFixture.h"
#include "ScreenCapture.h"
#include "ShellLinkSupport.h"
#include "TestSupport.h"
#include "UiSupport.h"
#include "WizardTestSupport.h"
#include "ZipFixture.h"
#include "installer/HeldFileRetry.h"
#include "installer/InstallLog.h"
#include "installer/Settings.h"
#include "installer/ShellShortcut.h"
#include "installer/WorkingFolders.h"
#include "installer/publicUnit.h"
#include "installer/udmClient.h"
#include "installer/win/MessagePump.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

using qor::test::Build;
using qor::test::DesktopLink;
using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::Package;
using qor::test::ProgramsFolder;
using qor::test::RemoveTree;
using qor::test::TempDir;
using qor::test::UninstallValue;

namespace {

const std::vector<std::wstring> kFailureDialog = {L"安装失败，请重新安装！"};
const std::vector<std::wstring>& kFullLog = qor::test::kInstallationLog;

// The full log with the registration's failure after its line.
std::vector<std::wstring> WithRegistrationFailure(const std::wstring& code) {
  std::vector<std::wstring> log = kFullLog;
  log.insert(log.end() - 1, L"注册加密文件失败,错误代码：" + code);
  return log;
}

class InstallProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanUp();
    FinalizeRunFolders();
    InitializeRunFolders();
    form_ = std::make_unique<TfrmIntMain>();
    frmIntMain = form_.get();
    form_->WizardControlPage.SetActivePageIndex(2);
    form_->Timer1.SetEnabled(true);
  }

  void TearDown() override {
    frmIntMain = nullptr;
    form_.reset();
    FinalizeRunFolders();
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    qor::win::ResetQuitRequested();
    CleanUp();
  }

  static void CleanUp() {
    RemoveTree(ExeFolder() + L"InfoLog");
    RemoveTree(ExeFolder() + L"tempUpdate");
    qor::test::RemoveShortcutsAndEntry();
  }

  // Puts the package where the download leaves it and runs the procedure on
  // the folder text.
  bool Install(const std::string& package, const std::wstring& folderText) {
    qor::test::WriteFileBytes(PackageFile(), package);
    return form_->UnZipAndSetupTepFiles(PackageFile(), folderText);
  }
  std::wstring PackageFile() const { return FDownToDir + L"QorClient_2.1.zip"; }

  // The texts of today's log lines, without their time stamps.
  static std::vector<std::wstring> LogTexts() {
    const std::wstring file = qor::test::TodaysLogFile();
    std::vector<std::wstring> texts;
    if (!FileExists(file)) return texts;
    const std::wstring log = qor::win::AnsiToWide(qor::test::ReadFileBytes(file));
    for (std::size_t start = 0; start < log.size();) {
      const std::size_t end = log.find(L"\r\n", start);
      const std::wstring line = log.substr(start, end - start);
      texts.push_back(line.substr(line.find(L"] ") + 2));
      if (end == std::wstring::npos) break;
      start = end + 2;
    }
    return texts;
  }

  // The failure road was taken: the window asked the application to end.
  static bool TerminationRequested() {
    MSG quit;
    return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) || qor::win::QuitRequested();
  }

  void ExpectInstalledClient(const std::wstring& setupDir, const std::string& config) {
    EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\QorClient\\Config\\client.ini"), config);
    EXPECT_TRUE(FileExists(setupDir + L"\\QorClient\\说明.txt"));
    EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\Qorupdater.exe"), "MZ updater");
    EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\UnInstQor.exe"), "MZ uninstaller");
    EXPECT_FALSE(FileExists(setupDir + L"\\extra.txt"));
    // The temporary data and the package are gone.
    EXPECT_FALSE(DirectoryExists(ExeFolder() + L"tempUpdate"));
    EXPECT_FALSE(FileExists(PackageFile()));
  }

  void ExpectShortcutsAndEntry(const std::wstring& setupDir) {
    EXPECT_FALSE(FileExists(qor::test::CommonDesktopLink())) << "two desktop shortcuts";
    const std::wstring exe = setupDir + L"\\QorClient\\Bin\\ZoQorClient.exe";
    for (const std::wstring& link : {DesktopLink(), ProgramsFolder() + L"\\Zomo营养餐.lnk"}) {
      ASSERT_TRUE(FileExists(link)) << qor::win::WideToUtf8(link);
      const auto info = qor::test::ReadShortcut(link);
      EXPECT_EQ(info.target, exe);
      EXPECT_EQ(info.workingFolder, setupDir + L"\\QorClient\\Bin\\");
    }
    EXPECT_EQ(UninstallValue(L"UninstallString"), L"\"" + setupDir + L"\\UnInstQor.exe\"");
    EXPECT_EQ(UninstallValue(L"DisplayIcon"), exe);
    EXPECT_EQ(UninstallValue(L"DisplayName"), L"Zomo营养餐");
    EXPECT_EQ(UninstallValue(L"Publisher"), L"Zomo网络科技有限公司");
    EXPECT_EQ(UninstallValue(L"URLInfoAbout"), QOR_URL_INFO_ABOUT) << "the settings module's address";
  }

  qor::test::ComApartment com_;
  qor::test::DialogAnswerer dialogs_;
  TempDir dir_;
  // The settings of the executable's own resource, as start-up reads them:
  // the uninstall entry's address comes through the module.
  qor::test::LoggingSettingsModule settings_{qor::installer::InstallerSettings()};
  std::unique_ptr<TfrmIntMain> form_;
};

TEST_F(InstallProcedureTest, NormalPackageThenASecondInstallationOverIt) {
  // The folder text as the user left it: trailing "\" removed once.
  const std::wstring setupDir = dir_.Path() + L"应用\\UxQor";
  // The desktop shortcut an earlier build left on the desktop of all users.
  qor::test::WriteFileBytes(qor::test::CommonDesktopLink(), "an earlier build's shortcut");
  form_->Show();
  ASSERT_TRUE(Install(Build({}), dir_.Path() + L"应用\\"));
  qor::test::SaveScreenshot(form_->Handle(), L"install-finished");
  EXPECT_EQ(LogTexts(), kFullLog);
  ExpectInstalledClient(setupDir, Package{}.config);
  ExpectShortcutsAndEntry(setupDir);
  // In a fresh folder there is no "UnInstTep.exe", hence no uninstall shortcut.
  EXPECT_FALSE(FileExists(ProgramsFolder() + L"\\卸载Zomo营养餐.lnk"));
  EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\QorClient\\Bin\\intrcpt.dll.calls"), "DllRegisterServer\r\n");
  EXPECT_EQ(form_->WizardControlPage.ActivePageIndex(), 3);
  EXPECT_FALSE(form_->Timer1.Enabled());
  EXPECT_FALSE(TerminationRequested());
  EXPECT_TRUE(dialogs_.Take().empty());

  // The second run, as the next start of the installer prepares it.
  FinalizeRunFolders();
  InitializeRunFolders();
  RemoveTree(ExeFolder() + L"InfoLog");
  form_->WizardControlPage.SetActivePageIndex(2);
  form_->Timer1.SetEnabled(true);
  qor::test::WriteFileBytes(setupDir + L"\\QorClient\\old-only.txt", "from the first client");
  qor::test::WriteFileBytes(setupDir + L"\\other.txt", "the user's");
  qor::test::WriteFileBytes(setupDir + L"\\UnInstTep.exe", "MZ other uninstaller");
  qor::test::WriteFileBytes(setupDir + L"\\Qorupdater.exe", "MZ old updater");
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZoQorClient",
                    L"DisplayName", REG_SZ, L"old", 8);
  const std::string newConfig = "[Server]\r\nHost=10.0.0.2\r\n";
  ASSERT_TRUE(Install(Build({.config = newConfig}), dir_.Path() + L"应用"));
  EXPECT_EQ(LogTexts(), kFullLog);
  ExpectInstalledClient(setupDir, newConfig);
  ExpectShortcutsAndEntry(setupDir);
  EXPECT_FALSE(FileExists(setupDir + L"\\QorClient\\old-only.txt"));
  EXPECT_EQ(qor::test::ReadFileBytes(setupDir + L"\\other.txt"), "the user's");
  const auto uninstall = qor::test::ReadShortcut(ProgramsFolder() + L"\\卸载Zomo营养餐.lnk");
  EXPECT_EQ(uninstall.target, setupDir + L"\\UnInstTep.exe");
  EXPECT_EQ(uninstall.workingFolder, setupDir + L"\\");
}

TEST_F(InstallProcedureTest, PackagesWithoutTheOptionalParts) {
  const struct {
    const char* what;
    Package package;
    std::vector<std::wstring> log;
    const char* calls;  // the library's record, null when it must not exist
  } cases[] = {
      {"no library: no registration", {.library = nullptr}, {kFullLog.begin(), kFullLog.end() - 2}, nullptr},
      // A failed registration is written down with its code; the client is installed all the same.
      {"a library whose registration fails",
       {.library = L"qor_dll_failing.dll"},
       WithRegistrationFailure(L"0x80004005"),
       "DllRegisterServer\r\n"},
      {"a library without the entry",
       {.library = L"qor_dll_noentry.dll"},
       WithRegistrationFailure(L"0x8007007F"),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::wstring setupDir = dir_.Path() + std::to_wstring(&c - cases) + L"\\UxQor";
    std::vector<std::wstring> log = c.log;
    if (!c.package.library) log.push_back(L"安装完成。");
    ASSERT_TRUE(Install(Build(c.package), dir_.Path() + std::to_wstring(&c - cases)));
    EXPECT_EQ(LogTexts(), log);
    ExpectInstalledClient(setupDir, Package{}.config);
    EXPECT_TRUE(FileExists(DesktopLink()));
    EXPECT_TRUE(UninstallValue(L"DisplayName").has_value());
    const std::wstring calls = setupDir + L"\\QorClient\\Bin\\intrcpt.dll.calls";
    if (c.calls)
      EXPECT_EQ(qor::test::ReadFileBytes(calls), c.calls);
    else
      EXPECT_FALSE(FileExists(calls));
    EXPECT_EQ(form_->WizardControlPage.ActivePageIndex(), 3);
  }
}

// Every failure ends the same way: the log says what failed, the dialog is
// shown, the window closes and the application is asked to end; the page
// stays and the package is kept.
TEST_F(InstallProcedureTest, FailuresTakeTheFailureRoad) {
  qor::zipfixture::Archive unsafe{{{"QorClient/Bin/ZoQorClient.exe", "MZ"}, {"../../escaped.txt", "outside"}}};
  const struct {
    const char* what;
    std::string package;
    std::vector<std::wstring> logBefore;
    const wchar_t* reason;  // part of the failure line
  } cases[] = {
      {"not a zip archive", "this is not a zip archive", {L"开始解压文件"}, L"zip"},
      {"an unsafe archive", qor::zipfixture::Build(unsafe).bytes, {L"开始解压文件"}, L"../../escaped.txt"},
      {"no QorClient folder", Build({.clientFolder = false}), {L"开始解压文件", L"完成解压文件"}, L"QorClient"},
      // Without its program the client cannot start, and nothing could point at it.
      {"no client program", Build({.clientExe = false}), {L"开始解压文件", L"完成解压文件"}, L"ZoQorClient.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    EXPECT_FALSE(Install(c.package, dir_.Path() + L"Apps"));
    auto log = LogTexts();
    ASSERT_EQ(log.size(), c.logBefore.size() + 1);
    EXPECT_EQ(std::vector<std::wstring>(log.begin(), log.end() - 1), c.logBefore);
    EXPECT_EQ(log.back().rfind(L"安装失败:", 0), 0u) << qor::win::WideToUtf8(log.back());
    EXPECT_NE(log.back().find(c.reason), std::wstring::npos) << qor::win::WideToUtf8(log.back());
    EXPECT_TRUE(TerminationRequested());
    EXPECT_EQ(dialogs_.Take(), kFailureDialog);
    EXPECT_EQ(form_->WizardControlPage.ActivePageIndex(), 2);
    EXPECT_TRUE(FileExists(PackageFile()));
    EXPECT_FALSE(DirectoryExists(dir_.Path() + L"Apps\\UxQor\\QorClient"));
    EXPECT_FALSE(FileExists(DesktopLink()));
    EXPECT_FALSE(FileExists(ExeFolder() + L"escaped.txt"));
  }
}

// A file where the installation folder should be is refused before
// anything is extracted (in a run, before the download): the package stays
// for another attempt and the file stays as it was.
TEST_F(InstallProcedureTest, AFileWhereTheFolderGoesIsRefusedBeforeExtraction) {
  ASSERT_TRUE(::CreateDirectoryW((dir_.Path() + L"Apps").c_str(), nullptr));
  qor::test::WriteFileBytes(dir_.Path() + L"Apps\\UxQor", "a file in the way");
  EXPECT_FALSE(Install(Build({}), dir_.Path() + L"Apps"));
  const auto log = LogTexts();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind(L"安装失败:", 0), 0u);
  EXPECT_FALSE(FileExists(FUnZipToDir + L"QorClient\\Bin\\ZoQorClient.exe"));
  EXPECT_TRUE(FileExists(PackageFile()));
  EXPECT_EQ(qor::test::ReadFileBytes(dir_.Path() + L"Apps\\UxQor"), "a file in the way");
  EXPECT_TRUE(TerminationRequested());
  EXPECT_EQ(dialogs_.Take(), kFailureDialog);
}

// A second installation while a program holds an installed file without
// sharing: the installation folder stays where it is, and the replacement's
// move of that file aside is refused. After about two seconds of retries
// (counted here, not slept) the failure road, with the old installation
// exactly as it was and the log naming the file.
TEST_F(InstallProcedureTest, AnInstalledFileInUseEndsInTheFailureRoadWithTheOldClientWhole) {
  const std::wstring setupDir = dir_.Path() + L"Apps\\UxQor";
  ASSERT_TRUE(Install(Build({}), dir_.Path() + L"Apps"));
  TearDown();
  SetUp();
  int waits = 0;
  qor::installer::SetRetryWaitForTesting([&](DWORD) { ++waits; });
  const qor::win::scope_exit restore([] { qor::installer::SetRetryWaitForTesting(nullptr); });
  const qor::test::Tree before = qor::test::ReadTree(setupDir);
  const std::wstring held = setupDir + L"\\UnInstQor.exe";
  qor::win::unique_hfile hold(
      ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(hold);

  EXPECT_FALSE(Install(Build({.config = "[Server]\r\nHost=10.0.0.9\r\n"}), dir_.Path() + L"Apps"));
  hold.reset();  // to read it

  const auto log = LogTexts();
  std::string transcript;
  for (const std::wstring& line : log) transcript += qor::win::WideToUtf8(line) + "\n";
  EXPECT_TRUE(qor::test::ReadTree(setupDir) == before) << "the old client changed\n" << transcript;
  EXPECT_EQ(waits, 9);
  ASSERT_GE(log.size(), 2u) << transcript;
  EXPECT_NE(std::find(log.begin(), log.end(), L"文件被占用,等待释放:" + held), log.end()) << transcript;
  EXPECT_EQ(log.back().rfind(L"安装失败:", 0), 0u) << transcript;
  EXPECT_NE(log.back().find(held), std::wstring::npos) << transcript;
  EXPECT_FALSE(DirectoryExists(setupDir + L".QorInt-kept")) << transcript;
  EXPECT_TRUE(TerminationRequested());
  EXPECT_EQ(dialogs_.Take(), kFailureDialog);
}

// A refused registry write stops the procedure after the shortcuts. The
// entry is pointed at a list key that the registry itself refuses to give a
// lasting child: a volatile key (Wine does not enforce key security, so a
// denied write cannot be staged here).
TEST_F(InstallProcedureTest, AnUninstallKeyThatCannotBeWritten) {
  const std::wstring list = L"SOFTWARE\\QorVolatileList" + std::to_wstring(::GetCurrentProcessId());
  qor::win::unique_hkey volatileList;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, volatileList.put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring listPath = list + L"\\";
  SetUninstallListForTesting(listPath.c_str());
  const qor::win::scope_exit restore([&] {
    SetUninstallListForTesting(nullptr);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, list.c_str());
  });

  EXPECT_FALSE(Install(Build({}), dir_.Path() + L"Apps"));
  auto log = LogTexts();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(std::vector<std::wstring>(log.begin(), log.end() - 1),
            std::vector<std::wstring>(kFullLog.begin(), kFullLog.begin() + 8));
  EXPECT_EQ(log.back().rfind(L"安装失败:", 0), 0u);
  EXPECT_TRUE(FileExists(DesktopLink()));
  EXPECT_EQ(form_->WizardControlPage.ActivePageIndex(), 2);
  EXPECT_TRUE(TerminationRequested());
  EXPECT_EQ(dialogs_.Take(), kFailureDialog);
}

// The package goes with the working folder while the installer still holds
// it. Once the hold is over another program may put a folder of its own at
// "tempUpdate" (a plain one here; on Windows a junction to anywhere) with a
// file named like the package: nothing there is deleted.
TEST_F(InstallProcedureTest, AfterTheWorkingFolderIsReleasedNothingThereIsLookedUpAgain) {
  const std::wstring planted = ExeFolder() + L"tempUpdate";
  SetAfterWorkingFoldersReleasedForTesting([&] {
    ::CreateDirectoryW(planted.c_str(), nullptr);
    qor::test::WriteFileBytes(PackageFile(), "someone else's file");
  });
  const qor::win::scope_exit restore([] { SetAfterWorkingFoldersReleasedForTesting(nullptr); });

  ASSERT_TRUE(Install(Build({}), dir_.Path() + L"Apps"));
  EXPECT_EQ(LogTexts(), kFullLog);
  EXPECT_EQ(qor::test::ReadFileBytes(PackageFile()), "someone else's file");
}

}  // namespace
