// What the attribute checks call a file, a folder or nothing, and the folder
// maker that never fails loudly.
#include "installer/win/FileSystem.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "installer/win/Strings.h"

namespace {

using qor::test::TempDir;
using qor::win::DirectoryExists;
using qor::win::FileExists;
using qor::win::PathExists;

TEST(FileSystem, FilesFoldersAndMissingPathsAreToldApart) {
  TempDir dir;
  qor::test::WriteFileBytes(dir.Path() + L"a.txt", "a");
  ASSERT_TRUE(::CreateDirectoryW((dir.Path() + L"sub").c_str(), nullptr));
  const struct {
    std::wstring path;
    bool file, folder;
  } cases[] = {
      {dir.Path() + L"a.txt", true, false},
      {dir.Path() + L"sub", false, true},
      {dir.Path() + L"sub\\", false, true},
      {dir.Path() + L"missing", false, false},
      {dir.Path() + L"missing\\a.txt", false, false},
      {dir.Path() + L"a.txt\\below", false, false},  // a file is no folder to look into
      {L"", false, false},
  };
  for (const auto& c : cases) {
    const std::string name = qor::win::WideToUtf8(c.path);
    EXPECT_EQ(FileExists(c.path), c.file) << name;
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << name;
    EXPECT_EQ(PathExists(c.path), c.file || c.folder) << name;
  }
}

// A junction counts as the folder it claims to be.
TEST(FileSystem, AFolderLinkIsAFolder) {
  TempDir dir;
  TempDir target;
  const std::wstring link = dir.Path() + L"link";
  if (!qor::test::MakeJunction(link, target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  EXPECT_TRUE(DirectoryExists(link));
  EXPECT_FALSE(FileExists(link));
}

TEST(ForceDirectories, MakesEveryMissingParentAndLeavesWhatIsInTheWay) {
  TempDir dir;
  qor::win::ForceDirectories(dir.Path() + L"a\\b\\c\\");
  EXPECT_TRUE(DirectoryExists(dir.Path() + L"a\\b\\c"));
  qor::win::ForceDirectories(dir.Path() + L"a\\b");  // already there: nothing happens
  EXPECT_TRUE(DirectoryExists(dir.Path() + L"a\\b\\c"));

  // A file holds the name of a parent: no folder, no error, the file kept.
  qor::test::WriteFileBytes(dir.Path() + L"file", "kept");
  qor::win::ForceDirectories(dir.Path() + L"file\\sub");
  EXPECT_FALSE(DirectoryExists(dir.Path() + L"file\\sub"));
  EXPECT_EQ(qor::test::ReadFileBytes(dir.Path() + L"file"), "kept");
}

}  // namespace
