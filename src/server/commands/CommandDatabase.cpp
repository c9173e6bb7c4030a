/*
 * Opens the option store an operator's command names with --db, else kDefaultDatabase.
 */
#include "server/commands/CommandDatabase.h"

#include "server/config/ServerConfig.h"

namespace qor::server {

std::unique_ptr<OptionStore> OpenCommandDatabase(const CommandLine& line) {
  return OpenOptionStore(line.Option("db", kDefaultDatabase));
}

}  // namespace qor::server
