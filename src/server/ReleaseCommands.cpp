/*
 * Implements the resign, rollback and releases commands of the server's command line. Each rejects
 * unknown options and extra words, opens the option store (qor-settings.db unless --db names
 * another), and calls the release functions. Resign and rollback also need --key and a validity
 * from --valid-days. Results are printed to stdout, and bad arguments raise std::invalid_argument.
 */
#include "server/ReleaseCommands.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/ReleaseTerms.h"
#include "server/OptionStore.h"

namespace qor::server {
namespace {

constexpr char kDefaultDb[] = "qor-settings.db";

// The key file of a command that signs; --key is required.
std::string RequiredKey(const CommandLine& line, const char* command) {
  const std::string keyFile = line.Option("key");
  if (keyFile.empty()) throw std::invalid_argument(std::string(command) + " needs --key KEYFILE");
  return keyFile;
}

}  // namespace

void PrintPublished(const std::string& package, const SignedRelease& release) {
  const ReleaseRecord& r = release.record;
  // The casts match %llu and %lld whatever integer types the record fields have.
  std::printf("published %s as %s, serial %llu, SHA-256 %s, %lld bytes, valid until %s\n", package.c_str(),
              r.version.c_str(), static_cast<unsigned long long>(r.serial), r.sha256.c_str(),
              static_cast<long long>(r.size), r.expires.c_str());
}

int ResignCommand(const CommandLine& line) {
  line.AllowOnly({"db", "key", "valid-days"});
  // When words were given, the first one is named in the error message.
  line.ExpectWords(0, "resign takes no " + (line.words.empty() ? "" : line.words.front()));
  const std::string keyFile = RequiredKey(line, "resign");
  const int days = ParseValidDays(line.Option("valid-days", kDefaultValidDays));
  const auto store = OpenOptionStore(line.Option("db", kDefaultDb));
  const SignedRelease release = ResignRelease(*store, keyFile, days, std::time(nullptr));
  std::printf("signed serial %llu (%s) again, valid until %s\n", static_cast<unsigned long long>(release.record.serial),
              release.record.version.c_str(), release.record.expires.c_str());
  return 0;
}

int RollbackCommand(const CommandLine& line) {
  line.AllowOnly({"db", "key", "valid-days", "to"});
  line.ExpectWords(0, "rollback takes no " + (line.words.empty() ? "" : line.words.front()));
  const std::string keyFile = RequiredKey(line, "rollback");
  const std::string serial = line.Option("to");
  // Both a text that does not parse and a serial of 0 are rejected: "abc" and "0" each throw.
  const auto earlier = release::ParseDecimal(serial);
  if (!earlier || *earlier == 0) throw std::invalid_argument("--to must be a serial, not \"" + serial + "\"");
  const int days = ParseValidDays(line.Option("valid-days", kDefaultValidDays));
  const auto store = OpenOptionStore(line.Option("db", kDefaultDb));
  // The current time is passed in explicitly, the same way as in ResignCommand.
  const SignedRelease release = RollbackRelease(*store, *earlier, keyFile, days, std::time(nullptr));
  PrintPublished("the package of serial " + serial, release);
  return 0;
}

int ReleasesCommand(const CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(0, "releases takes no " + (line.words.empty() ? "" : line.words.front()));
  const auto store = OpenOptionStore(line.Option("db", kDefaultDb));
  // One tab-separated header row, then one row per release with the fields in the same order.
  std::printf("serial\tversion\tsize\tsha256\turl\tpublished\texpires\n");
  for (const ReleaseRecord& r : ReleaseHistory(*store)) {
    std::printf("%llu\t%s\t%lld\t%s\t%s\t%s\t%s\n", static_cast<unsigned long long>(r.serial), r.version.c_str(),
                static_cast<long long>(r.size), r.sha256.c_str(), r.url.c_str(), r.published.c_str(),
                r.expires.c_str());
  }
  return 0;
}

}  // namespace qor::server
