#pragma once

#include <functional>
#include <string>

#include "installer/win/QorWindows.h"

namespace qor::win {

// Opens the file (a program: starts it) through the shell of the desktop:
// the shell's own ShellExecute, reached from the desktop window's view, runs
// in the desktop's process (explorer), so the program gets the rights of the
// user who owns the desktop, not the elevated caller's. COM must be
// initialised on the calling thread. S_OK when the shell took the request,
// else the HRESULT of the step that failed (no desktop shell running, say).
HRESULT OpenThroughDesktopShell(const std::wstring& file);

// Replaces the desktop's shell for OpenThroughDesktopShell, so that a test
// can take the road where it fails; an empty function restores the shell.
void SetDesktopShellForTesting(std::function<HRESULT(const std::wstring& file)> open);

}  // namespace qor::win
