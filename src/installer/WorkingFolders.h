#pragma once

#include <functional>
#include <string>

#include "installer/win/QorWindows.h"

// The working folders inside the executable's held folder (the download folder
// "tempUpdate\" and the extraction folder "tempUpdate\1\" inside it). The
// executable may lie in a folder that an unelevated program writes: whatever
// stands at "tempUpdate" (a folder of someone else's, a file, a link or
// junction) is removed as itself, never followed, and a new folder of the
// installer's own (owner Administrators, only Administrators and SYSTEM
// allowed) takes its place before anything is created below it. The folder
// is then held: nobody can rename it away and put something else there until
// DeleteWorkingFolders. Both are reached through the handle of the folder
// they stand in, never by its path.

// Makes the working folders inside the open folder exeFolder and holds the
// top one; an earlier hold ends first. Throws Error with the failing step and
// its Windows code.
void MakeWorkingFolders(HANDLE exeFolder);

// True while the working folders are held.
bool WorkingFoldersHeld();

// Deletes the working folder and everything in it, the downloaded package
// included, through the hold, and ends the hold: nothing there is looked up
// by path once the hold is over. Without a hold, the one inside exeFolder is
// deleted without following links. Answers ERROR_SUCCESS when nothing is
// left, else the first failure's code.
unsigned long DeleteWorkingFolders(HANDLE exeFolder);

// Ends the hold, deleting nothing (the end of the run).
void ReleaseWorkingFolders();

// Called right after DeleteWorkingFolders has ended the hold, where another
// program could put something of its own at the folder's path; nullptr
// restores nothing to call.
void SetAfterWorkingFoldersReleasedForTesting(std::function<void()> hook);
