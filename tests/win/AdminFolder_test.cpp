// The working folder made the installer's own: nothing that stood there
// survives, a link is not followed, and the new folder lets only
// Administrators and SYSTEM in.
#include "installer/win/AdminFolder.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace {

using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::TempDir;
using qor::test::WriteFileBytes;
using qor::win::CreateAdminOnlyFolder;

// What an unelevated program could have left beside the installer.
void PlantFiles(const std::wstring& root) {
  // A failed ASSERT_TRUE in this void helper returns only from the helper; the calling test goes
  // on with whatever was planted.
  ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
  for (const wchar_t* folder : {L"\\1", L"\\1\\QorClient", L"\\1\\QorClient\\Bin"})
    ASSERT_TRUE(::CreateDirectoryW((root + folder).c_str(), nullptr));
  WriteFileBytes(root + L"\\1\\QorClient\\Bin\\version.dll", "planted");
  WriteFileBytes(root + L"\\setup.zip", "stale");
  // A read-only file cannot be removed by a plain delete, so the later check that setup.zip is
  // gone covers that case too.
  ASSERT_TRUE(::SetFileAttributesW((root + L"\\setup.zip").c_str(), FILE_ATTRIBUTE_READONLY));
}

// Reads a path's owner and DACL once; owner and dacl point into descriptor, which the destructor
// frees, so copying is deleted and neither pointer may outlive the object.
struct SecurityOf {
  explicit SecurityOf(const std::wstring& path) {
    // A failed read only records a test failure; the pointers then stay null.
    EXPECT_EQ(
        ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor),
        static_cast<DWORD>(ERROR_SUCCESS));
  }
  ~SecurityOf() { ::LocalFree(descriptor); }
  SecurityOf(const SecurityOf&) = delete;
  SecurityOf& operator=(const SecurityOf&) = delete;

  // The DACL's entries as (SID kind, flags, mask); every entry must allow.
  std::vector<std::tuple<WELL_KNOWN_SID_TYPE, BYTE, ACCESS_MASK>> Entries() const {
    std::vector<std::tuple<WELL_KNOWN_SID_TYPE, BYTE, ACCESS_MASK>> entries;
    // A null DACL yields no entries instead of a dereference.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
      void* raw = nullptr;
      EXPECT_TRUE(::GetAce(dacl, i, &raw));
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
      EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      // The SID is stored inline starting at SidStart, so that member's address is the SID itself;
      // the cast only drops const for PSID.
      const PSID sid = const_cast<DWORD*>(&ace->SidStart);
      // Any SID other than Administrators or SYSTEM becomes WinNullSid, so an extra principal
      // shows up as a mismatching tuple in the comparison.
      const WELL_KNOWN_SID_TYPE kind = ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ? WinBuiltinAdministratorsSid
                                       : ::IsWellKnownSid(sid, WinLocalSystemSid)         ? WinLocalSystemSid
                                                                                          : WinNullSid;
      entries.emplace_back(kind, ace->Header.AceFlags, ace->Mask);
    }
    return entries;
  }
  bool Protected() const {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // True only when the call succeeds and the protected bit is set, meaning the DACL takes no
    // entries inherited from the parent folder.
    return ::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
  }

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
};

TEST(CreateAdminOnlyFolder, NothingThatStoodThereSurvives) {
  TempDir dir;
  // Path() ends in a separator, so the name is appended directly.
  const std::wstring root = dir.Path() + L"tempUpdate";
  PlantFiles(root);

  // The returned holder keeps the folder; the checks below hold while it lives.
  const auto held = CreateAdminOnlyFolder(root);
  ASSERT_TRUE(held);
  EXPECT_TRUE(DirectoryExists(root));
  EXPECT_FALSE(FileExists(root + L"\\1\\QorClient\\Bin\\version.dll"));
  EXPECT_FALSE(DirectoryExists(root + L"\\1"));
  EXPECT_FALSE(FileExists(root + L"\\setup.zip"));
  // Creating a subfolder shows the held folder still accepts new content.
  EXPECT_TRUE(::CreateDirectoryW((root + L"\\1").c_str(), nullptr)) << "the folder can be used while held";
}

TEST(CreateAdminOnlyFolder, WhileHeldTheFolderCannotBeRenamedAwayAndReplaced) {
  TempDir dir;
  const std::wstring root = dir.Path() + L"tempUpdate";
  auto held = CreateAdminOnlyFolder(root);
  ASSERT_TRUE(held);
  // The rename fails while held and succeeds once the holder is reset, so the hold itself is what
  // blocks it.
  EXPECT_FALSE(::MoveFileW(root.c_str(), (root + L"-away").c_str()));
  held.reset();
  EXPECT_TRUE(::MoveFileW(root.c_str(), (root + L"-away").c_str()));
}

TEST(CreateAdminOnlyFolder, AFileInThePlaceOfTheFolderGivesWay) {
  TempDir dir;
  const std::wstring root = dir.Path() + L"tempUpdate";
  WriteFileBytes(root, "a file, not a folder");
  // A plain file at the path is replaced by the folder rather than making the call fail.
  EXPECT_TRUE(CreateAdminOnlyFolder(root));
  EXPECT_TRUE(DirectoryExists(root));
}

TEST(CreateAdminOnlyFolder, OwnedByAdministratorsWithAProtectedDaclForAdministratorsAndSystemOnly) {
  TempDir dir;
  const std::wstring root = dir.Path() + L"tempUpdate";
  const auto held = CreateAdminOnlyFolder(root);
  ASSERT_TRUE(held);
  const SecurityOf security(root);
  ASSERT_NE(security.owner, nullptr);
  EXPECT_TRUE(::IsWellKnownSid(security.owner, WinBuiltinAdministratorsSid));
  EXPECT_TRUE(security.Protected()) << "nothing inherited from the folder the installer was saved in";
  // Object and container inheritance make files and subfolders created inside get the same two
  // entries.
  constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const std::vector<std::tuple<WELL_KNOWN_SID_TYPE, BYTE, ACCESS_MASK>> expected = {
      {WinBuiltinAdministratorsSid, kInherited, FILE_ALL_ACCESS}, {WinLocalSystemSid, kInherited, FILE_ALL_ACCESS}};
  // The vector comparison is ordered: Administrators must come before SYSTEM.
  EXPECT_EQ(security.Entries(), expected);
}

TEST(CreateAdminOnlyFolder, AFolderThatCannotBeEmptiedFailsWithItsCode) {
  TempDir dir;
  const std::wstring root = dir.Path() + L"tempUpdate";
  PlantFiles(root);
  // Another process's handle without delete sharing, as a scanner may hold.
  const qor::win::unique_hfile busy(::CreateFileW((root + L"\\1\\QorClient\\Bin\\version.dll").c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // The handle shares reading only, so deleting the planted file fails with a sharing violation.
  ASSERT_TRUE(busy);
  try {
    // Failure must come as a thrown Error; returning at all counts as a test failure.
    CreateAdminOnlyFolder(root);
    ADD_FAILURE() << "no failure";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), ERROR_SHARING_VIOLATION);
    // The message must start with a fixed prefix followed by the root path; it is converted to
    // UTF-8 only for the failure output.
    EXPECT_TRUE(e.Message().starts_with(L"无法清空文件夹 " + root)) << qor::win::WideToUtf8(e.Message());
  }
}

TEST(CreateAdminOnlyFolder, AJunctionInItsPlaceIsRemovedNotFollowed) {
  TempDir dir;
  TempDir target;
  WriteFileBytes(target.Path() + L"precious.txt", "keep");
  const std::wstring root = dir.Path() + L"tempUpdate";
  // The target is passed without its trailing separator; where junctions cannot be made the test
  // is skipped, not failed.
  if (!qor::test::MakeJunction(root, target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  const auto held = CreateAdminOnlyFolder(root);
  ASSERT_TRUE(held);
  // The target's file surviving shows that emptying did not descend through the junction.
  EXPECT_TRUE(FileExists(target.Path() + L"precious.txt"));
  // A clear reparse bit means the path is now a real folder, not the junction.
  EXPECT_EQ(::GetFileAttributesW(root.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_FALSE(FileExists(root + L"\\precious.txt"));
}

}  // namespace
