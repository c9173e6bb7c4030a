#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/HeldFileRetry.h"

namespace qor::installer {

// Copies the folder from, with everything below it, to the folder to, which
// must not exist yet: nothing already there can be merged or renamed into
// the copy. Every folder and file is checked; a held file is waited for
// (RetryWhileHeld). Throws Error naming the file that failed.
void CopyTree(const std::wstring& from, const std::wstring& to, const HeldFileReport& held);

// Replaces named items (files or folders) of the installation folder as one
// step that either happens whole or not at all. The new items are first
// copied beside the old ones under a staging name, inside the same folder,
// so that putting them in place is a rename on one volume. Commit then moves
// every old item aside as the backup and renames the new ones into place;
// when one of these moves fails, the moves made so far are undone and the
// failure is thrown. Until Commit has succeeded the object undoes everything
// when it goes: staged copies are deleted, old items moved back.
class ClientReplacement {
 public:
  using DeleteTree = std::function<void(const std::wstring& folder)>;
  using Log = std::function<void(const std::wstring& line)>;

  // items: the names below setupDir that the installation owns, whether or
  // not the new package brings each of them.
  ClientReplacement(std::wstring setupDir, std::vector<std::wstring> items, DeleteTree deleteTree, Log log);
  ~ClientReplacement();
  ClientReplacement(const ClientReplacement&) = delete;
  ClientReplacement& operator=(const ClientReplacement&) = delete;

  // What an interrupted earlier run left: a backup whose item is missing is
  // moved back into place (it is the only copy), other backups and staged
  // copies are deleted.
  void ClearLeftovers();
  // Copies the file or folder source in as the new item name.
  void Stage(const std::wstring& source, const std::wstring& name);
  // The old items aside, the staged ones in place; throws after undoing.
  void Commit();
  // Deletes the backup once the new items are in place. What cannot be
  // deleted (a file still in use) stays until the next installation.
  void DeleteBackup();

 private:
  struct Move {
    std::wstring from;
    std::wstring to;
  };

  std::wstring Path(const std::wstring& name) const { return setupDir_ + L"\\" + name; }
  std::wstring Staged(const std::wstring& name) const { return Path(name) + L".new"; }
  std::wstring Backup(const std::wstring& name) const { return Path(name) + L".bak"; }
  void Remove(const std::wstring& path) const;
  void MoveItem(const std::wstring& from, const std::wstring& to);
  void Undo() noexcept;
  void ReportHeld(const std::wstring& path) const;

  std::wstring setupDir_;
  std::vector<std::wstring> items_;
  DeleteTree deleteTree_;
  Log log_;
  std::vector<std::wstring> staged_;
  std::vector<Move> moves_;
  bool committed_ = false;
};

}  // namespace qor::installer
