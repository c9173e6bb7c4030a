#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/HeldFileRetry.h"
#include "installer/win/AdministratorsMutex.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {

// Copies the folder from, with everything below it, to the folder to, which
// must not exist yet: nothing already there can be merged or renamed into
// the copy. Every folder and file is checked, and every file is on the disk
// (flushed) before the next one is copied; a held file is waited for
// (RetryWhileHeld). created, when given, is told each folder and file made.
// Throws Error naming the file that failed.
void CopyTree(const std::wstring& from, const std::wstring& to, const HeldFileReport& held,
              const std::function<void()>& created = {});

// Replaces named items (files or folders) of the installation folder as one
// step that either happens whole or not at all, also across a crash or a
// power cut. The new items are first copied beside the old ones under a
// staging name ("*.QorInt-new"), inside the same folder, and flushed to the disk,
// so that putting them in place is a rename on one volume. Commit then
// writes a marker file, moves every old item aside as the backup
// ("*.QorInt-old"),
// renames the new ones into place and removes the marker; each of these
// renames is written through to the disk before the next one. When one of
// them fails, the moves made so far are undone and the failure is thrown.
// Until Commit has succeeded the object undoes everything when it goes:
// staged copies are deleted, old items moved back.
class ClientReplacement {
 public:
  using DeleteTree = std::function<void(const std::wstring& folder)>;
  using Log = std::function<void(const std::wstring& line)>;

  // items: the names below setupDir that the installation owns, whether or
  // not the new package brings each of them. One replacement at a time on
  // the machine: while another one is under way, throws Error
  // (ERROR_BUSY). Made and destroyed on the same thread.
  ClientReplacement(std::wstring setupDir, std::vector<std::wstring> items, DeleteTree deleteTree, Log log);
  ~ClientReplacement();
  ClientReplacement(const ClientReplacement&) = delete;
  ClientReplacement& operator=(const ClientReplacement&) = delete;

  // Brings back the last whole set of items that a run cut short (a crash, a
  // power cut, a failure whose undo could not finish) left, and deletes the
  // rest of what it left. With the marker, its commit did not finish: every
  // backup goes back into place, a new item standing there first steps
  // aside. Without it, what stands in place is whole (the old items, or the
  // new ones once a commit finished); only a backup whose item is missing
  // goes back (it is the only copy). Backups and staged copies are then
  // deleted. Every move back is final: nothing this object does later undoes
  // it. When it did anything it logs one line saying which client is kept.
  // Throws Error naming a leftover that cannot be moved or deleted.
  void ClearLeftovers();
  // Whether a run cut short left anything below setupDir for ClearLeftovers
  // (a marker, a backup or a staged copy of one of items): looked at by name
  // only, nothing opened or changed.
  static bool LeftoversIn(const std::wstring& setupDir, const std::vector<std::wstring>& items);
  // Copies the file or folder source in as the new item name.
  void Stage(const std::wstring& source, const std::wstring& name);
  // The old items aside, the staged ones in place; throws after undoing.
  // sealing, when given, runs once every new item is in place and before
  // the marker goes: what must hold whenever the new items stand (the
  // machine's record of the release they came from) is done there, and its
  // failure (it throws) undoes the commit like any other. A crash before the
  // marker is gone brings the old items back at the next start, so no
  // finished commit is ever without it.
  void Commit(const std::function<void()>& sealing = {});
  // Deletes the backup once the new items are in place. What cannot be
  // deleted (a file still in use) stays until the next installation.
  void DeleteBackup();

 private:
  struct Move {
    std::wstring from;
    std::wstring to;
  };

  std::wstring Path(const std::wstring& name) const { return setupDir_ + L"\\" + name; }
  std::wstring Staged(const std::wstring& name) const;
  std::wstring Backup(const std::wstring& name) const;
  std::wstring Marker() const;
  void Remove(const std::wstring& path) const;
  // Removes what an earlier run left; true when there was something.
  bool RemoveLeftover(const std::wstring& path) const;
  void MoveDurably(const std::wstring& from, const std::wstring& to) const;
  void MoveItem(const std::wstring& from, const std::wstring& to);
  void WriteMarker();
  void Undo() noexcept;
  void ReportHeld(const std::wstring& path) const;
  void Step();

  std::wstring setupDir_;
  win::AdministratorsMutex lock_;
  std::vector<std::wstring> items_;
  DeleteTree deleteTree_;
  Log log_;
  std::vector<std::wstring> staged_;
  std::vector<Move> moves_;
  bool markerWritten_ = false;
  bool committed_ = false;
  int steps_ = 0;
};

// Called between two changes a replacement makes to the installation
// folder, with its number counted from 1 for each replacement: after each
// folder and file staged, after the marker is written, after each move, and
// before each backup is deleted (the marker is gone by then). Tests end the
// process there, as a crash would; an empty function restores doing nothing.
void SetReplacementStepHookForTesting(std::function<void(int step)> hook);

}  // namespace qor::installer
