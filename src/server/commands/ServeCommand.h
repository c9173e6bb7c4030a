#pragma once

#include "server/config/CommandLine.h"

namespace qor::server {

// qor-settings serve [options]: answers the installer's lookups until
// SIGTERM or SIGINT, reading its config again on SIGHUP (see CommandTable.cpp
// for the options). Bad arguments raise std::invalid_argument.
int ServeCommand(const CommandLine& line);

}  // namespace qor::server
