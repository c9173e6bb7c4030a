#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ReleaseSignature.h"
#include "server/OptionStore.h"

namespace qor::server {

// One published release as the history keeps it.
struct ReleaseRecord {
  std::uint64_t serial = 0;
  std::string version;
  std::string url;
  std::string must;
  std::string sha256;
  std::int64_t size = 0;
  std::string published;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string expires;    // UTC, the same form; the last signature's
};

// The history of published releases, oldest first: one row per serial
// under this key of the option table, a JSON object each. Installers never
// read it (it is not among the keys a lookup answers).
constexpr char kReleaseHistoryKey[] = "PsReleaseHistory";

// What a publication stores besides the history row.
struct SignedRelease {
  ReleaseRecord record;
  std::string signature;  // base64 DER; empty when published without a key
};

// The release options a record stands for, as the statement binds them.
release::Release ReleaseOf(const ReleaseRecord& record);

// The number of days a signature stays valid, from --valid-days: 1 to 3650.
// Raises std::invalid_argument for anything else.
int ParseValidDays(const std::string& text);

// Each of these is one transaction: the options an installer reads, the
// signature of their statement (core/ReleaseSignature.h) with the expiry
// `validDays` after `now` (seconds since 1970, UTC), and the history row.
// Writers run one after the other, so two never take the same serial.
// Every failure (a key that cannot sign, a history row that cannot be read)
// raises and changes nothing.

// A new package under the next serial: one more than the highest published
// or stored. Without a key file the signature is emptied.
SignedRelease PublishRelease(OptionStore& store, const ReleaseRecord& package, const std::string& keyFile,
                             int validDays, std::int64_t now);

// The current release signed again with a new expiry: same serial, same
// package. Refused when the options an installer reads differ from what
// that serial published (a changed address would otherwise be signed).
SignedRelease ResignRelease(OptionStore& store, const std::string& keyFile, int validDays, std::int64_t now);

// The package of an earlier serial published again under the next serial.
SignedRelease RollbackRelease(OptionStore& store, std::uint64_t serial, const std::string& keyFile, int validDays,
                              std::int64_t now);

// The history, oldest first. Raises std::runtime_error naming a row that is
// not a record.
std::vector<ReleaseRecord> ReleaseHistory(OptionStore& store);

}  // namespace qor::server
