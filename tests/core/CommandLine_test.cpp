/*
 * Checks ParseCommandLine on an argument list that has already been split, as CommandLineToArgvW
 * splits it: switches match in any case, and /D= and /LOG= take the rest of the argument as their
 * value. The result holds the options and an error text, which is empty on success.
 */
#include "core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using qor::ParseCommandLine;

// Each row gives the arguments and every option field expected; a switch that is absent leaves its
// flag false and its text empty.
TEST(ParseCommandLine, AcceptsEachSwitchInAnyCase) {
  const struct {
    std::vector<std::wstring> args;
    bool silent;
    const wchar_t* folder;
    bool closeClient;
    bool run;
    const wchar_t* logFile;
    bool help;
  } cases[] = {
      {{}, false, L"", false, false, L"", false},
      {{L"/S"}, true, L"", false, false, L"", false},
      {{L"/s"}, true, L"", false, false, L"", false},
      {{L"/?"}, false, L"", false, false, L"", true},
      {{L"/S", L"/D=D:\\Apps"}, true, L"D:\\Apps", false, false, L"", false},
      // The value keeps its case and its blanks; CommandLineToArgvW has taken the quotes.
      {{L"/s", L"/d=c:\\Program Files\\Zomo 店"}, true, L"c:\\Program Files\\Zomo 店", false, false, L"", false},
      {{L"/S", L"/D=C:\\"}, true, L"C:\\", false, false, L"", false},
      {{L"/S", L"/CloseClient", L"/run"}, true, L"", true, true, L"", false},
      {{L"/log=C:\\Logs\\Qor.LOG", L"/S"}, true, L"", false, false, L"C:\\Logs\\Qor.LOG", false},
      // The value may hold "=" and what looks like another switch.
      {{L"/S", L"/LOG=a=/S"}, true, L"", false, false, L"a=/S", false},
      {{L"/S", L"/?"}, true, L"", false, false, L"", true},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(c.args);
    // Failures are labelled by the last argument, or by "(none)" when the list is empty.
    const std::wstring which = c.args.empty() ? L"(none)" : c.args.back();
    EXPECT_EQ(parsed.error, L"") << which;
    EXPECT_EQ(parsed.options.silent, c.silent) << which;
    EXPECT_EQ(parsed.options.folder, c.folder) << which;
    EXPECT_EQ(parsed.options.closeClient, c.closeClient) << which;
    EXPECT_EQ(parsed.options.run, c.run) << which;
    EXPECT_EQ(parsed.options.logFile, c.logFile) << which;
    EXPECT_EQ(parsed.options.help, c.help) << which;
  }
}

// The errors read "unrecognized argument", "duplicate argument", "argument lacks a value", "the
// folder must be a full path with a drive letter", and "these switches need /S". silent is still
// set when /S appears before or after the bad argument, as in {"/X", "/S"}.
TEST(ParseCommandLine, RefusesWithTheReasonAndStillTellsSilent) {
  const struct {
    std::vector<std::wstring> args;
    const wchar_t* error;
    bool silent;
  } cases[] = {
      {{L"/S", L"/VERYSILENT"}, L"无法识别的参数：/VERYSILENT", true},
      {{L"/X", L"/S"}, L"无法识别的参数：/X", true},
      {{L"S"}, L"无法识别的参数：S", false},
      {{L"/S "}, L"无法识别的参数：/S ", false},
      {{L"/SILENT"}, L"无法识别的参数：/SILENT", false},
      {{L"/D"}, L"无法识别的参数：/D", false},
      {{L"/RUNX", L"/S"}, L"无法识别的参数：/RUNX", true},
      {{L"/Ｓ"}, L"无法识别的参数：/Ｓ", false},
      {{L""}, L"无法识别的参数：", false},
      {{L"/S", L"/s"}, L"参数重复：/s", true},
      {{L"/S", L"/D=C:\\A", L"/d=C:\\B"}, L"参数重复：/d=C:\\B", true},
      {{L"/S", L"/D="}, L"参数缺少值：/D=", true},
      {{L"/S", L"/LOG="}, L"参数缺少值：/LOG=", true},
      {{L"/S", L"/D=Apps"}, L"安装文件夹须为带盘符的完整路径：Apps", true},
      {{L"/S", L"/D=\\\\server\\share"}, L"安装文件夹须为带盘符的完整路径：\\\\server\\share", true},
      {{L"/S", L"/D=C:Apps"}, L"安装文件夹须为带盘符的完整路径：C:Apps", true},
      {{L"/S", L"/D=1:\\Apps"}, L"安装文件夹须为带盘符的完整路径：1:\\Apps", true},
      {{L"/D=C:\\Apps"}, L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用", false},
      {{L"/CLOSECLIENT"}, L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用", false},
      {{L"/RUN", L"/?"}, L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用", false},
      {{L"/LOG=C:\\q.log"}, L"/D=、/CLOSECLIENT、/RUN、/LOG= 只能与 /S 一起使用", false},
  };
  // The label is the first argument; for the {""} row it is the empty string.
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.error, c.error) << c.args.front();
    EXPECT_EQ(parsed.options.silent, c.silent) << c.args.front();
  }
}

}  // namespace
