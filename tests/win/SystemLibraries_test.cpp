#include "installer/win/SystemLibraries.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "UiSupport.h"
#include "installer/win/Error.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

namespace {

using qor::win::LoadSystemLibrary;

// The helper process starts under Wine and shows its box within this.
constexpr std::chrono::seconds kBoxLimit{10};

// The late imports and the rich edit control come from the system folder:
// the module is the one the system has mapped under that name.
TEST(SystemLibraries, LoadsTheSystemsOwnModule) {
  for (const wchar_t* name : {L"winhttp.dll", L"bcrypt.dll", L"gdiplus.dll", L"msftedit.dll"}) {
    SCOPED_TRACE(testing::Message() << qor::win::WideToUtf8(name));
    const HMODULE module = LoadSystemLibrary(name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module, ::GetModuleHandleW(name));
  }
}

// A DLL that the ordinary search finds in the current folder is never loaded:
// the one failure is the loader's "module not found", with its code.
TEST(SystemLibraries, NeverLoadsADllFromTheCurrentFolder) {
  qor::test::TempDir dir;
  const std::wstring planted = dir.Path() + L"qor_planted.dll";
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(), planted.c_str(), TRUE));
  wchar_t previous[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.Path().c_str()));
  const qor::win::scope_exit restore([&] { ::SetCurrentDirectoryW(previous); });

  // The ordinary search does find it: the refusal below is not for want of a file.
  const HMODULE found = ::LoadLibraryW(L"qor_planted.dll");
  ASSERT_NE(found, nullptr);
  ::FreeLibrary(found);

  try {
    LoadSystemLibrary(L"qor_planted.dll");
    ADD_FAILURE() << "the planted DLL was loaded";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(e.Message().find(L"qor_planted.dll"), std::wstring::npos);
  }
}

}  // namespace

namespace {

// The client library's registration names its file by full path; a bare name
// that the ordinary search would find in the current folder is refused
// before any search.
TEST(SystemLibraries, LoadsALibraryByItsFullPathOnly) {
  qor::test::TempDir dir;
  const std::wstring library = dir.Path() + L"qor_by_path.dll";
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(), library.c_str(), TRUE));
  wchar_t previous[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.Path().c_str()));
  const qor::win::scope_exit restore([&] { ::SetCurrentDirectoryW(previous); });

  for (const wchar_t* relative : {L"qor_by_path.dll", L".\\qor_by_path.dll"}) {
    SCOPED_TRACE(testing::Message() << qor::win::WideToUtf8(relative));
    EXPECT_EQ(qor::win::LoadLibraryByFullPath(relative), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  }
  const qor::win::unique_hmodule loaded(qor::win::LoadLibraryByFullPath(library));
  EXPECT_NE(loaded.get(), nullptr);
}

// The client library's dependencies come from its own folder or the system
// folder: one that only the current folder holds is not loaded.
TEST(SystemLibraries, LoadsALibrarysDependenciesFromItsFolderNeverFromTheCurrentOne) {
  qor::test::TempDir libraryDir;
  qor::test::TempDir currentDir;
  const std::wstring library = libraryDir.Path() + L"qor_dll_dependent.dll";
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependent.dll").c_str(), library.c_str(), TRUE));
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(),
                          (currentDir.Path() + L"qor_dll_dependency.dll").c_str(), TRUE));
  wchar_t previous[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(currentDir.Path().c_str()));
  const qor::win::scope_exit restore([&] { ::SetCurrentDirectoryW(previous); });

  EXPECT_EQ(qor::win::LoadLibraryByFullPath(library), nullptr) << "the dependency came from the current folder";
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_dll_dependency.dll").c_str(),
                          (libraryDir.Path() + L"qor_dll_dependency.dll").c_str(), TRUE));
  const qor::win::unique_hmodule loaded(qor::win::LoadLibraryByFullPath(library));
  EXPECT_NE(loaded.get(), nullptr) << "the dependency beside it: " << ::GetLastError();
}

// Start-up leaves the folder it was started in: the system folder is current.
TEST(SystemLibraries, TheCurrentDirectoryBecomesTheSystemFolder) {
  qor::test::TempDir dir;
  wchar_t previous[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.Path().c_str()));
  const qor::win::scope_exit restore([&] { ::SetCurrentDirectoryW(previous); });

  qor::win::LeaveCurrentDirectory();
  wchar_t current[MAX_PATH];
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  EXPECT_EQ(::CompareStringOrdinal(current, -1, system, -1, TRUE), CSTR_EQUAL)
      << qor::win::WideToUtf8(current) << " / " << qor::win::WideToUtf8(system);
}

// Without SetDefaultDllDirectories the executable's folder would stay in the
// DLL search: the box says what is missing, and the process ends with 1.
TEST(SystemLibraries, WithoutTheRestrictedSearchABoxSaysSoAndTheProcessEnds) {
  qor::test::ChildProcess helper(qor::test::HelpersDir() + L"qor_unsafe_dll_search.exe", L"");
  HWND box = nullptr;
  ASSERT_TRUE(qor::test::WaitUntil(kBoxLimit,
                                   [&] { return (box = qor::test::FindVisibleTop(L"错误", helper.Id())) != nullptr; }));
  std::wstring texts;
  for (HWND child : qor::test::ChildWindows(box)) texts += qor::test::WindowText(child) + L"\n";
  EXPECT_NE(texts.find(L"KB2533623"), std::wstring::npos) << qor::win::WideToUtf8(texts);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(::WaitForSingleObject(helper.Handle(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ::GetExitCodeProcess(helper.Handle(), &code);
  EXPECT_EQ(code, 1u);
}

}  // namespace
