#include "core/StrToInt.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
  const wchar_t* text;
  std::optional<std::int32_t> value;
};

TEST(StrToInt, AcceptsWhatTheConversionAcceptsAndNothingElse) {
  const Case cases[] = {
      {L"0", 0},
      {L"1", 1},
      {L"-17", -17},
      {L"+42", 42},
      {L"  12", 12},
      {L"007", 7},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"$1F", 31},
      {L"0x1f", 31},
      {L"-$10", -16},
      {L"$FFFFFFFF", -1},
      {L"", std::nullopt},
      {L" ", std::nullopt},
      {L"-", std::nullopt},
      {L"$", std::nullopt},
      {L"12 ", std::nullopt},
      {L"1.0", std::nullopt},
      {L"abc", std::nullopt},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"$100000000", std::nullopt},
      {L"99999999999999999999", std::nullopt},
      {L"１", std::nullopt},  // full-width digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor::StrToInt(c.text), c.value) << "text: \"" << testing::PrintToString(std::wstring(c.text)) << "\"";
  }
}

}  // namespace
