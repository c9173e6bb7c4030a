#pragma once

#include <string>

#include "installer/win/QorWindows.h"

// Where a run of the installer works: the folder it was started from and the
// working folders inside it.

// Set by InitializeRunFolders before start-up.
extern std::wstring FDownToDir;   // WorkFolder() + "tempUpdate\"
extern std::wstring FUnZipToDir;  // WorkFolder() + "tempUpdate\1\"

// The full path of the running executable, and its folder with the trailing
// "\": the final path of the folder the program was started from, held from
// the first call until the process ends. The first call throws Error when
// that folder cannot be held or lies on another machine.
const std::wstring& ExePath();
const std::wstring& ExeFolder();
// The held folder of ExeFolder.
HANDLE ExeFolderHandle();

// The folder the working folders are made in, with the trailing "\", and
// its handle, held like ExeFolder's: ExeFolder itself, or, where that
// folder's volume keeps no access rights (FAT, exFAT), "<Windows>\Temp\QorInt",
// a folder of the administrators' own. The install log stays beside the
// program either way. The first call throws Error when it cannot be held.
const std::wstring& WorkFolder();
HANDLE WorkFolderHandle();

// Start-up: the executable's folder held, the working folders made inside it
// (whatever the current directory). Throws Error when the folder
// cannot be held or lies on another machine.
void InitializeRunFolders();
void FinalizeRunFolders();
