// qor-settings: the settings server the installer asks at start, and the
// operator's commands on its option table. Every command, its arguments and
// its help are in commands/CommandTable.cpp; this only picks the one named
// and turns what it raises into a message and an exit status: 2 for a usage
// error, 1 for a failure.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/commands/CommandTable.h"
#include "server/config/CommandLine.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(qor::server::Help().c_str(), stdout);
    return 0;
  }
  const qor::server::Command* command = args.empty() ? nullptr : qor::server::FindCommand(args[0]);
  if (!command) {
    std::fputs(qor::server::Usage().c_str(), stderr);
    return 2;
  }
  try {
    return command->run(qor::server::ParseCommandLine({args.begin() + 1, args.end()}));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "qor-settings: %s\n%s", e.what(), qor::server::Usage().c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qor-settings: %s\n", e.what());
    return 1;
  }
}
