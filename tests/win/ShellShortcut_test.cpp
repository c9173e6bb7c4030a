/*
 * Tests GetPath, CreateShortcut and CreateShortcutNoFollow against the real shell folders and
 * temporary folders. The fixture provides COM, a temporary folder for targets, and a process-id
 * tag so that concurrent runs use distinct names. It records every link it checks so that TearDown
 * can delete it and then the Start-menu sub-folder. The NoFollow tests plant files, hard links and
 * junctions where the link will go, and check that only a plain file is written in the folder
 * itself.
 */
#include "installer/ShellShortcut.h"

#include <gtest/gtest.h>

#include "ShellLinkSupport.h"
#include "TestSupport.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

#include <functional>

using qor::test::TempDir;

namespace {

constexpr int kDesktop = 0;
constexpr int kCommonPrograms = 0x17;

class CreateShortcutTest : public ::testing::Test {
 protected:
  // TearDown runs even after a failed assertion. Links are deleted first, because RemoveDirectoryW
  // removes only an empty folder.
  void TearDown() override {
    for (const auto& file : created_) ::DeleteFileW(file.c_str());
    ::RemoveDirectoryW(programsFolder_.c_str());
  }
  // Remembers a link file for removal and tells whether it exists.
  bool Exists(const std::wstring& file) {
    // The file is recorded before it is checked, so cleanup covers it whether or not it exists.
    created_.push_back(file);
    return qor::test::FileExists(file);
  }

  qor::test::ComApartment com_;
  TempDir dir_;
  const std::wstring tag_ = std::to_wstring(::GetCurrentProcessId());
  const std::wstring subFolder_ = L"Qor测试" + tag_;
  // Members are initialised in declaration order, and tag_ and subFolder_ are declared above this
  // one, so they are ready when it is built.
  const std::wstring programsFolder_ = GetPath(kCommonPrograms) + L"\\" + subFolder_;
  std::vector<std::wstring> created_;
};

TEST_F(CreateShortcutTest, GetPathGivesTheShellFolders) {
  EXPECT_TRUE(qor::test::DirectoryExists(GetPath(kDesktop))) << GetPath(kDesktop);
  const std::wstring programs = GetPath(kCommonPrograms);
  EXPECT_NE(programs.find(L"\\Start Menu\\Programs"), std::wstring::npos) << programs;
  // GetPath's answer ends with the folder name and no trailing backslash.
  EXPECT_EQ(programs.back(), L's');
}

TEST_F(CreateShortcutTest, WritesWhereAndAsAsked) {
  const std::wstring exe = dir_.Path() + L"ZoQorClient" + tag_ + L".exe";
  const std::wstring dotted = dir_.Path() + L"a.b" + tag_ + L".exe";
  qor::test::WriteFileBytes(exe, "MZ");
  qor::test::WriteFileBytes(dotted, "MZ");
  const std::wstring desktop = GetPath(kDesktop) + L"\\";
  // The cases show that -1 and ID 0 both mean the desktop and ignore the folder. An empty name
  // comes from the target with only its last extension removed: "a.b<tag>.exe" becomes
  // "a.b<tag>.lnk". A folder under another ID is created if missing and reused if present.
  const struct {
    const char* what;
    std::wstring target, lnk, dir;
    int id;
    std::wstring file;
  } cases[] = {
      {"desktop by -1 and an empty folder", exe, L"Zomo营养餐" + tag_, L"", -1,
       desktop + L"Zomo营养餐" + tag_ + L".lnk"},
      {"ID 0 ignores the folder", exe, L"zero" + tag_, L"ignored", kDesktop, desktop + L"zero" + tag_ + L".lnk"},
      {"name taken from the target", exe, L"", L"", -1, desktop + L"ZoQorClient" + tag_ + L".lnk"},
      {"only the last extension goes", dotted, L"", L"", -1, desktop + L"a.b" + tag_ + L".lnk"},
      {"sub-folder created", exe, L"Zomo营养餐", subFolder_, kCommonPrograms, programsFolder_ + L"\\Zomo营养餐.lnk"},
      {"sub-folder present", exe, L"卸载Zomo营养餐", subFolder_, kCommonPrograms,
       programsFolder_ + L"\\卸载Zomo营养餐.lnk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(CreateShortcut(c.target, c.lnk, c.dir, c.id));
    ASSERT_TRUE(Exists(c.file));
    const auto link = qor::test::ReadShortcut(c.file);
    EXPECT_EQ(link.target, c.target);
    // The working folder is the target's own folder, as returned by dir_.Path().
    EXPECT_EQ(link.workingFolder, dir_.Path());  // with its trailing "\"
  }
}

TEST_F(CreateShortcutTest, AMissingTargetMakesNothing) {
  // With no target file, nothing is made, neither the sub-folder nor a desktop link.
  EXPECT_FALSE(CreateShortcut(dir_.Path() + L"absent.exe", L"absent" + tag_, subFolder_, kCommonPrograms));
  EXPECT_FALSE(qor::test::DirectoryExists(programsFolder_));
  EXPECT_FALSE(Exists(GetPath(kDesktop) + L"\\absent" + tag_ + L".lnk"));
}

TEST_F(CreateShortcutTest, AFolderThatCannotBeMadeGivesFalse) {
  const std::wstring exe = dir_.Path() + L"x.exe";
  qor::test::WriteFileBytes(exe, "MZ");
  // A file stands where the sub-folder would go.
  qor::test::WriteFileBytes(programsFolder_, "in the way");
  // Recorded so that TearDown deletes the blocking file; RemoveDirectoryW then has nothing to
  // remove.
  created_.push_back(programsFolder_);
  // A folder that cannot be created gives false rather than an exception.
  EXPECT_FALSE(CreateShortcut(exe, L"x", subFolder_, kCommonPrograms));
}

// The merchant's desktop, written for him by an elevated process: the link
// lands in the folder itself, in place of whatever had its name, and no other
// file that name reached changes.
TEST_F(CreateShortcutTest, NoFollowWritesIntoTheFolderInPlaceOfWhatHadTheName) {
  const std::wstring exe = dir_.Path() + L"ZoQorClient.exe";
  qor::test::WriteFileBytes(exe, "MZ");
  TempDir desktop;
  const std::wstring elsewhere = dir_.Path() + L"system.dll";
  qor::test::WriteFileBytes(elsewhere, "a file the link's name must not reach");
  const struct {
    const char* what;
    std::function<bool(const std::wstring& lnk)> plant;  // false: cannot be planted here
  } cases[] = {
      {"nothing there", [](const std::wstring&) { return true; }},
      {"an old shortcut",
       [](const std::wstring& lnk) {
         qor::test::WriteFileBytes(lnk, "an old shortcut");
         return true;
       }},
      {"a second name of another file",
       [&](const std::wstring& lnk) { return ::CreateHardLinkW(lnk.c_str(), elsewhere.c_str(), nullptr) != FALSE; }},
      {"a junction",
       [&](const std::wstring& lnk) {
         // The junction points at the test's own temporary folder, given without its trailing
         // backslash.
         return qor::test::MakeJunction(lnk, dir_.Path().substr(0, dir_.Path().size() - 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring lnk = desktop.Path() + L"Zomo营养餐.lnk";
    if (!c.plant(lnk)) continue;  // the file system lacks it
    ASSERT_TRUE(CreateShortcutNoFollow(exe, L"Zomo营养餐", desktop.Path().substr(0, desktop.Path().size() - 1)));
    // After the call the name is a plain file, neither a reparse point nor a folder, whatever had
    // been planted there.
    EXPECT_EQ(::GetFileAttributesW(lnk.c_str()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), 0u);
    EXPECT_EQ(qor::test::ReadShortcut(lnk).target, exe);
    // The hard-linked file keeps its content, so the old name was replaced rather than written
    // through.
    EXPECT_EQ(qor::test::ReadFileBytes(elsewhere), "a file the link's name must not reach");
    EXPECT_TRUE(qor::test::DirectoryExists(dir_.Path())) << "the junction's target";
    ::DeleteFileW(lnk.c_str());
  }
}

// A desktop folder that is itself a link or junction could lead the elevated
// write anywhere: nothing is written.
TEST_F(CreateShortcutTest, NoFollowRefusesADesktopThatIsALink) {
  const std::wstring exe = dir_.Path() + L"ZoQorClient.exe";
  qor::test::WriteFileBytes(exe, "MZ");
  TempDir target;
  const std::wstring desktop = dir_.Path() + L"Desktop";
  // The desktop path itself is a junction to another folder; without junction support there is
  // nothing to test.
  if (!qor::test::MakeJunction(desktop, target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  try {
    CreateShortcutNoFollow(exe, L"Zomo营养餐", desktop);
    ADD_FAILURE() << "written through the junction";
  } catch (const qor::win::Error& e) {
    // The refusal is ERROR_CANT_ACCESS_FILE, and the check after it confirms that nothing reached
    // the junction's target.
    EXPECT_EQ(e.Code(), ERROR_CANT_ACCESS_FILE) << qor::win::WideToUtf8(e.Message());
  }
  EXPECT_FALSE(qor::test::FileExists(target.Path() + L"Zomo营养餐.lnk"));
}

// The merchant names his desktop in a registry key of his own, so it can
// be any folder: one that is not his own (a folder only administrators may
// write) gets nothing from the elevated installer; his own does.
TEST_F(CreateShortcutTest, NoFollowForTheUserWritesOnlyIntoAFolderOfHisOwn) {
  const std::wstring exe = dir_.Path() + L"ZoQorClient.exe";
  qor::test::WriteFileBytes(exe, "MZ");
  TempDir desktop;
  const std::wstring folder = desktop.Path().substr(0, desktop.Path().size() - 1);
  // The fourth argument, true, restricts the write to a folder the account owns. The account's own
  // temporary folder qualifies.
  ASSERT_TRUE(CreateShortcutNoFollow(exe, L"Zomo营养餐", folder, true)) << "the account's own temporary folder";
  ::DeleteFileW((desktop.Path() + L"Zomo营养餐.lnk").c_str());

  // After ownership passes to Builtin Administrators ("BA"), the same call must throw
  // ERROR_ACCESS_DENIED and write nothing.
  if (!qor::test::GiveTo(folder, L"BA")) GTEST_SKIP() << "this file system keeps no owner of a folder";
  try {
    CreateShortcutNoFollow(exe, L"Zomo营养餐", folder, true);
    ADD_FAILURE() << "written into a folder of the administrators'";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), ERROR_ACCESS_DENIED) << qor::win::WideToUtf8(e.Message());
  }
  EXPECT_FALSE(qor::test::FileExists(desktop.Path() + L"Zomo营养餐.lnk"));
}

}  // namespace
