/*
 * Runs set and get: each accepts only --db, checks its word count, then opens the store and does
 * one Set or Lookup on it.
 */
#include "server/commands/OptionCommands.h"

#include <cstdio>
#include <iostream>

#include "server/commands/CommandDatabase.h"

namespace qor::server {

int SetCommand(const CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(2, "set needs KEY VALUE");
  OpenCommandDatabase(line)->Set({{line.words[0], line.words[1]}});
  return 0;
}

int GetCommand(const CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(1, "get needs KEY");
  // Lookup can give several values for one key; only the first is printed.
  const auto values = OpenCommandDatabase(line)->Lookup(line.words[0]);
  if (values.empty()) {
    std::fprintf(stderr, "qor-settings: no row for %s\n", line.words[0].c_str());
    return 1;
  }
  std::cout << values.front() << "\n";
  return 0;
}

}  // namespace qor::server
