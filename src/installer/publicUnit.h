#pragma once

#include <string>

// Shared routines of the installer: the administrator test, and (with the
// install procedure) the uninstall entry, the WOW64 test and COM registration.

// True when the Administrators group is present and enabled in the token of
// the calling thread (or of the process when the thread has none).
bool GetProcessIsAdmin();
