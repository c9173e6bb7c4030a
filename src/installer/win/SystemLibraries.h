#pragma once

#include <string>

#include "installer/win/QorWindows.h"

namespace qor::win {

// First thing at start-up: DLLs loaded implicitly or by name come from
// System32 only, so a DLL planted beside an installer run from a Downloads
// folder is never loaded. A Windows that cannot restrict the search (a
// Windows 7 without KB2533623, which lacks SetDefaultDllDirectories) would
// still look in the executable's folder first: a box says so and the process
// ends. The current directory then becomes the system folder
// (LeaveCurrentDirectory).
void SecureDllLoading();

// Makes System32 the current directory, so that nothing looked up by a bare
// name finds a file in the folder the installer was started from. A box and
// the end of the process when it cannot.
void LeaveCurrentDirectory();

// Loads a system DLL from System32 and nowhere else. The module stays loaded
// for the life of the process. Throws Error with the loader's code when the
// DLL cannot be loaded.
HMODULE LoadSystemLibrary(const std::wstring& name);

// Loads the library at a full path, its own dependencies from its folder and
// System32 only: never the current folder or PATH. A relative path is
// refused with ERROR_BAD_PATHNAME. Null on failure, with GetLastError set.
HMODULE LoadLibraryByFullPath(const std::wstring& path);

// GetProcAddress's FARPROC, cast to the entry's real type; null when the
// module lacks the entry.
template <typename Fn>
Fn EntryOf(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// An entry of a system DLL (LoadSystemLibrary), typed. Throws Error with
// ERROR_PROC_NOT_FOUND, naming the DLL and the entry, when it has none.
[[noreturn]] void ThrowMissingEntry(const std::wstring& library, const char* name);
template <typename Fn>
Fn SystemEntry(const std::wstring& library, const char* name) {
  const auto entry = EntryOf<Fn>(LoadSystemLibrary(library), name);
  if (!entry) ThrowMissingEntry(library, name);
  return entry;
}

// The DLLs the installer imports late (cmake/DelayImport.cmake), loaded from
// System32 before anything calls them. When one is missing, a box names it
// and the process ends: nothing would work without it. The delay-load hooks
// of this file send every later resolution through LoadSystemLibrary too.
void LoadDelayImportedLibraries();

// What SecureDllLoading does once it has looked for SetDefaultDllDirectories:
// given null (the entry is missing) it shows the box and ends the process.
// Separate so that a test program can take the missing road.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
void RestrictDllSearch(SetDefaultDllDirectoriesFn setDefaultDllDirectories);

}  // namespace qor::win
