#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ReleaseSignature.h"
#include "server/release/ReleaseKey.h"
#include "server/store/OptionStore.h"

namespace qor::server {

// One published release as the history keeps it: what the release key
// signed, and its signature, so that it can be pointed to again without that
// key.
struct ReleaseRecord {
  std::uint64_t serial = 0;
  std::string version;
  std::string url;
  std::string must;
  std::string sha256;
  std::int64_t size = 0;
  std::string published;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string signature;  // base64 DER, the release key's; empty when published without one
};

// The history of published releases, oldest first: one row per serial
// under this key of the option table, a JSON object each. Installers never
// read it (it is not among the keys a lookup answers).
constexpr char kReleaseHistoryKey[] = "PsReleaseHistory";

// The highest serial a release may have. Installers never take a serial
// below one they installed, so a release at the end of the range would be
// the last one they ever take: far more serials than any publisher needs,
// and far below the end, are the limit.
constexpr std::uint64_t kLastSerial = std::uint64_t{1} << 53;

// The timestamp key's countersignature of the current release statement.
struct Timestamp {
  std::string expires;    // "PsVersionExpires": UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string signature;  // "PsVersionTimestamp": base64 DER
};

// What a release command leaves current.
struct CurrentRelease {
  ReleaseRecord record;
  std::optional<Timestamp> timestamp;  // none: installers refuse the release until one is made
};

// Countersigns release statements with the timestamp key, each current
// `validSeconds` from when it is made.
struct Timestamper {
  const SigningKey& key;
  std::int64_t validSeconds;
};

// The release options a record stands for, as the statement binds them.
release::Release ReleaseOf(const ReleaseRecord& record);

// The hours a timestamp stays current, from --valid-hours: 1 to 168.
// Raises std::invalid_argument for anything else.
int ParseValidHours(const std::string& text);

// Each of these is one transaction: the options an installer reads, the
// signatures and the history. Writers run one after the other, so two never
// take the same serial. Every failure raises and changes nothing. `now` is
// seconds since 1970, UTC.

// A new package under the next serial, one more than the highest of the
// history, signed with the release key (emptied without one) and, with a
// timestamper, countersigned at once; without one, the timestamp is emptied
// until `timestamp` runs. Refused when PsVersionSerial names no serial of
// the history (the database was changed beside publish) or the next serial
// would pass kLastSerial.
CurrentRelease PublishRelease(OptionStore& store, const ReleaseRecord& package, const SigningKey* releaseKey,
                              const Timestamper* timestamper, std::int64_t now);

// The current release countersigned anew: its statement, as the options
// hold it now, must verify with the release public key; anything else (a
// value written to the database by anyone but publish) is refused, and
// nothing is countersigned.
CurrentRelease TimestampRelease(OptionStore& store, const VerifyingKey& releasePublic, const Timestamper& timestamper,
                                std::int64_t now);

// The options pointed back to an earlier serial's release, whose history row
// must carry the release key's signature of exactly it (verified again here),
// and countersigned. Machines that installed a later serial keep refusing it.
CurrentRelease RollbackRelease(OptionStore& store, std::uint64_t serial, const VerifyingKey& releasePublic,
                               const Timestamper& timestamper, std::int64_t now);

// The history, oldest first. Raises std::runtime_error naming a row that is
// not a record.
std::vector<ReleaseRecord> ReleaseHistory(OptionStore& store);

// Seconds since 1970 of the current timestamp's expiry, nullopt without one
// or when it is not a time.
std::optional<std::int64_t> TimestampExpiry(OptionStore& store);

}  // namespace qor::server
