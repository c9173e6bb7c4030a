#pragma once

#include <string>
#include <string_view>

#include "server/config/CommandLine.h"

namespace qor::server {

// One command of qor-settings: its name, what the usage and --help say of
// it, and its handler. A handler gets the arguments after the name, returns
// the exit status, and raises std::invalid_argument for bad arguments (the
// caller then prints the usage).
struct Command {
  std::string_view name;
  // The arguments after the name, for the usage text; a line break goes
  // on under the first argument.
  std::string_view synopsis;
  // What --help says of it.
  std::string_view help;
  int (*run)(const CommandLine&);
};

// The command called `name`, or nullptr when there is none.
const Command* FindCommand(std::string_view name);
// One line per command (continued under its first argument), then the notes
// on arguments that several commands share.
std::string Usage();
// The usage, then every command's help.
std::string Help();

}  // namespace qor::server
