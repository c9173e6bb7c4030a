// The package held from its checks to its extraction: readers welcome,
// writers, renames and deletes refused, and the checks read the held file.
#include "installer/win/HeldFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "installer/win/Sha256.h"

namespace {

using qor::test::TempDir;
using qor::test::WriteFileBytes;
using qor::win::OpenFileHeld;

// Gives ERROR_SUCCESS when the open works, otherwise the system's error for the refused open.
DWORD OpenFails(const std::wstring& path, DWORD access, DWORD share) {
  const qor::win::unique_hfile file(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
  return file ? ERROR_SUCCESS : ::GetLastError();
}

TEST(HeldFile, WhileHeldOthersMayReadButNeitherWriteRenameNorDelete) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"setup.zip";
  WriteFileBytes(path, "abc");
  {
    const auto held = OpenFileHeld(path);
    ASSERT_TRUE(held);
    // When everything is shared on this side, only the held handle's share mode can cause a
    // refusal.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(OpenFails(path, GENERIC_READ, kShareAll), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(OpenFails(path, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Deleting and renaming both need delete access, which the held handle does not share.
    EXPECT_FALSE(::DeleteFileW(path.c_str()));
    EXPECT_FALSE(::MoveFileW(path.c_str(), (dir.Path() + L"moved.zip").c_str()));
    EXPECT_EQ(qor::test::ReadFileBytes(path), "abc");

    // Three bytes, from "abc".
    EXPECT_EQ(qor::win::FileSizeOf(held.get()), 3);
    int blocks = 0;
    EXPECT_EQ(qor::win::Sha256OfFile(held.get(), [&] { ++blocks; }),
              L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The callback runs once per read block, and three bytes fit in one.
    EXPECT_EQ(blocks, 1);
  }
  // The hold ends when held leaves its scope.
  EXPECT_TRUE(::DeleteFileW(path.c_str())) << "free again once let go";
}

TEST(HeldFile, TheDigestCoversTheWholeFileWhereverItsPointerWas) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"big.zip";
  // Two and a half read blocks of the package server's pattern.
  const std::string bytes = qor::test::PatternBytes(5 << 19);
  WriteFileBytes(path, bytes);
  qor::win::Sha256 whole;
  whole.Update(bytes.data(), bytes.size());
  const std::wstring expected = whole.FinishHex();
  const auto held = OpenFileHeld(path);
  ASSERT_TRUE(held);
  char skipped[100];
  DWORD read = 0;
  // This moves the file pointer 100 bytes in; the digest must still begin at the first byte.
  ASSERT_TRUE(::ReadFile(held.get(), skipped, sizeof skipped, &read, nullptr));
  int blocks = 0;
  EXPECT_EQ(qor::win::Sha256OfFile(held.get(), [&] { ++blocks; }), expected);
  EXPECT_EQ(blocks, 3);
  // The first digest left the pointer at the end, so an equal result shows that each call reads
  // from the start again.
  EXPECT_EQ(qor::win::Sha256OfFile(held.get(), [] {}), expected) << "a second reading, from the end";
}

TEST(HeldFile, AnEmptyFileHasTheEmptyDigest) {
  TempDir dir;
  WriteFileBytes(dir.Path() + L"empty.zip", "");
  const auto held = OpenFileHeld(dir.Path() + L"empty.zip");
  ASSERT_TRUE(held);
  EXPECT_EQ(qor::win::FileSizeOf(held.get()), 0);
  EXPECT_EQ(qor::win::Sha256OfFile(held.get(), [] {}),
            L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HeldFile, AFileSomeoneStillWritesOrThatIsMissingCannotBeHeld) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"setup.zip";
  {
    const qor::win::unique_hfile writer(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(OpenFileHeld(path));
    // The error is read at once, before any other call can replace it.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // Once the writer is closed, the file that CREATE_NEW made can be held.
  EXPECT_TRUE(OpenFileHeld(path));
  EXPECT_FALSE(OpenFileHeld(dir.Path() + L"missing.zip"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
