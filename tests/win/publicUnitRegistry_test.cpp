#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestSupport.h"
#include "installer/publicUnit.h"
#include "installer/win/UniqueAny.h"

using qor::test::TempDir;

namespace {

constexpr wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kUninstallWow64[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The test runs as a 32-bit process under WOW64 on an x64 prefix.
TEST(IsWin64, TrueForA32BitProcessOnA64BitSystem) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
  ASSERT_TRUE(wow64);
  EXPECT_TRUE(IsWin64());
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
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (kUninstallWow64 + name_).c_str(), KEY_WOW64_64KEY, 0);
  }
  const std::wstring name_ = L"QorTestEntry" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(RegisterUnSetupTest, WritesTheFiveValuesUnderWow6432NodeAndOverwritesThem) {
  RegisterUnSetup(name_, L"C:\\Old\\ZoQorClient.exe", L"C:\\Old\\UnInstQor.exe");
  // A value of another name stays through the second installation.
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kUninstallWow64 + name_).c_str(), L"Other", REG_SZ, L"kept", 10);
  RegisterUnSetup(name_, L"D:\\应用\\UxQor\\QorClient\\Bin\\ZoQorClient.exe", L"D:\\应用\\UxQor\\UnInstQor.exe");

  const std::map<std::wstring, std::wstring> expected = {
      {L"UninstallString", L"D:\\应用\\UxQor\\UnInstQor.exe"},
      {L"DisplayIcon", L"D:\\应用\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
      {L"DisplayName", L"Zomo营养餐"},
      {L"Publisher", L"Zomo网络科技有限公司"},
      {L"URLInfoAbout", L"https://www.zomo.example/"},
      {L"Other", L"kept"},
  };
  // The explicit Wow6432Node path of the 64-bit view, and the same key as the
  // 32-bit view redirects to it.
  EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kUninstallWow64 + name_, KEY_WOW64_64KEY), expected);
  EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kUninstall + name_, KEY_WOW64_32KEY), expected);
  // Nothing lands in the 64-bit programs' own list.
  EXPECT_TRUE(ReadValues(HKEY_LOCAL_MACHINE, kUninstall + name_, KEY_WOW64_64KEY).empty());
}

TEST(RegisterDllServer, CallsTheEntryOnceAndFreesTheLibrary) {
  TempDir dir;
  const struct {
    const wchar_t* helper;
    bool answer;
    bool called;
  } cases[] = {
      {L"qor_dll_recorder.dll", true, true},
      {L"qor_dll_failing.dll", true, true},  // a failing registration still counts as called
      {L"qor_dll_noentry.dll", false, false},
      // Its import is found beside it, in the temporary folder.
      {L"qor_dll_dependent.dll", true, true},
  };
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(),
                          (dir.Path() + L"qor_dll_dependency.dll").c_str(), FALSE));
  for (const auto& c : cases) {
    const std::wstring dll = dir.Path() + c.helper;
    ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + c.helper).c_str(), dll.c_str(), FALSE)) << c.helper;
    EXPECT_EQ(RegisterDllServer(dll), c.answer) << c.helper;
    EXPECT_EQ(::GetModuleHandleW(dll.c_str()), nullptr) << c.helper;
    if (c.called)
      EXPECT_EQ(qor::test::ReadFileBytes(dll + L".calls"), "DllRegisterServer\r\n") << c.helper;
    else
      EXPECT_FALSE(qor::test::FileExists(dll + L".calls")) << c.helper;
  }
  EXPECT_FALSE(RegisterDllServer(dir.Path() + L"missing.dll"));
  qor::test::WriteFileBytes(dir.Path() + L"notalibrary.dll", "MZ but nothing else");
  EXPECT_FALSE(RegisterDllServer(dir.Path() + L"notalibrary.dll"));
}

}  // namespace
