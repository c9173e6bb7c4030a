#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"

namespace qor::release {

// A decimal number as a signed statement writes it: digits only, no sign, no
// leading zero (but "0"), at most 2^63 - 1. Nullopt for anything else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

// Seconds since 1970-01-01 00:00:00 UTC of "YYYY-MM-DDTHH:MM:SSZ" (years
// 1970 to 9999, a real date and time); nullopt for any other text.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
// The same form of a time from 1970 to 9999.
std::string FormatUtcTime(std::int64_t seconds);

// What a signed release promises beyond its options: the package's length
// and its place in the order of publications (the release key's statement),
// and the last moment it may be installed (the timestamp key's).
struct ReleaseTerms {
  std::int64_t size = 0;
  std::uint64_t serial = 0;
  std::int64_t expires = 0;  // seconds since 1970, UTC
};

// The terms of a release whose statement exists (Statement is not nullopt)
// with its timestamp's expiry (UTC, YYYY-MM-DDTHH:MM:SSZ); nullopt otherwise.
std::optional<ReleaseTerms> ParseTerms(const Release& release, std::string_view expires);

// How far the installer's clock may be behind or ahead of the publisher's.
constexpr std::int64_t kClockSkewSeconds = 5 * 60;

// Why a release signed by the publisher must still not be installed on this
// machine now (in Chinese: the installer logs it for the merchant), or nullopt: expired (more than the skew before now;
// the message names both times), or a serial lower than the highest one this machine has installed (none: nothing
// installed yet).
std::optional<std::string> TermsRefusal(const ReleaseTerms& terms, std::int64_t now,
                                        std::optional<std::uint64_t> highestInstalledSerial);

}  // namespace qor::release
