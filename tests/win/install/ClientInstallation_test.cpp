// The install procedure without the wizard: folders, settings value and host
// are given, and the host keeps a transcript of what the procedure told it
// (its log lines, its waits and the two moments the wizard acts on).
#include "installer/ClientInstallation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallFixture.h"
#include "ShellLinkSupport.h"
#include "TestSupport.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFile.h"
#include "installer/win/Strings.h"

namespace {

using qor::installer::ClientInstallation;
using qor::test::Build;
using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::Package;
using Transcript = std::vector<std::wstring>;

constexpr wchar_t kAboutAddress[] = L"https://about.example.test/client";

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
    L"wait 500",
    L"release temporary root",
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
    ASSERT_TRUE(::CreateDirectoryW(folders_.temporaryRoot.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(folders_.extractFolder.c_str(), nullptr));
  }
  void TearDown() override { qor::test::RemoveShortcutsAndEntry(); }

  qor::installer::InstallationHost Host() {
    return {[this](const std::wstring& line) { transcript_.push_back(line); },
            [this] { ++pumps_; },
            [this](std::uint32_t ms) { transcript_.push_back(L"wait " + std::to_wstring(ms)); },
            [this] {
              // Still there when its hold is let go: the deletion comes after.
              EXPECT_TRUE(DirectoryExists(folders_.temporaryRoot));
              transcript_.push_back(L"release temporary root");
            },
            [this] { transcript_.push_back(L"files installed"); },
            [this] { transcript_.push_back(L"finished"); }};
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
    EXPECT_FALSE(DirectoryExists(folders_.setupDir));
    EXPECT_TRUE(FileExists(folders_.package));
    EXPECT_FALSE(qor::test::UninstallValue(L"DisplayName").has_value());
  }
}

}  // namespace
