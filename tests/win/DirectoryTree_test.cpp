// The elevated recursive delete: everything below goes, links are removed as
// links and their targets left alone, and what is held open stays with its
// code.
#include "installer/win/DirectoryTree.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::TempDir;
using qor::test::WriteFileBytes;
using qor::win::DeleteDirectoryTree;

// dir\tree\{a.txt, Bin\{b.dll (read-only)}, Empty (read-only)}.
std::wstring MakeTree(const TempDir& dir) {
  const std::wstring tree = dir.Path() + L"tree";
  EXPECT_TRUE(::CreateDirectoryW(tree.c_str(), nullptr));
  EXPECT_TRUE(::CreateDirectoryW((tree + L"\\Bin").c_str(), nullptr));
  EXPECT_TRUE(::CreateDirectoryW((tree + L"\\Empty").c_str(), nullptr));
  WriteFileBytes(tree + L"\\a.txt", "a");
  WriteFileBytes(tree + L"\\Bin\\b.dll", "b");
  EXPECT_TRUE(::SetFileAttributesW((tree + L"\\Bin\\b.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(::SetFileAttributesW((tree + L"\\Empty").c_str(), FILE_ATTRIBUTE_READONLY));
  return tree;
}

TEST(DeleteDirectoryTree, RemovesTheFolderWithEverythingBelowReadOnlyEntriesToo) {
  TempDir dir;
  const std::wstring tree = MakeTree(dir);
  EXPECT_EQ(DeleteDirectoryTree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(DirectoryExists(tree));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
}

TEST(DeleteDirectoryTree, AMissingFolderIsNoFailure) {
  TempDir dir;
  EXPECT_EQ(DeleteDirectoryTree(dir.Path() + L"none"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(DeleteDirectoryTree(dir.Path() + L"none\\deeper"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(DeleteDirectoryTree, AFileStandingThereIsRemoved) {
  TempDir dir;
  WriteFileBytes(dir.Path() + L"tree", "not a folder");
  EXPECT_EQ(DeleteDirectoryTree(dir.Path() + L"tree"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(FileExists(dir.Path() + L"tree"));
}

TEST(DeleteDirectoryTree, AFileInUseStaysWithItsFoldersAndItsCodeIsAnswered) {
  TempDir dir;
  const std::wstring tree = MakeTree(dir);
  const qor::win::unique_hfile held(
      ::CreateFileW((tree + L"\\a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(DeleteDirectoryTree(tree), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(FileExists(tree + L"\\a.txt"));
  EXPECT_FALSE(DirectoryExists(tree + L"\\Bin")) << "the rest goes all the same";
  EXPECT_FALSE(DirectoryExists(tree + L"\\Empty"));
}

// A junction at the top or below leads out of the tree: only the link goes.
class DeleteDirectoryTreeLinks : public testing::TestWithParam<const wchar_t*> {};

TEST_P(DeleteDirectoryTreeLinks, RemovesTheJunctionAndLeavesItsTargetAlone) {
  TempDir dir;
  TempDir outside;
  WriteFileBytes(outside.Path() + L"precious.txt", "keep");
  const std::wstring tree = dir.Path() + L"tree";
  ASSERT_TRUE(::CreateDirectoryW(tree.c_str(), nullptr));
  const std::wstring link = std::wstring(GetParam()) == L"top" ? tree + L"-link" : tree + L"\\link";
  const std::wstring target = outside.Path().substr(0, outside.Path().size() - 1);
  if (!qor::test::MakeJunction(link, target)) GTEST_SKIP() << "this file system cannot make junctions";

  EXPECT_EQ(DeleteDirectoryTree(std::wstring(GetParam()) == L"top" ? link : tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(::GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(FileExists(outside.Path() + L"precious.txt"));
}

INSTANTIATE_TEST_SUITE_P(Where, DeleteDirectoryTreeLinks, testing::Values(L"top", L"below"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                           return std::wstring(info.param) == L"top" ? std::string("Top") : std::string("Below");
                         });

}  // namespace

namespace {

// A hard link planted in the folder to a read-only file elsewhere (a system
// file, say): attributes belong to the file, so clearing READONLY to delete
// the link would change that file. The link stays, with the delete's code;
// the file keeps its attribute and its contents.
TEST(DeleteDirectoryTree, NeverChangesTheAttributesOfAFileWithOtherLinks) {
  TempDir dir;
  const std::wstring victim = dir.Path() + L"system.dll";
  WriteFileBytes(victim, "system");
  ASSERT_TRUE(::SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring tree = dir.Path() + L"tree";
  ASSERT_TRUE(::CreateDirectoryW(tree.c_str(), nullptr));
  if (!::CreateHardLinkW((tree + L"\\planted.dll").c_str(), victim.c_str(), nullptr))
    GTEST_SKIP() << "this file system cannot make hard links";

  EXPECT_NE(DeleteDirectoryTree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(::GetFileAttributesW(victim.c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(qor::test::ReadFileBytes(victim), "system");
  ::SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the TempDir's removal
}

}  // namespace
