#pragma once

#include <functional>
#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {

// The folder for programs that the system names for this build (32-bit
// Program Files for the i686 installer, even on a 64-bit Windows; the
// x86-64 build's own otherwise), never the environment's ProgramFiles, which
// whoever starts the installer chooses. Empty when the system names none.
std::wstring DefaultProgramsFolder();

// The installation folder (its "UxQor") as a run holds it. The handle never
// shares delete: while it is open nobody can rename or delete the folder or
// any folder above it, so its path keeps naming it; and the installer itself
// never renames it either. On NTFS a folder cannot be renamed while anything
// below it is open (a running client's current directory is), so a folder
// that the installation is to go on using stays in place under its name from
// the first to the last moment of a run.
struct InstallFolder {
  win::unique_hfile above;  // the folder that holds it, checked and held
  win::unique_hfile handle;
  std::wstring path;     // its full path, as checked
  bool created = false;  // made by this run
  // Owned by administrators and carrying the protected DACL the installer
  // writes (IsInstallFolderDescriptor), not a link: nobody else can have
  // changed what it holds.
  bool ours = false;
};

// Checks the way to the installation folder (full path of its "UxQor") and
// holds it, changing nothing that is already there. Refused, before
// anything else, when the folder above it or any folder further up lets
// others than administrators rename it or delete or rename what it contains
// (UnsafeFolderReason), when its volume keeps no access rights (FAT) or
// belongs to another machine, when any folder on the way or the folder
// itself is a link or junction, or when a file stands in its place. A
// missing folder is created with owner Administrators and the installer's
// protected DACL in one step (created, ours). An existing one is held as it
// is and says whether it is ours; one that is not is made ours by
// AdoptInstallFolder once the client is closed. Throws Error with the reason
// and the Windows code.
InstallFolder HoldInstallFolder(const std::wstring& installFolder);

// The existing installation folder held as HoldInstallFolder holds it, for
// work that may only happen in a folder nobody else can have changed
// (finishing a replacement that a crash cut short): throws Error with the
// reason when it is missing, not ours, or anything on the way is refused.
InstallFolder HoldOwnInstallFolder(const std::wstring& installFolder);

// Told each entry that stays out of the installation folder: where it was,
// where it went, and who owns it.
using KeptOutReport = std::function<void(const std::wstring& line)>;

// Makes the held folder the installer's own where it stands, for a folder
// that is not yet (an older installation with inherited rights, a folder
// someone else made): owner Administrators and the protected DACL first, so
// that nobody else can add anything from then on; then every entry below it
// that neither administrators nor SYSTEM own (whoever owns it can change
// it) moves out into a folder of its own beside the installation folder,
// "UxQor.QorInt-kept" (numbered when taken), under the same relative path,
// each one reported. A link below is judged by its own owner and never
// followed. Runs only once the client is closed: every move is a rename
// below the installation folder, which NTFS refuses while something below
// the moved entry is open. Throws Error naming what failed.
void AdoptInstallFolder(InstallFolder& folder, const KeptOutReport& report);

// Deletes the held folder if nothing was put in it, as when the installation
// failed before staging into a folder it had created; a folder with contents
// stays. The folder goes when the handle is closed.
void DeleteFolderIfEmpty(HANDLE folder);

}  // namespace qor::installer
