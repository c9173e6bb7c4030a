/*
 * Turns the release and key commands' arguments into calls on the publishing code. Each command
 * first validates its options with AllowOnly and ExpectWords, then reads its required values and
 * key files, and opens the store only after all of those succeed; results go to stdout, warnings
 * and notes to stderr. Timestamp keys load through TimestampKey, which refuses any file that asks
 * for a passphrase, while release keys get theirs from PassphraseFrom or NewPassphrase. The
 * current time is std::time at the call, and lifetimes come from --valid-hours converted to
 * seconds.
 */
#include "server/commands/ReleaseCommands.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "core/ReleaseTerms.h"
#include "server/commands/CommandDatabase.h"
#include "server/release/Passphrase.h"
#include "server/release/Publish.h"
#include "server/release/Releases.h"

namespace qor::server {
namespace {

// Timestamps stay current this many hours unless --valid-hours says otherwise.
constexpr char kDefaultValidHours[] = "25";
// With the default of 25 hours, ValidSeconds gives 25 × 3600 = 90000 seconds.
constexpr std::int64_t kSecondsPerHour = 3600;

// The key file of an option the command requires.
std::string Required(const CommandLine& line, const char* command, const char* option, const char* what) {
  // An option given with an empty value counts as missing, since Option's fallback is empty too.
  const std::string value = line.Option(option);
  if (value.empty()) throw std::invalid_argument(std::string(command) + " needs --" + option + " " + what);
  return value;
}

// The timestamp key, read once; a timestamp key lives unencrypted on the
// server, so it asks for no passphrase.
SigningKey TimestampKey(const std::string& file) {
  // The callback throws whenever SigningKey asks it for a passphrase, so a timestamp key loads
  // only if SigningKey needs none; otherwise the error names the file and how to make a clear key.
  return SigningKey(file, [&file](const std::string&) -> std::string {
    throw std::runtime_error(file +
                             " is encrypted: a timestamp key is kept in clear, readable by the service's user "
                             "alone (qor-settings keygen --timestamp)");
  });
}

std::int64_t ValidSeconds(const CommandLine& line) {
  // ParseValidHours applies the limits on the hour count; the product is the countersignature's
  // lifetime, e.g. --valid-hours 2 gives 7200 seconds.
  return ParseValidHours(line.Option("valid-hours", kDefaultValidHours)) * kSecondsPerHour;
}

void PrintTimestamp(const CurrentRelease& current) {
  // Prints nothing when the release carries no timestamp, as after publish without
  // --timestamp-key.
  if (current.timestamp) {
    std::printf("timestamped serial %llu (%s) until %s\n", static_cast<unsigned long long>(current.record.serial),
                current.record.version.c_str(), current.timestamp->expires.c_str());
  }
}

}  // namespace

int PublishCommand(const CommandLine& line) {
  line.AllowOnly(
      {"db", "url", "version", "must", "key", "passphrase-fd", "passphrase-file", "timestamp-key", "valid-hours"});
  line.ExpectWords(1, "publish needs PACKAGE.zip");
  const std::string url = line.Option("url");
  const std::string version = line.Option("version");
  if (url.empty() || version.empty()) throw std::invalid_argument("publish needs --url and --version");
  const std::string must = line.Option("must", "0");
  const std::int64_t validSeconds = ValidSeconds(line);
  const std::string keyFile = line.Option("key");
  const std::string timestampFile = line.Option("timestamp-key");
  // Both keys read before anything is written: a wrong passphrase changes nothing.
  std::optional<SigningKey> releaseKey;
  // PassphraseFrom is called only when --key is given, so publishing unsigned never asks for a
  // passphrase.
  if (!keyFile.empty()) releaseKey.emplace(keyFile, PassphraseFrom(line));
  std::optional<SigningKey> timestampKey;
  if (!timestampFile.empty()) timestampKey.emplace(TimestampKey(timestampFile));
  std::optional<Timestamper> timestamper;
  // The Timestamper exists only when a timestamp key was given; Publish gets nullptr otherwise.
  if (timestampKey) timestamper.emplace(Timestamper{*timestampKey, validSeconds});
  // Opened after the keys, so a bad key file or passphrase raises before the database is opened at
  // all.
  const auto store = OpenCommandDatabase(line);
  const PublishResult result = Publish(line.words[0], url, version, must, releaseKey ? &*releaseKey : nullptr,
                                       timestamper ? &*timestamper : nullptr, std::time(nullptr), *store);
  // Warnings are printed but do not change the exit status, which is 0 once Publish returns.
  for (const auto& warning : result.warnings) std::fprintf(stderr, "qor-settings: warning: %s\n", warning.c_str());
  // At most one note: the unsigned one whenever --key is missing, whether or not a timestamp key
  // was given; the timestamp note only for a signed release.
  if (!releaseKey) {
    std::fprintf(stderr,
                 "qor-settings: note: published unsigned (no --key): installers built with a release public key "
                 "will refuse this release\n");
  } else if (!timestamper) {
    std::fprintf(stderr,
                 "qor-settings: note: not timestamped yet (no --timestamp-key): installers refuse the release until "
                 "qor-settings timestamp countersigns it\n");
  }
  const ReleaseRecord& r = result.release.record;
  // Serial and size are cast to the widest standard integer types so they match %llu and %lld on
  // every platform.
  std::printf("published %s as %s, serial %llu, SHA-256 %s, %lld bytes\n", line.words[0].c_str(), r.version.c_str(),
              static_cast<unsigned long long>(r.serial), r.sha256.c_str(), static_cast<long long>(r.size));
  PrintTimestamp(result.release);
  return 0;
}

int TimestampCommand(const CommandLine& line) {
  line.AllowOnly({"db", "key", "release-public-key", "valid-hours"});
  // The message is built before the check; with no words it would end in "takes no ", but it is
  // raised only when a word is present.
  line.ExpectWords(0, "timestamp takes no " + (line.words.empty() ? "" : line.words.front()));
  const std::string keyFile = Required(line, "timestamp", "key", "TIMESTAMP_KEY");
  const VerifyingKey releasePublic(Required(line, "timestamp", "release-public-key", "RELEASE_KEY.pub"));
  const std::int64_t validSeconds = ValidSeconds(line);
  const SigningKey key = TimestampKey(keyFile);
  const auto store = OpenCommandDatabase(line);
  PrintTimestamp(TimestampRelease(*store, releasePublic, {key, validSeconds}, std::time(nullptr)));
  return 0;
}

int RollbackCommand(const CommandLine& line) {
  line.AllowOnly({"db", "key", "release-public-key", "valid-hours", "to"});
  line.ExpectWords(0, "rollback takes no " + (line.words.empty() ? "" : line.words.front()));
  const std::string keyFile = Required(line, "rollback", "key", "TIMESTAMP_KEY");
  const std::string serial = line.Option("to");
  // Any --to that ParseDecimal rejects, or that parses to 0, raises the same usage error, before
  // any key file is read.
  const auto earlier = release::ParseDecimal(serial);
  if (!earlier || *earlier == 0) throw std::invalid_argument("--to must be a serial, not \"" + serial + "\"");
  const VerifyingKey releasePublic(Required(line, "rollback", "release-public-key", "RELEASE_KEY.pub"));
  const std::int64_t validSeconds = ValidSeconds(line);
  const SigningKey key = TimestampKey(keyFile);
  const auto store = OpenCommandDatabase(line);
  // RollbackRelease gets the timestamp key with its lifetime and returns the release that is
  // current afterwards, whose serial is then printed.
  const CurrentRelease current =
      RollbackRelease(*store, *earlier, releasePublic, {key, validSeconds}, std::time(nullptr));
  std::printf("the current release is serial %llu (%s) again\n", static_cast<unsigned long long>(current.record.serial),
              current.record.version.c_str());
  PrintTimestamp(current);
  return 0;
}

int ReleasesCommand(const CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(0, "releases takes no " + (line.words.empty() ? "" : line.words.front()));
  const auto store = OpenCommandDatabase(line);
  // The header names the columns in the order each row prints them, separated by tabs.
  std::printf("serial\tversion\tsize\tsha256\turl\tpublished\tsigned\n");
  for (const ReleaseRecord& r : ReleaseHistory(*store)) {
    std::printf("%llu\t%s\t%lld\t%s\t%s\t%s\t%s\n", static_cast<unsigned long long>(r.serial), r.version.c_str(),
                static_cast<long long>(r.size), r.sha256.c_str(), r.url.c_str(), r.published.c_str(),
                r.signature.empty() ? "no" : "yes");
  }
  return 0;
}

int KeygenCommand(const CommandLine& line) {
  line.AllowOnly({"role", "passphrase-fd", "passphrase-file"});
  line.ExpectWords(1, "keygen needs KEYFILE");
  const std::string& file = line.words[0];
  // Without --role a release key is written.
  const std::string role = line.Option("role", "release");
  if (role == "timestamp") {
    GenerateKey(file, KeyRole::kTimestamp);
    std::printf(
        "wrote the timestamp key %s (mode 600: give it to the service's user alone) and its public key %s.pub\n",
        file.c_str(), file.c_str());
  } else if (role == "release") {
    // Only the release branch asks for a new passphrase; the timestamp branch never calls
    // NewPassphrase.
    GenerateKey(file, KeyRole::kRelease, NewPassphrase(line));
    std::printf("wrote the release key %s, encrypted (keep it offline), and its public key %s.pub\n", file.c_str(),
                file.c_str());
  } else {
    // An unknown role reaches here before GenerateKey runs, so nothing is written and the caller
    // prints the usage.
    throw std::invalid_argument("--role must be release or timestamp, not \"" + role + "\"");
  }
  return 0;
}

}  // namespace qor::server
