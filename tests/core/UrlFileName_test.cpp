#include "core/UrlFileName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct UrlCase {
  const wchar_t* url;
  const wchar_t* fileName;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << testing::PrintToString(std::wstring(c.url)); }

class UrlFileNameTable : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlFileNameTable, TakesTheLastPathOrQueryValue) {
  const auto& c = GetParam();
  EXPECT_EQ(qor::UrlFileName(c.url), std::wstring(c.fileName)) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlFileNameTable,
                         testing::Values(UrlCase{L"http://dl.example/pkg/setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/download?file=setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/get?id=7&name=setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/get?a=1&b=2", L"2"},
                                         // Nothing usable left: the fixed name.
                                         UrlCase{L"http://dl.example/pkg/", L"package.zip"},
                                         UrlCase{L"http://dl.example/get?f=", L"package.zip"},
                                         UrlCase{L"setup.zip", L"package.zip"}, UrlCase{L"", L"package.zip"},
                                         // The "=" rule applies to the last path part only.
                                         UrlCase{L"http://dl.example/a=b/setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/包/安装包.zip", L"安装包.zip"}));

// Addresses whose name part would lead the elevated download anywhere but
// into a plain file of the download folder.
INSTANTIATE_TEST_SUITE_P(HostileAddresses, UrlFileNameTable,
                         testing::Values(UrlCase{L"http://dl.example/get?file=..\\..\\Windows\\System32\\x.dll",
                                                 L"x.dll"},
                                         UrlCase{L"http://dl.example/get?file=..", L"package.zip"},
                                         UrlCase{L"http://dl.example/get?file=C:\\Windows\\x.dll", L"x.dll"},
                                         UrlCase{L"http://dl.example/get?file=C:x.dll", L"x.dll"},
                                         UrlCase{L"http://dl.example/get?file=\\\\server\\share\\x.zip", L"x.zip"},
                                         UrlCase{L"http://dl.example/get?file=\\\\?\\C:\\x.zip", L"x.zip"},
                                         UrlCase{L"http://dl.example/get?file=setup.zip:stream", L"stream"},
                                         UrlCase{L"http://dl.example/get?file=setup.zip::$DATA", L"$DATA"},
                                         UrlCase{L"http://dl.example/get?file=NUL", L"package.zip"},
                                         UrlCase{L"http://dl.example/pkg/con.zip", L"package.zip"},
                                         UrlCase{L"http://dl.example/pkg/..\\COM1", L"package.zip"}));

struct NameCase {
  const wchar_t* name;
  const wchar_t* plain;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << testing::PrintToString(std::wstring(c.name)); }

class PlainFileNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(PlainFileNameTable, LeavesOneNameOfTheFolderOrTheFallback) {
  const auto& c = GetParam();
  EXPECT_EQ(qor::PlainFileName(c.name), std::wstring(c.plain));
}

INSTANTIATE_TEST_SUITE_P(Names, PlainFileNameTable,
                         testing::Values(NameCase{L"setup.zip", L"setup.zip"},
                                         NameCase{L"安装包 v2.zip", L"安装包 v2.zip"}, NameCase{L"..", L"package.zip"},
                                         NameCase{L"...", L"package.zip"}, NameCase{L".", L"package.zip"},
                                         NameCase{L"", L"package.zip"},
                                         // Windows drops trailing dots and blanks: "x.dll." would open "x.dll".
                                         NameCase{L"setup.zip. . ", L"setup.zip"}, NameCase{L"a/b\\c:d", L"d"},
                                         NameCase{L"se<t>u\"p|?*.zip", L"setup.zip"},
                                         NameCase{L"set\tup\x01.zip", L"setup.zip"}, NameCase{L"<>|?*", L"package.zip"},
                                         // Device names, whatever the case, extension or blanks before it.
                                         NameCase{L"con", L"package.zip"}, NameCase{L"Aux.txt", L"package.zip"},
                                         NameCase{L"nul .zip", L"package.zip"}, NameCase{L"PRN", L"package.zip"},
                                         NameCase{L"com9.zip", L"package.zip"}, NameCase{L"LPT1", L"package.zip"},
                                         NameCase{L"COM\u00b9", L"package.zip"}, NameCase{L"CONOUT$", L"package.zip"},
                                         // Names that only start like a device are ordinary.
                                         NameCase{L"console.zip", L"console.zip"}, NameCase{L"com10.zip", L"com10.zip"},
                                         NameCase{L"nul_pkg.zip", L"nul_pkg.zip"}));

TEST(PlainFileName, ANameLongerThanWindowsAllowsFallsBack) {
  EXPECT_EQ(qor::PlainFileName(std::wstring(251, L'a') + L".zip"), std::wstring(251, L'a') + L".zip");
  EXPECT_EQ(qor::PlainFileName(std::wstring(252, L'a') + L".zip"), L"package.zip");
}

}  // namespace
