#pragma once

#include <functional>
#include <string>

namespace qor::installer {

// Starts the installed client below the folder text (ClientExePath) the way
// "马上体验" does: through the desktop's shell, so that the merchant's
// everyday client runs with his ordinary rights, never from this process,
// where it would run as administrator with every library it loads from the
// installation. A missing client starts nothing and counts as done (the
// desktop's shell would show a message of its own). False when the shell
// could not start it: the failure is logged with its code.
bool StartInstalledClient(const std::wstring& folderText, const std::function<void(const std::wstring&)>& log);

}  // namespace qor::installer
