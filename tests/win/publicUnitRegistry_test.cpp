#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestSupport.h"
#include "installer/publicUnit.h"
#include "installer/win/UniqueAny.h"

using qor::test::kBuildIs64Bit;
using qor::test::kUninstallListOfThisBuild;
using qor::test::TempDir;

namespace {

constexpr wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The registry view a process of this build reads through plain paths, and the other one.
constexpr REGSAM kOwnView = kBuildIs64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM kOtherView = kBuildIs64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// The prefix is 64-bit. The shipped build runs under WOW64 and is told so; a
// 64-bit process is not, and writes the native view, which is its own.
TEST(IsWin64, TrueExactlyForA32BitProcessOnA64BitSystem) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
  EXPECT_EQ(wow64 != FALSE, !kBuildIs64Bit);
  EXPECT_EQ(IsWin64(), !kBuildIs64Bit);
}

// Name and data of every value of a key (Wine lists them by name).
std::map<std::wstring, std::wstring> ReadValues(HKEY root, const std::wstring& path, REGSAM view) {
  qor::win::unique_hkey key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return {};
  std::map<std::wstring, std::wstring> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    BYTE data[2048];
    DWORD dataLength = sizeof(data);
    if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << name;
    values.emplace(name, reinterpret_cast<const wchar_t*>(data));
  }
  return values;
}

class RegisterUnSetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (kUninstallListOfThisBuild + name_).c_str(), KEY_WOW64_64KEY, 0);
  }
  const std::wstring name_ = L"QorTestEntry" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(RegisterUnSetupTest, WritesTheFiveValuesInTheListOfItsViewAndOverwritesThem) {
  RegisterUnSetup(name_, L"C:\\Old\\ZoQorClient.exe", L"C:\\Old\\UnInstQor.exe", L"https://old.example/");
  // A value of another name stays through the second installation.
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kUninstallListOfThisBuild + name_).c_str(), L"Other", REG_SZ, L"kept", 10);
  RegisterUnSetup(name_, L"D:\\应用\\UxQor\\QorClient\\Bin\\ZoQorClient.exe", L"D:\\应用\\UxQor\\UnInstQor.exe",
                  L"https://www.zomo.example/关于");

  const std::map<std::wstring, std::wstring> expected = {
      // A command line: quoted. An icon path without blanks stays as it is.
      {L"UninstallString", L"\"D:\\应用\\UxQor\\UnInstQor.exe\""},
      {L"DisplayIcon", L"D:\\应用\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
      {L"DisplayName", L"Zomo营养餐"},
      {L"Publisher", L"Zomo网络科技有限公司"},
      {L"URLInfoAbout", L"https://www.zomo.example/关于"},
      {L"Other", L"kept"},
  };
  // The list's path in the 64-bit view (Wow6432Node for the shipped build),
  // and the same key through the plain path of the build's own view.
  EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kUninstallListOfThisBuild + name_, KEY_WOW64_64KEY), expected);
  EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kUninstall + name_, kOwnView), expected);
  // Nothing lands in the list of the other view.
  EXPECT_TRUE(ReadValues(HKEY_LOCAL_MACHINE, kUninstall + name_, kOtherView).empty());
}

// A reader that takes the uninstall command as a command line must not stop
// at the first blank and start "C:\Program.exe"; an icon's path is never run
// and stays as it is.
TEST_F(RegisterUnSetupTest, TheUninstallCommandIsQuotedTheIconPathPlain) {
  RegisterUnSetup(name_, L"C:\\Program Files (x86)\\UxQor\\QorClient\\Bin\\ZoQorClient.exe",
                  L"C:\\Program Files (x86)\\UxQor\\UnInstQor.exe", L"https://www.zomo.example/");
  const auto values = ReadValues(HKEY_LOCAL_MACHINE, kUninstallListOfThisBuild + name_, KEY_WOW64_64KEY);
  EXPECT_EQ(values.at(L"UninstallString"), L"\"C:\\Program Files (x86)\\UxQor\\UnInstQor.exe\"");
  EXPECT_EQ(values.at(L"DisplayIcon"), L"C:\\Program Files (x86)\\UxQor\\QorClient\\Bin\\ZoQorClient.exe");
}

TEST(RegisterDllServer, CallsTheEntryOnceAndFreesTheLibrary) {
  TempDir dir;
  const struct {
    const wchar_t* helper;
    bool answer;
    bool called;
    HRESULT outcome;  // what the caller is told
  } cases[] = {
      {L"qor_dll_recorder.dll", true, true, S_OK},
      {L"qor_dll_failing.dll", true, true, E_FAIL},  // a failing registration still counts as called
      {L"qor_dll_noentry.dll", false, false, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
      // Its import is found beside it, in the temporary folder.
      {L"qor_dll_dependent.dll", true, true, S_OK},
  };
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(),
                          (dir.Path() + L"qor_dll_dependency.dll").c_str(), FALSE));
  for (const auto& c : cases) {
    const std::wstring dll = dir.Path() + c.helper;
    ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + c.helper).c_str(), dll.c_str(), FALSE)) << c.helper;
    HRESULT outcome = 0x12345678;
    EXPECT_EQ(RegisterDllServer(dll, &outcome), c.answer) << c.helper;
    EXPECT_EQ(outcome, c.outcome) << c.helper;
    EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << c.helper;
    if (c.called)
      EXPECT_EQ(qor::test::ReadFileBytes(dll + L".calls"), "DllRegisterServer\r\n") << c.helper;
    else
      EXPECT_FALSE(qor::test::FileExists(dll + L".calls")) << c.helper;
  }
  HRESULT outcome = S_OK;
  EXPECT_FALSE(RegisterDllServer(dir.Path() + L"missing.dll", &outcome));
  EXPECT_EQ(outcome, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  qor::test::WriteFileBytes(dir.Path() + L"notalibrary.dll", "MZ but nothing else");
  outcome = S_OK;
  EXPECT_FALSE(RegisterDllServer(dir.Path() + L"notalibrary.dll", &outcome));
  EXPECT_TRUE(FAILED(outcome));
}

}  // namespace
