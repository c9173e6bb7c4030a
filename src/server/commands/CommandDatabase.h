#pragma once

#include <memory>

#include "server/config/CommandLine.h"
#include "server/store/OptionStore.h"

namespace qor::server {

// The option table an operator's command works on: --db DB, else
// kDefaultDatabase, as serve's.
std::unique_ptr<OptionStore> OpenCommandDatabase(const CommandLine& line);

}  // namespace qor::server
