#pragma once

#include <string_view>

namespace qor::server {

// Tells the service manager that started us our state ("READY=1",
// "RELOADING=1", "STOPPING=1") as one datagram to the unix socket named by
// NOTIFY_SOCKET ("@name" for the abstract namespace). Without that variable
// it does nothing; a failure to send is logged, never fatal.
void NotifyServiceManager(std::string_view state);

}  // namespace qor::server
