/*
 * Parses and formats the decimal numbers and UTC times that signed release texts carry. It also
 * turns a release and its timestamp expiry into ReleaseTerms for the install decision. Dates
 * become seconds through a day count on the proleptic Gregorian calendar, and FormatUtcTime
 * reverses that count. ParseTerms relies on Statement having checked size and serial. TermsRefusal
 * then compares the terms with the current time and the highest serial installed.
 */
#include "core/ReleaseTerms.h"

#include <cstdio>
#include <limits>

namespace qor::release {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March so the leap day ends a year, with January and February in the
  // previous year. The epoch's own day traces to year 1969, era 4, yearOfEra 369, dayOfYear 306
  // and dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
  year -= month <= 2;
  const std::int64_t era = year / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool IsLeap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The digits of text[at, at + count) as a number; nullopt unless all are digits.
std::optional<unsigned> Digits(std::string_view text, std::size_t at, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  // At most 19 digits keeps the value below 10^19, under 2^64, so the loop cannot overflow before
  // the int64 limit is checked. A leading zero is refused unless the text is "0".
  if (text.empty() || text.size() > 19 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Each field has at most four digits, so none overflows. The year can't pass 9999 by width, and
  // the day is checked against its month, so February 29 passes only in leap years.
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return DaysFromCivil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
}

std::string FormatUtcTime(std::int64_t seconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // Division truncates toward zero, so a negative time leaves a negative remainder; borrowing a
  // day moves it into 0..86399. For example, −1 becomes day −1 at 86399 seconds, 23:59:59 on the
  // day before the epoch.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  // The inverse of DaysFromCivil.
  days += 719468;
  // Floor division into 400-year eras of 146097 days, matching the eras of DaysFromCivil.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // monthIndex counts from March as 0. Indexes 10 and 11 are January and February, which belong to
  // the next calendar year, hence the month <= 2 term in year.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof(text), "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month, day,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return text;
}

std::optional<ReleaseTerms> ParseTerms(const Release& release, std::string_view expires) {
  const auto expiry = ParseUtcTime(expires);
  // A statement exists only if StatementFaultOf found size and serial parseable, so both
  // dereferences below have values.
  if (!Statement(release) || !expiry) return std::nullopt;
  return ReleaseTerms{static_cast<std::int64_t>(*ParseDecimal(release.size)), *ParseDecimal(release.serial), *expiry};
}

std::optional<std::string> TermsRefusal(const ReleaseTerms& terms, std::int64_t now,
                                        std::optional<std::uint64_t> highestInstalledSerial) {
  // The skew is allowed past expiry only: with expires at second 1000, now 1300 is still accepted
  // and 1301 is refused.
  if (now > terms.expires + kClockSkewSeconds) {
    return "发布已于 " + FormatUtcTime(terms.expires) + " 过期，本机时钟是 " + FormatUtcTime(now) + " (UTC)";
  }
  // Only a strictly lower serial is refused, so the same serial may be installed again; with no
  // serial recorded this check is skipped.
  if (highestInstalledSerial && terms.serial < *highestInstalledSerial) {
    return "发布序号 " + std::to_string(terms.serial) + " 低于本机安装过的最高序号 " +
           std::to_string(*highestInstalledSerial);
  }
  return std::nullopt;
}

}  // namespace qor::release
