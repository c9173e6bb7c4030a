/*
 * Checks LogLine, which formats a log line from a local time and text, and LogFilePath, which
 * names the day's log file under a folder.
 */
#include "core/LogFormat.h"

#include <gtest/gtest.h>

namespace {

// LocalTime is year, month, day, hour, minute, second, millisecond: {2021, 3, 5, 7, 4, 9, 5} gives
// "[07:04:09:005]", with two digits for the time fields and three for the milliseconds.
TEST(LogFormat, LineHasPaddedTimeBracketBlankTextAndCrLf) {
  const qor::LocalTime t{2021, 3, 5, 7, 4, 9, 5};
  EXPECT_EQ(qor::LogLine(t, L"开始下载"), L"[07:04:09:005] 开始下载\r\n");
  EXPECT_EQ(qor::LogLine({2021, 3, 5, 23, 59, 59, 999}, L"x"), L"[23:59:59:999] x\r\n");
}

TEST(LogFormat, EmptyTextKeepsTheBlankAfterTheBracket) {
  EXPECT_EQ(qor::LogLine({2021, 1, 1, 0, 0, 0, 0}, L""), L"[00:00:00:000] \r\n");
}

TEST(LogFormat, TextIsNotEscaped) {
  EXPECT_EQ(qor::LogLine({2021, 1, 1, 12, 0, 0, 40}, L"a\r\n%s\\\"]"), L"[12:00:00:040] a\r\n%s\\\"]\r\n");
}

// A third argument replaces the colon between all four time fields with that separator.
TEST(LogFormat, LocaleTimeSeparatorReplacesEveryColon) {
  EXPECT_EQ(qor::LogLine({2021, 1, 1, 8, 30, 15, 120}, L"x", L'.'), L"[08.30.15.120] x\r\n");
}

// The folder is taken as given, with its trailing backslash, and the year is padded to four
// digits, so 987 gives "0987".
TEST(LogFormat, FileIsTheDaysFileUnderInfoLog) {
  EXPECT_EQ(qor::LogFilePath(L"D:\\Tools\\", {2021, 3, 5, 23, 59, 59, 999}), L"D:\\Tools\\InfoLog\\Inst2021-03-05.log");
  EXPECT_EQ(qor::LogFilePath(L"C:\\", {987, 12, 31, 0, 0, 0, 0}), L"C:\\InfoLog\\Inst0987-12-31.log");
}

}  // namespace
