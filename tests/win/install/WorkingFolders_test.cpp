// Start-up makes the working folder beside the executable the installer's
// own before it creates anything below it: whatever stood at "tempUpdate" is
// gone, never built upon or followed.
#include "installer/WorkingFolders.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "installer/ufrmIntMain.h"

namespace {

using qor::test::DirectoryExists;
using qor::test::FileExists;
using qor::test::RemoveTree;

class StartUpFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Releases any hold an earlier test left on the working folder before its tree is removed, so
    // each test starts with nothing at tempUpdate.
    FinalizeRunFolders();
    RemoveTree(root_);
  }
  void TearDown() override {
    FinalizeRunFolders();
    RemoveTree(root_);
  }
  const std::wstring root_ = ExeFolder() + L"tempUpdate";
};

TEST_F(StartUpFolders, WhatStoodThereIsReplacedBeforeAnythingIsCreatedBelowIt) {
  // The empty suffix creates root_ itself, then each child after its parent, giving a planted tree
  // three folders deep.
  for (const wchar_t* folder : {L"", L"\\1", L"\\1\\QorClient"})
    ASSERT_TRUE(::CreateDirectoryW((root_ + folder).c_str(), nullptr));
  qor::test::WriteFileBytes(root_ + L"\\1\\QorClient\\version.dll", "planted");

  InitializeRunFolders();
  EXPECT_TRUE(WorkingFoldersHeld());
  EXPECT_TRUE(DirectoryExists(FUnZipToDir));
  EXPECT_FALSE(DirectoryExists(root_ + L"\\1\\QorClient"));
  EXPECT_FALSE(FileExists(root_ + L"\\1\\QorClient\\version.dll"));
}

TEST_F(StartUpFolders, AJunctionThereIsRemovedNotFollowed) {
  qor::test::TempDir target;
  if (!qor::test::MakeJunction(root_, target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  InitializeRunFolders();
  EXPECT_FALSE(DirectoryExists(target.Path() + L"1")) << "created through the junction";
  // With the reparse-point attribute gone, root_ is a real folder the installer made rather than
  // the planted junction.
  EXPECT_EQ(::GetFileAttributesW(root_.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_TRUE(DirectoryExists(FUnZipToDir));
}

}  // namespace
