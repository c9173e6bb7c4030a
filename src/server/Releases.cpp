/*
 * Keeps the release history as JSON rows under kReleaseHistoryKey of the option table and
 * publishes releases into the options an installer reads. PublishRelease, ResignRelease and
 * RollbackRelease each run inside one store.Transact: they read the history, pick the record, and
 * end in SignAndStore, which sets the expiry, signs the statement and replaces every PsVersion
 * option. Each then writes the history back through StoreHistory. NextSerial derives new serials
 * from the history and the stored PsVersionSerial together, while ReleaseHistory reads the rows
 * outside any transaction.
 */
#include "server/Releases.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "core/ReleaseTerms.h"
#include "server/ReleaseKey.h"

namespace qor::server {
namespace {

using nlohmann::json;

// Typed std::int64_t so that validDays * kSecondsPerDay is computed in 64 bits.
constexpr std::int64_t kSecondsPerDay = 86400;

// One JSON object per row; DecodeRecord reads back exactly these eight keys.
std::string EncodeRecord(const ReleaseRecord& r) {
  return json{{"serial", r.serial},       {"version", r.version}, {"url", r.url},
              {"must", r.must},           {"sha256", r.sha256},   {"size", r.size},
              {"published", r.published}, {"expires", r.expires}}
      .dump();
}

ReleaseRecord DecodeRecord(const std::string& row) {
  // With exceptions off, text that does not parse yields a discarded value, which is not an object
  // and is refused by the check below like any other non-object.
  const json j = json::parse(row, nullptr, /*allow_exceptions=*/false);
  try {
    if (!j.is_object()) throw std::invalid_argument("not a JSON object");
    ReleaseRecord r;
    r.serial = j.at("serial").get<std::uint64_t>();
    r.version = j.at("version").get<std::string>();
    r.url = j.at("url").get<std::string>();
    r.must = j.at("must").get<std::string>();
    r.sha256 = j.at("sha256").get<std::string>();
    r.size = j.at("size").get<std::int64_t>();
    r.published = j.at("published").get<std::string>();
    r.expires = j.at("expires").get<std::string>();
    return r;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(kReleaseHistoryKey) + " holds a row that is not a release (" + e.what() +
                             "): " + row);
  }
}

std::vector<ReleaseRecord> DecodeHistory(const std::vector<std::string>& rows) {
  std::vector<ReleaseRecord> records;
  for (const auto& row : rows) records.push_back(DecodeRecord(row));
  return records;
}

// Rows come back in stored order, so records are oldest first; a single unreadable row fails the
// whole read.
std::vector<ReleaseRecord> History(OptionTransaction& transaction) {
  return DecodeHistory(transaction.Lookup(kReleaseHistoryKey));
}

void StoreHistory(OptionTransaction& transaction, const std::vector<ReleaseRecord>& records) {
  std::vector<std::string> rows;
  for (const auto& r : records) rows.push_back(EncodeRecord(r));
  // All rows are replaced at once, so the stored history is exactly the vector given.
  transaction.Replace(kReleaseHistoryKey, rows);
}

// The stored value of the key, empty without a row.
std::string Current(OptionTransaction& transaction, const char* key) {
  const auto rows = transaction.Lookup(key);
  return rows.empty() ? std::string() : rows.front();
}

// One more than the highest serial published or stored.
std::uint64_t NextSerial(OptionTransaction& transaction, const std::vector<ReleaseRecord>& history) {
  std::uint64_t highest = 0;
  for (const auto& r : history) highest = std::max(highest, r.serial);
  // The stored serial counts as well, so a serial set outside the history is not handed out again.
  const std::string stored = Current(transaction, "PsVersionSerial");
  if (!stored.empty()) {
    const auto serial = release::ParseDecimal(stored);
    if (!serial) {
      throw std::runtime_error("PsVersionSerial holds \"" + stored +
                               "\", not a serial: set it to the last serial published");
    }
    highest = std::max(highest, *serial);
  }
  // Example: history serials 3 and 5 with PsVersionSerial "7" give 8; an empty history and no
  // stored serial give 1.
  return highest + 1;
}

// Signs the record's statement with a new expiry and stores the options an
// installer reads.
SignedRelease SignAndStore(OptionTransaction& transaction, ReleaseRecord record, const std::string& keyFile,
                           int validDays, std::int64_t now) {
  // Example: validDays 30 adds 30 * 86400 = 2,592,000 seconds to now.
  record.expires = release::FormatUtcTime(now + validDays * kSecondsPerDay);
  SignedRelease result{record, {}};
  const release::Release options = ReleaseOf(record);
  std::string error;
  const auto statement = release::Statement(options, &error);
  // The statement is built and signed before any option is replaced, so a refused statement or a
  // failed signature leaves the options untouched.
  if (!statement) throw std::invalid_argument(error + ": such a release cannot be signed");
  // With an empty key file the signature stays empty, and PsVersionSignature below is replaced by
  // that empty value.
  if (!keyFile.empty()) result.signature = SignStatement(keyFile, *statement);
  // The pointers refer to options and result, both alive through the loop; each key gets a single
  // row holding its value.
  const std::pair<const char*, const std::string*> values[] = {
      {"PsVersion", &options.version},        {"PsVersionNewURL", &options.url},
      {"PsVersionMust", &options.must},       {"PsVersionSHA256", &options.sha256},
      {"PsVersionSize", &options.size},       {"PsVersionSerial", &options.serial},
      {"PsVersionExpires", &options.expires}, {"PsVersionSignature", &result.signature},
  };
  for (const auto& [key, value] : values) transaction.Replace(key, {*value});
  return result;
}

// The record published under the next serial, now, with the history row.
SignedRelease PublishUnderNextSerial(OptionTransaction& transaction, std::vector<ReleaseRecord> history,
                                     ReleaseRecord record, const std::string& keyFile, int validDays,
                                     std::int64_t now) {
  // The record's serial, published time and expiry are overwritten, so callers can pass a new
  // package or an old history record as it is.
  record.serial = NextSerial(transaction, history);
  record.published = release::FormatUtcTime(now);
  SignedRelease result = SignAndStore(transaction, record, keyFile, validDays, now);
  // The appended row is the signed record, so the history keeps this publication's expiry.
  history.push_back(result.record);
  StoreHistory(transaction, history);
  return result;
}

}  // namespace

release::Release ReleaseOf(const ReleaseRecord& r) {
  // Size and serial become decimal text, the form the options hold.
  return {r.version, r.url, r.must, r.sha256, std::to_string(r.size), std::to_string(r.serial), r.expires};
}

int ParseValidDays(const std::string& text) {
  const auto days = release::ParseDecimal(text);
  // An empty result covers text that is not a number; both bounds are inclusive.
  if (!days || *days < 1 || *days > 3650) {
    throw std::invalid_argument("--valid-days must be a number of days from 1 to 3650, not \"" + text + "\"");
  }
  return static_cast<int>(*days);
}

SignedRelease PublishRelease(OptionStore& store, const ReleaseRecord& package, const std::string& keyFile,
                             int validDays, std::int64_t now) {
  SignedRelease result;
  store.Transact([&](OptionTransaction& transaction) {
    // result is only filled inside the callback; a raise inside Transact propagates before it is
    // returned.
    result = PublishUnderNextSerial(transaction, History(transaction), package, keyFile, validDays, now);
  });
  return result;
}

SignedRelease ResignRelease(OptionStore& store, const std::string& keyFile, int validDays, std::int64_t now) {
  SignedRelease result;
  store.Transact([&](OptionTransaction& transaction) {
    std::vector<ReleaseRecord> history = History(transaction);
    const std::string serialText = Current(transaction, "PsVersionSerial");
    const auto serial = release::ParseDecimal(serialText);
    // If PsVersionSerial is empty or not a number, serial is empty, the predicate matches nothing
    // and the error below is raised.
    const auto entry = std::find_if(history.begin(), history.end(),
                                    [&](const ReleaseRecord& r) { return serial && r.serial == *serial; });
    if (entry == history.end()) {
      throw std::runtime_error("the current release (PsVersionSerial \"" + serialText +
                               "\") is not in the history of published releases: publish it first");
    }
    // What installers will read is what gets signed: it must be what that
    // serial published, not whatever was set since.
    const release::Release published = ReleaseOf(*entry);
    const std::pair<const char*, const std::string*> bound[] = {
        {"PsVersion", &published.version},      {"PsVersionNewURL", &published.url}, {"PsVersionMust", &published.must},
        {"PsVersionSHA256", &published.sha256}, {"PsVersionSize", &published.size},
    };
    // Serial and expiry are not compared: the serial is how the entry was found, and the expiry is
    // what signing again changes.
    for (const auto& [key, value] : bound) {
      const std::string stored = Current(transaction, key);
      if (stored != *value) {
        throw std::runtime_error(std::string(key) + " is \"" + stored + "\", but serial " + serialText +
                                 " published \"" + *value + "\": publish the release instead of signing it again");
      }
    }
    // SignAndStore gets a copy with the entry's own serial and published time; only the new expiry
    // is copied back into that row, so the history gains no row.
    result = SignAndStore(transaction, *entry, keyFile, validDays, now);
    entry->expires = result.record.expires;
    StoreHistory(transaction, history);
  });
  return result;
}

SignedRelease RollbackRelease(OptionStore& store, std::uint64_t serial, const std::string& keyFile, int validDays,
                              std::int64_t now) {
  SignedRelease result;
  store.Transact([&](OptionTransaction& transaction) {
    std::vector<ReleaseRecord> history = History(transaction);
    const auto earlier =
        std::find_if(history.begin(), history.end(), [&](const ReleaseRecord& r) { return r.serial == serial; });
    if (earlier == history.end()) {
      throw std::invalid_argument("no release was published under serial " + std::to_string(serial) +
                                  " (qor-settings releases lists them)");
    }
    // Example: with serials 1 to 3 published and PsVersionSerial 3, rolling back to 2 republishes
    // serial 2's package as serial 4 and appends a fourth row, leaving serial 2's row as it was.
    result = PublishUnderNextSerial(transaction, history, *earlier, keyFile, validDays, now);
  });
  return result;
}

std::vector<ReleaseRecord> ReleaseHistory(OptionStore& store) {
  // Reads through the store directly, not in a transaction, since nothing is written.
  return DecodeHistory(store.Lookup(kReleaseHistoryKey));
}

}  // namespace qor::server
