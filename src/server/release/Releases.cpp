/*
 * Keeps the release state in the option store: the PsVersion options installers read, their
 * signature and countersignature, and a JSON history under kReleaseHistoryKey. PublishRelease,
 * TimestampRelease and RollbackRelease each do all their reads and writes inside one
 * store.Transact call. Each builds a ReleaseRecord, derives its statement through ReleaseOf and
 * release::Statement, signs or verifies it, and writes options with StoreRelease and
 * StoreTimestamp. Only PublishRelease adds to the history; the other two rewrite options from a
 * history row or from the current options, after verifying the release key's signature.
 * ReleaseHistory and TimestampExpiry read outside a transaction.
 */
#include "server/release/Releases.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "core/ReleaseTerms.h"

namespace qor::server {
namespace {

using nlohmann::json;

// These keys must match the ones DecodeRecord reads; a field added on one side only breaks the
// round trip.
std::string EncodeRecord(const ReleaseRecord& r) {
  return json{{"serial", r.serial},       {"version", r.version},    {"url", r.url},
              {"must", r.must},           {"sha256", r.sha256},      {"size", r.size},
              {"published", r.published}, {"signature", r.signature}}
      .dump();
}

ReleaseRecord DecodeRecord(const std::string& row) {
  // A parse error gives a discarded value instead of throwing. That value fails the is_object
  // check and so gets the same message as any other bad row.
  const json j = json::parse(row, nullptr, /*allow_exceptions=*/false);
  try {
    if (!j.is_object()) throw std::invalid_argument("not a JSON object");
    ReleaseRecord r;
    // at throws for a missing key and get throws for a wrong type; both reach the catch below,
    // which names the whole row.
    r.serial = j.at("serial").get<std::uint64_t>();
    r.version = j.at("version").get<std::string>();
    r.url = j.at("url").get<std::string>();
    r.must = j.at("must").get<std::string>();
    r.sha256 = j.at("sha256").get<std::string>();
    r.size = j.at("size").get<std::int64_t>();
    r.published = j.at("published").get<std::string>();
    // Rows written before releases and their timestamps were signed apart
    // have no signature: they can be listed, not pointed to again.
    r.signature = j.value("signature", std::string());
    return r;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(kReleaseHistoryKey) + " holds a row that is not a release (" + e.what() +
                             "): " + row);
  }
}

std::vector<ReleaseRecord> DecodeHistory(const std::vector<std::string>& rows) {
  std::vector<ReleaseRecord> records;
  // One bad row fails the whole history, so no command works from a partial list.
  for (const auto& row : rows) records.push_back(DecodeRecord(row));
  return records;
}

std::vector<ReleaseRecord> History(OptionTransaction& transaction) {
  return DecodeHistory(transaction.Lookup(kReleaseHistoryKey));
}

// The stored value of the key, empty without a row.
std::string Current(OptionTransaction& transaction, const char* key) {
  const auto rows = transaction.Lookup(key);
  // Only the first row is used when a key holds several.
  return rows.empty() ? std::string() : rows.front();
}

// One more than the highest serial of the history. The history is the one
// record of what was signed: a current serial that is none of its serials
// means the database was written beside publish, and nothing is signed on
// its word.
std::uint64_t NextSerial(OptionTransaction& transaction, const std::vector<ReleaseRecord>& history) {
  // highest stays 0 for an empty history, so the first release gets serial 1.
  std::uint64_t highest = 0;
  for (const auto& r : history) highest = std::max(highest, r.serial);
  const std::string stored = Current(transaction, "PsVersionSerial");
  const auto serial = release::ParseDecimal(stored);
  const bool known = std::any_of(history.begin(), history.end(),
                                 [&](const ReleaseRecord& r) { return serial && r.serial == *serial; });
  // An empty PsVersionSerial passes, since nothing is published yet. A value that does not parse
  // is refused, because serial is then empty and known is false. Example: with history serials 1
  // to 3 and PsVersionSerial "2" after a rollback, the serial is known and the next one is 4.
  if (!stored.empty() && !known) {
    throw std::runtime_error("PsVersionSerial holds \"" + stored + "\", a serial " + kReleaseHistoryKey +
                             " does not have (its highest is " + std::to_string(highest) +
                             "): the database was changed beside publish; restore it before publishing");
  }
  // Example: a highest serial of 2^53 - 1 gives kLastSerial itself as the last allowed serial, and
  // a highest of 2^53 is refused.
  if (highest >= kLastSerial) {
    throw std::runtime_error("the highest serial published is " + std::to_string(highest) +
                             ": a higher one would leave installers no room for later releases");
  }
  return highest + 1;
}

// The options an installer reads of the record, and its signature.
void StoreRelease(OptionTransaction& transaction, const ReleaseRecord& record) {
  // ReleaseOf turns size and serial into decimal text, the form the options hold.
  const release::Release options = ReleaseOf(record);
  const std::pair<const char*, const std::string*> values[] = {
      {"PsVersion", &options.version},           {"PsVersionNewURL", &options.url},
      {"PsVersionMust", &options.must},          {"PsVersionSHA256", &options.sha256},
      {"PsVersionSize", &options.size},          {"PsVersionSerial", &options.serial},
      {"PsVersionSignature", &record.signature},
  };
  // Each key is replaced by a single row holding its value. The signature comes from the record,
  // because ReleaseOf carries none.
  for (const auto& [key, value] : values) transaction.Replace(key, {*value});
}

void StoreTimestamp(OptionTransaction& transaction, const Timestamp& timestamp) {
  // A default Timestamp writes empty rows; this is how a publish without a timestamper clears an
  // older countersignature.
  transaction.Replace("PsVersionExpires", {timestamp.expires});
  transaction.Replace("PsVersionTimestamp", {timestamp.signature});
}

// The statement of the record; raises for a record that has none.
std::string StatementOf(const ReleaseRecord& record) {
  std::string error;
  // release::Statement reports failure through an empty result and the error text, and the reason
  // is folded into the exception.
  const auto statement = release::Statement(ReleaseOf(record), &error);
  if (!statement) throw std::invalid_argument(error + ": such a release cannot be signed");
  return *statement;
}

Timestamp Countersign(const std::string& statement, const Timestamper& timestamper, std::int64_t now) {
  // Example: now 1000 with validSeconds 3600 gives an expiry of 4600 seconds, formatted as UTC
  // text. The timestamp key signs the hex SHA-256 of the release statement together with that
  // expiry, not the statement itself.
  Timestamp timestamp{release::FormatUtcTime(now + timestamper.validSeconds), {}};
  const auto countersigned = release::TimestampStatement(Sha256Hex(statement), timestamp.expires);
  timestamp.signature = timestamper.key.Sign(*countersigned);
  return timestamp;
}

// Raises unless the record's statement is the release key's, as signed.
void Verify(const ReleaseRecord& record, const VerifyingKey& releasePublic, const std::string& what) {
  std::string error;
  // The statement is rebuilt from the record's fields, so any field changed since signing makes
  // verification fail.
  const auto statement = release::Statement(ReleaseOf(record), &error);
  if (!statement)
    throw std::runtime_error(what + " has no release statement (" + error + "): nothing is countersigned");
  if (!releasePublic.Verifies(*statement, record.signature)) {
    throw std::runtime_error(what + " is not signed by the release key " + releasePublic.File() +
                             " (PsVersionSignature does not verify): nothing is countersigned; only publish, with "
                             "the release key, makes a release");
  }
}

}  // namespace

release::Release ReleaseOf(const ReleaseRecord& r) {
  // published and signature are left out, so neither is bound by the statement; size and serial
  // become decimal text.
  return {r.version, r.url, r.must, r.sha256, std::to_string(r.size), std::to_string(r.serial)};
}

int ParseValidHours(const std::string& text) {
  const auto hours = release::ParseDecimal(text);
  // Example: "24" returns 24, while "0", "169" and non-numeric text raise.
  if (!hours || *hours < 1 || *hours > 168) {
    throw std::invalid_argument("--valid-hours must be a number of hours from 1 to 168, not \"" + text + "\"");
  }
  return static_cast<int>(*hours);
}

CurrentRelease PublishRelease(OptionStore& store, const ReleaseRecord& package, const SigningKey* releaseKey,
                              const Timestamper* timestamper, std::int64_t now) {
  // Checked before the transaction starts, so a refused call opens none.
  if (timestamper && !releaseKey) throw std::invalid_argument("only a release signed with --key can be timestamped");
  CurrentRelease result{package, std::nullopt};
  store.Transact([&](OptionTransaction& transaction) {
    std::vector<ReleaseRecord> history = History(transaction);
    ReleaseRecord& record = result.record;
    // The serial and time are set on result.record, so the caller's package stays as given and the
    // returned record is the one stored.
    record.serial = NextSerial(transaction, history);
    record.published = release::FormatUtcTime(now);
    // The statement is built once and reused for the countersignature, so the signature and the
    // countersignature cover the same text.
    const std::string statement = StatementOf(record);
    // Without the release key, the history row also gets an empty signature, so Verify in
    // RollbackRelease will later refuse this serial.
    record.signature = releaseKey ? releaseKey->Sign(statement) : std::string();
    StoreRelease(transaction, record);
    result.timestamp = timestamper ? std::optional(Countersign(statement, *timestamper, now)) : std::nullopt;
    StoreTimestamp(transaction, result.timestamp.value_or(Timestamp{}));
    history.push_back(record);
    std::vector<std::string> rows;
    for (const auto& r : history) rows.push_back(EncodeRecord(r));
    // The whole history is written back, oldest first, with the new record last.
    transaction.Replace(kReleaseHistoryKey, rows);
  });
  return result;
}

CurrentRelease TimestampRelease(OptionStore& store, const VerifyingKey& releasePublic, const Timestamper& timestamper,
                                std::int64_t now) {
  CurrentRelease result;
  store.Transact([&](OptionTransaction& transaction) {
    // The record is rebuilt from the options installers read, not from the history, so what is
    // countersigned is exactly what installers are served.
    const std::string serialText = Current(transaction, "PsVersionSerial");
    const std::string sizeText = Current(transaction, "PsVersionSize");
    const auto serial = release::ParseDecimal(serialText);
    const auto size = release::ParseDecimal(sizeText);
    // An empty or non-numeric serial or size means there is nothing current to verify.
    if (!serial || !size) {
      throw std::runtime_error("the current release has no serial and size (PsVersionSerial \"" + serialText +
                               "\", PsVersionSize \"" + sizeText + "\"): publish one first");
    }
    ReleaseRecord& current = result.record;
    current.serial = *serial;
    // published stays empty, which does not matter because ReleaseOf, and so the statement, leaves
    // it out.
    current.size = static_cast<std::int64_t>(*size);
    current.version = Current(transaction, "PsVersion");
    current.url = Current(transaction, "PsVersionNewURL");
    current.must = Current(transaction, "PsVersionMust");
    current.sha256 = Current(transaction, "PsVersionSHA256");
    current.signature = Current(transaction, "PsVersionSignature");
    // Verification comes before Countersign, so a statement the release key did not sign is never
    // countersigned.
    Verify(current, releasePublic, "the current release (serial " + serialText + ")");
    result.timestamp = Countersign(StatementOf(current), timestamper, now);
    StoreTimestamp(transaction, *result.timestamp);
  });
  return result;
}

CurrentRelease RollbackRelease(OptionStore& store, std::uint64_t serial, const VerifyingKey& releasePublic,
                               const Timestamper& timestamper, std::int64_t now) {
  CurrentRelease result;
  store.Transact([&](OptionTransaction& transaction) {
    const std::vector<ReleaseRecord> history = History(transaction);
    // find_if takes the first history row with that serial.
    const auto earlier =
        std::find_if(history.begin(), history.end(), [&](const ReleaseRecord& r) { return r.serial == serial; });
    if (earlier == history.end()) {
      throw std::invalid_argument("no release was published under serial " + std::to_string(serial) +
                                  " (qor-settings releases lists them)");
    }
    Verify(*earlier, releasePublic, "the release of serial " + std::to_string(serial));
    result.record = *earlier;
    // Only the options change: the history keeps its rows, and the next publish still takes one
    // more than the highest serial.
    StoreRelease(transaction, result.record);
    result.timestamp = Countersign(StatementOf(result.record), timestamper, now);
    StoreTimestamp(transaction, *result.timestamp);
  });
  return result;
}

std::vector<ReleaseRecord> ReleaseHistory(OptionStore& store) {
  // Reads without a transaction, unlike History.
  return DecodeHistory(store.Lookup(kReleaseHistoryKey));
}

std::optional<std::int64_t> TimestampExpiry(OptionStore& store) {
  const auto rows = store.Lookup("PsVersionExpires");
  return rows.empty() ? std::nullopt : release::ParseUtcTime(rows.front());
}

}  // namespace qor::server
