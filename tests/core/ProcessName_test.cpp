#include "core/ProcessName.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessName, UpperCasesOnlyAToZ) {
  EXPECT_EQ(qor::UpperAsciiLetters(L"ZoQorClient.exe"), L"ZOQORCLIENT.EXE");
  EXPECT_EQ(qor::UpperAsciiLetters(L"\u00e9\u00df\u0430z"), L"\u00e9\u00df\u0430Z");
  EXPECT_EQ(qor::UpperAsciiLetters(L"\uff41"), L"\uff41");  // full-width a stays
}

TEST(ProcessName, FileNamePartCutsAtTheLastBackslashOrColon) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  };
  const Case cases[] = {
      {L"C:\\Apps\\ZoQorClient.exe", L"ZoQorClient.exe"},
      {L"C:ZoQorClient.exe", L"ZoQorClient.exe"},
      {L"ZoQorClient.exe", L"ZoQorClient.exe"},
      {L"C:\\Apps\\", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::FileNamePart(c.path), c.name) << c.path;
}

TEST(ProcessName, WholeNameRuleAndFileNameRule) {
  struct Case {
    const wchar_t* exe;
    const wchar_t* wanted;
    bool whole;
    bool eitherPart;
  };
  const Case cases[] = {
      {L"zoqorclient.exe", L"ZoQorClient.exe", true, true},
      {L"C:\\x\\ZoQorClient.exe", L"ZoQorClient.exe", false, true},
      {L"C:\\x\\ZoQorClient.exe", L"c:\\X\\zoqorclient.EXE", true, true},
      {L"ZoQorClient.exe ", L"ZoQorClient.exe", false, false},
      {L"\u00c9.exe", L"\u00e9.exe", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor::ExeNameEquals(c.exe, c.wanted), c.whole) << c.exe;
    EXPECT_EQ(qor::ExeNameOrFileNameEquals(c.exe, c.wanted), c.eitherPart) << c.exe;
  }
}

}  // namespace
