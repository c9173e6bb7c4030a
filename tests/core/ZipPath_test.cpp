#include "core/ZipPath.h"

#include <gtest/gtest.h>

#include "core/ZipIo.h"

namespace {

using qor::zip::SafeRelativePath;

TEST(SafeRelativePath, NormalisesNamesThatStayInside) {
  const struct {
    const wchar_t* name;
    const wchar_t* path;
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"QorClient/Bin/ZoQorClient.exe", L"QorClient\\Bin\\ZoQorClient.exe"},
      {L"QorClient\\Bin\\x.dll", L"QorClient\\Bin\\x.dll"},
      {L"dir/", L"dir"},
      {L"./a//b/./c", L"a\\b\\c"},
      {L"a/../b", L"b"},
      {L"a/b/../../c", L"c"},
      {L"./", L""},
      {L"..a/b..c/.d", L"..a\\b..c\\.d"},
      {L"中文/名称.txt", L"中文\\名称.txt"},
      {L"console.txt", L"console.txt"},
      {L"COM10", L"COM10"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeRelativePath(c.name), c.path) << c.name;
}

TEST(SafeRelativePath, RefusesEveryWayOut) {
  const wchar_t* const names[] = {
      L"",                      // nothing
      L"/etc/passwd",           // absolute
      L"\\Windows\\x.dll",      // absolute on the current drive
      L"\\\\server\\share\\x",  // UNC
      L"\\\\?\\C:\\x",          // device namespace
      L"C:x.txt",               // drive-relative
      L"c:/x.txt",              // drive-absolute
      L"a.txt:evil",            // alternate data stream
      L"dir/a::$DATA",          // the same through a folder
      L"../x",                  // one level up
      L"a/../../x",             // up after going down
      L"a\\..\\..\\x",          // the same with backslashes
      L"CON",                   // devices, any case, any extension, any folder
      L"nul.txt",
      L"dir/Aux.tar.gz",
      L"com1",
      L"LPT9.log",
      L"x/conin$",
      L"COM\u00B9",
      L"prn .txt",
      L"a?b",  // characters Windows refuses
      L"a*b",
      L"a<b>",
      L"a|b",
      L"a\"b",
      L"a\x01"
      L"b",
      L"...",  // trailing dots and blanks vanish on Windows
      L".. /x",
      L"dir./x",
  };
  for (const wchar_t* name : names) {
    try {
      SafeRelativePath(name);
      ADD_FAILURE() << "accepted: " << name;
    } catch (const qor::zip::ZipError& e) {
      EXPECT_EQ(e.Kind(), qor::zip::ZipErrorKind::UnsafePath) << name;
    }
  }
}

TEST(SafeRelativePath, NamesTheEntryInItsMessage) {
  try {
    SafeRelativePath(L"../../evil.exe");
    FAIL();
  } catch (const qor::zip::ZipError& e) {
    EXPECT_NE(std::string(e.what()).find("../../evil.exe"), std::string::npos) << e.what();
  }
}

}  // namespace
