#include "core/SetupDir.h"

#include <gtest/gtest.h>

namespace {

TEST(getRealSetupDir, RemovesAtMostOneTrailingBackslash) {
  const struct {
    const wchar_t* text;
    const wchar_t* folder;
  } cases[] = {
      {L"D:\\Apps\\", L"D:\\Apps"},
      {L"D:\\Apps", L"D:\\Apps"},
      {L"C:\\", L"C:"},
      {L"D:\\Apps\\\\", L"D:\\Apps\\"},
      {L"", L""},
      {L" D:\\My Apps \\", L" D:\\My Apps "},
      {L"\\", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(getRealSetupDir(c.text), c.folder) << c.text;
}

}  // namespace
