#include "core/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, WorkingFoldersBesideTheExecutable) {
  const std::wstring folder = qor::FolderOf(L"D:\\Tools\\QorInt.exe");
  EXPECT_EQ(folder, L"D:\\Tools\\");
  EXPECT_EQ(qor::DownloadFolder(folder), L"D:\\Tools\\tempUpdate\\");
  EXPECT_EQ(qor::ExtractFolder(folder), L"D:\\Tools\\tempUpdate\\1\\");
  EXPECT_EQ(qor::FolderOf(L"QorInt.exe"), L"");
  EXPECT_EQ(qor::FolderOf(L"\\\\server\\share\\QorInt.exe"), L"\\\\server\\share\\");
}

}  // namespace
