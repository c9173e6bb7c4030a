#pragma once

#include <httplib.h>

#include "server/OptionStore.h"
#include "server/ServerConfig.h"

namespace qor::server {

// The lookup provider on an HTTP server: POST <context>TSvrMethodCommon/dspCommandSQL
// with Basic credentials and a JSON command text; answers JSON rows.
// Only the installer's lookup statement is recognised; its key is bound as a
// parameter. Any other text is refused with 400 and never executed.
void InstallSettingsService(httplib::Server& server, const ServerConfig& config, OptionStore& store);

}  // namespace qor::server
