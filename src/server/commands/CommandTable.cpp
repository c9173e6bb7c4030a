/*
 * Holds the table of qor-settings commands and builds the texts printed from it. Usage gives each
 * command's synopsis a "usage:" lead, Help adds every command's help indented under its name, and
 * FindCommand maps a name to its entry so the caller can run its handler. The order of kCommands
 * is the order of both texts, and adding an entry there is what makes a command both runnable and
 * documented.
 */
#include "server/commands/CommandTable.h"

#include "server/commands/OptionCommands.h"
#include "server/commands/ReleaseCommands.h"
#include "server/commands/ServeCommand.h"
#include "server/config/ServerConfig.h"

namespace qor::server {
namespace {

// Every command of qor-settings, in the order the usage lists them.
constexpr Command kCommands[] = {
    {"serve",
     "[--listen HOST:PORT] [--db DB] [--config FILE] [--user NAME] [--context PATH]\n"
     "[--threads N] [--connections N] [--connections-per-address N]\n"
     "[--trusted-proxies CIDR,CIDR] [--metrics-listen HOST:PORT] [--log-format text|json]\n"
     "[--readable KEY,KEY] [--cache-max-age SECONDS]",
     "Answers the installer's lookups over HTTP. Every --NAME VALUE (a - in NAME stands for _) may also be a\n"
     "\"NAME = VALUE\" line of the config file (the command line wins): listen (default 127.0.0.1:8089;\n"
     "port 0: any free one, printed as the first line of the output), db, db_password, context (datasnap/),\n"
     "user (system), password, threads (2), connections (1024 open at once), connections_per_address (64\n"
     "open at once from one client address), trusted_proxies (load balancers whose X-Forwarded-For names\n"
     "the client; none), metrics_listen (HOST:PORT of GET /metrics; off), log_format (text or json),\n"
     "readable (keys beyond the installer's that lookups read), cache_max_age (1: seconds a looked-up value\n"
     "is answered from memory at most, when a change cannot be seen; 0: no cache). The config file must have\n"
     "no group or other permission bits and be owned by root or the server's user. SIGTERM and SIGINT refuse new "
     "connections and give\n"
     "requests in progress 5 s. SIGHUP reads the config again: user, password, readable and log_format\n"
     "apply at once, the others at a restart. Under systemd (Type=notify) it reports READY=1 once it serves.",
     ServeCommand},
    {"set", "KEY VALUE [--db DB]", "Replaces every row of KEY with one row holding VALUE.", SetCommand},
    {"get", "KEY [--db DB]", "Prints the first value of KEY; exit code 1 when it has none.", GetCommand},
    {"publish",
     "PACKAGE.zip --url URL --version V [--must N] [--key RELEASE_KEY [PASSPHRASE]]\n"
     "[--timestamp-key TIMESTAMP_KEY [--valid-hours N]] [--db DB]",
     "Checks the package's layout, computes its SHA-256 and size and stores the release under the next serial\n"
     "(one more than the history's highest; printed) in one transaction: PsVersion, PsVersionNewURL,\n"
     "PsVersionMust, PsVersionSHA256, PsVersionSize, PsVersionSerial, PsVersionSignature (the offline release\n"
     "key's signature of them), a history row, and PsVersionExpires and PsVersionTimestamp, countersigned with\n"
     "--timestamp-key for --valid-hours (25) or else emptied until `timestamp` runs. Refuses a database whose\n"
     "PsVersionSerial is not a serial of its history.",
     PublishCommand},
    {"timestamp", "--key TIMESTAMP_KEY --release-public-key RELEASE_KEY.pub [--valid-hours N] [--db DB]",
     "Countersigns the current release with the online timestamp key for --valid-hours (25, at most 168):\n"
     "PsVersionExpires and PsVersionTimestamp. Refuses, changing nothing, unless PsVersionSignature is the\n"
     "release key's signature of the options stored. Run it hourly (the Debian package's timer does).",
     TimestampCommand},
    {"rollback", "--to SERIAL --key TIMESTAMP_KEY --release-public-key RELEASE_KEY.pub [--valid-hours N] [--db DB]",
     "Points the options back to the release of an earlier serial, its signature verified again, and\n"
     "countersigns it. Machines that installed a later serial keep refusing it: to bring them back, publish\n"
     "the old package again with the release key.",
     RollbackCommand},
    {"releases", "[--db DB]",
     "Lists the published releases: serial, version, size, SHA-256, address, published (UTC), signed.",
     ReleasesCommand},
    {"keygen", "KEYFILE [--role release|timestamp] [PASSPHRASE]",
     "Writes a new key to KEYFILE (mode 0600) and its public half to KEYFILE.pub; never overwrites either.\n"
     "A release key (the default) is encrypted under a passphrase; a timestamp key is written in clear.",
     KeygenCommand},
};

// The notes after the usage lines, on what several commands take.
std::string Notes() {
  // Built at run time as a std::string because it splices kDefaultDatabase into the text; it
  // covers arguments shared by several commands, so it is printed once after all usage lines
  // rather than in any one command's help.
  return "DB is a SQLite file (default " + std::string(kDefaultDatabase) +
         ") or postgresql://USER@HOST:PORT/DBNAME.\n"
         "PASSPHRASE, of the release key: --passphrase-fd N (a line read from descriptor N) or\n"
         "--passphrase-file FILE (its first line; mode 600), else asked on the terminal; never an argument.\n"
         "The password comes from the config file (password = ...) or QOR_SETTINGS_PASSWORD;\n"
         "PostgreSQL's from the config file (db_password = ...), PGPASSWORD or ~/.pgpass.\n";
}

}  // namespace

std::string Usage() {
  // usage.empty() is true only for the first command, so only that line starts with "usage: ";
  // every later one gets seven spaces of the same width, which lines the command names up.
  std::string usage;
  for (const Command& command : kCommands) {
    // For serve the lead is "usage: qor-settings serve ", 26 characters; for set it is seven
    // spaces and "qor-settings set ", 24.
    const std::string lead =
        std::string(usage.empty() ? "usage: " : "       ") + "qor-settings " + std::string(command.name) + " ";
    usage += lead;
    for (const char c : command.synopsis) {
      usage += c;
      // After each line break of the synopsis, pads with the lead's width so the continuation
      // starts under the first argument: 26 spaces for serve's second and third lines.
      if (c == '\n') usage += std::string(lead.size(), ' ');
    }
    // Synopses carry no trailing line break, so this ends each command's entry.
    usage += '\n';
  }
  // --help has no entry in kCommands, so its line is appended after the table's lines.
  usage += "       qor-settings --help\n";
  return usage + Notes();
}

std::string Help() {
  // Starts from the whole usage, notes included, so --help shows everything the usage shows.
  std::string help = Usage();
  for (const Command& command : kCommands) {
    help += "\n" + std::string(command.name) + ":\n  ";
    // Each line break of the help gains two spaces after it, so every line of the text stays
    // indented under the "name:" heading.
    for (const char c : command.help) help += c == '\n' ? std::string("\n  ") : std::string(1, c);
    help += '\n';
  }
  return help;
}

// Linear search over the eight entries; the comparison is exact and case-sensitive, so "Serve"
// gives nullptr.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  // Entries are static, so a returned pointer stays valid for the whole program; the caller must
  // check for nullptr before calling run.
  return nullptr;
}

}  // namespace qor::server
