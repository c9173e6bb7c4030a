#pragma once

#include "server/config/CommandLine.h"

namespace qor::server {

// The operator's commands on single options, given their arguments (after
// the command's name). Bad arguments raise std::invalid_argument.

// qor-settings set KEY VALUE [--db DB]
int SetCommand(const CommandLine& line);
// qor-settings get KEY [--db DB]: the first value on stdout; exit status 1
// when the key has none.
int GetCommand(const CommandLine& line);

}  // namespace qor::server
