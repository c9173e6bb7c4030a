#pragma once

#include <string>

#include "installer/win/QorWindows.h"

namespace qor::win {

// First thing at start-up: DLLs loaded implicitly or by name come from
// System32 only, so a DLL planted beside an installer run from a Downloads
// folder is never loaded.
void SecureDllLoading();

// Loads a system DLL from System32 and nowhere else (the full path where the
// loader lacks LOAD_LIBRARY_SEARCH_SYSTEM32, as on a Windows 7 without
// KB2533623). The module stays loaded for the life of the process. Throws
// Error with the loader's code when the DLL cannot be loaded.
HMODULE LoadSystemLibrary(const std::wstring& name);

// The DLLs the installer imports late (cmake/DelayImport.cmake), loaded from
// System32 before anything calls them. When one is missing, a box names it
// and the process ends: nothing would work without it. The delay-load hooks
// of this file send every later resolution through LoadSystemLibrary too.
void LoadDelayImportedLibraries();

}  // namespace qor::win
