/*
 * Checks ClientExePath, which trims the folder text and appends the client program's fixed
 * relative path after one backslash, and TrimBlanks, which strips characters at both ends of a
 * string.
 */
#include "core/ClientPath.h"

#include <gtest/gtest.h>

namespace {

struct ClientPathCase {
  std::wstring folderText;
  std::wstring expected;
};

class ClientPathTest : public testing::TestWithParam<ClientPathCase> {};

TEST_P(ClientPathTest, BuildsTheClientProgramPath) {
  EXPECT_EQ(qor::ClientExePath(GetParam().folderText), GetParam().expected);
}

// A trailing backslash on the folder is not merged with the added one, and an empty folder leaves
// a path that starts with a backslash.
INSTANTIATE_TEST_SUITE_P(
    FolderTexts, ClientPathTest,
    testing::Values(ClientPathCase{L"C:\\Program Files (x86)",
                                   L"C:\\Program Files (x86)\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
                    // A drive root keeps its "\": the separator is doubled, as the shell gets it.
                    ClientPathCase{L"D:\\", L"D:\\\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
                    ClientPathCase{L"  \tD:\\Apps\r\n", L"D:\\Apps\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
                    // Blanks inside the text stay.
                    ClientPathCase{L" D:\\My Apps ", L"D:\\My Apps\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
                    ClientPathCase{L"", L"\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"},
                    ClientPathCase{L"D:\\营养餐", L"D:\\营养餐\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"}));

// From the expectations, characters up to the space, including the NUL, are stripped at the ends,
// while \x7F and the ideographic space U+3000 stay.
TEST(TrimBlanks, RemovesEveryControlCharacterAtTheEndsOnly) {
  EXPECT_EQ(qor::TrimBlanks(std::wstring(L"\x01\x1F a b \x7F") + L'\0'), L"a b \x7F");
  EXPECT_EQ(qor::TrimBlanks(L" \t\r\n "), L"");
  EXPECT_EQ(qor::TrimBlanks(L"\x3000x\x3000"), L"\x3000x\x3000");  // an ideographic space is no control character
}

}  // namespace
