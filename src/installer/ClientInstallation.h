#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "installer/win/Error.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {

// The package lacks what an installation needs (the client folder, the
// client's program): refused before anything in the installation folder
// changes.
class PackageRefused : public win::Error {
  using Error::Error;
};

// Where one installation works.
struct InstallationFolders {
  std::wstring package;        // the downloaded package file
  std::wstring extractFolder;  // where the package is extracted, with its trailing "\"
  std::wstring temporaryRoot;  // holds both of the above; deleted once the client is in place
  std::wstring setupDir;       // the installation folder, "…\UxQor"
};

// What the procedure needs from whoever shows it; every member is set.
struct InstallationHost {
  std::function<void(const std::wstring& line)> log;  // one line of the install log
  std::function<void()> pump;                         // lets the window's waiting messages run
  std::function<void(std::uint32_t milliseconds)> wait;
  // Deletes the temporary root with everything in it, the package included,
  // through whatever hold its owner keeps on it, and ends that hold. Once
  // the hold is over another program may put a folder or link of its own at
  // that path: the procedure looks nothing up there again.
  std::function<void()> deleteTemporaryRoot;
  // Part of the commit of the new client, once it stands in place
  // (ClientReplacement::Commit's sealing): throws to undo the commit.
  std::function<void()> sealCommit;
  // The files, shortcuts and uninstall entry are in place; only the client
  // library's registration is left.
  std::function<void()> filesInstalled;
  // Everything is done but the last log line.
  std::function<void()> finished;
};

// The install procedure: the downloaded package becomes the installed client.
// It extracts the package, replaces the client, the updater and the
// uninstaller in the installation folder as one step (ClientReplacement),
// deletes the temporary data and the package, makes the shortcuts and the
// uninstall entry and registers the client's library, logging each stage.
// It runs on the thread that shows it, which it lets breathe through the
// host's pump and wait between its steps.
class ClientInstallation {
 public:
  using Log = std::function<void(const std::wstring& line)>;

  // What start-up does before anything reaches for the network: a
  // replacement of the client below setupDir that a crash or a power cut cut
  // short is finished or undone (ClientReplacement::ClearLeftovers), so the
  // last whole client is in place even when no installation can follow; log
  // says which. A failure is logged, never thrown: the start goes on.
  static void RecoverInterrupted(const std::wstring& setupDir, const Log& log) noexcept;

  // heldPackage: the package, held since its checks so that what was checked
  // is what gets extracted; empty to have it opened and held here.
  // urlInfoAbout: the product's web address for the uninstall entry.
  ClientInstallation(InstallationFolders folders, std::wstring urlInfoAbout, win::unique_hfile heldPackage,
                     InstallationHost host);

  // Every step in order. The first failure stops it and is thrown (an Error
  // naming the step and the cause); what was installed before stays whole.
  void Run();

 private:
  void Extract();
  void ReplaceClient();
  void DeleteTemporaryData();
  void CreateShortcutsAndEntry();
  void RegisterLibrary();

  std::wstring Installed(const std::wstring& name) const { return folders_.setupDir + L"\\" + name; }
  std::wstring Extracted(const std::wstring& name) const { return folders_.extractFolder + name; }

  InstallationFolders folders_;
  std::wstring urlInfoAbout_;
  win::unique_hfile package_;
  InstallationHost host_;
};

}  // namespace qor::installer
