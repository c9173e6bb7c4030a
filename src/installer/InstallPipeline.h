#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "installer/InstallFolder.h"
#include "installer/win/MessageWindow.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

class TDownThread;
class TdmClient;

namespace qor::installer {

// What the installation asks of the front end that runs it: the wizard, or
// the unattended command line that shows nothing. Every call comes on the
// thread that made the pipeline.
class InstallHost {
 public:
  // One line of the install log.
  virtual void Log(const std::wstring& line) = 0;
  // The download's progress in percent, 0 to 100.
  virtual void DownloadProgress(int percent) = 0;
  // The client runs and must go before its files are replaced: true to close
  // it and go on; false ends the installation here, with nothing more logged
  // or touched.
  virtual bool ConfirmCloseRunningClient() = 0;
  // The failure road: logLine goes into the log, dialogText is what a
  // merchant reads, exitCode (qor::ExitCode) what an unattended run reports.
  // The host ends the run. A second failure can follow inside the first
  // one's dialog or wait: the first is the outcome.
  virtual void Fail(int exitCode, const std::wstring& logLine, const std::wstring& dialogText) = 0;
  // The checked package goes to the install procedure (before its first line).
  virtual void InstallationStarts() = 0;
  // The files, shortcuts and uninstall entry are in place; only the client
  // library's registration is left.
  virtual void FilesInstalled() = 0;
  // Everything is done but the last log line.
  virtual void InstallationFinished() = 0;
  // "安装完成。" is written: the client is installed and its release recorded.
  virtual void Installed() = 0;

 protected:
  ~InstallHost() = default;
};

// The installation, from the release check to the record of the installed
// release: the release the settings module read is checked, the installation
// folder and the working folders are made the administrators' own, the
// worker downloads the package, which is held, checked for its signed size
// and digest, a running client is closed, and the install procedure
// (ClientInstallation) makes it the installed client, recording the
// release's serial as part of its commit. The worker's notices come to a
// message-only window of the pipeline's own, so a front end needs no window.
// Lives on one thread with a message loop, the front end's.
class InstallPipeline {
 public:
  InstallPipeline(TdmClient& settings, InstallHost& host);
  // Stops a download in progress; an installation folder that it created
  // and that stayed empty goes again.
  ~InstallPipeline();
  InstallPipeline(const InstallPipeline&) = delete;
  InstallPipeline& operator=(const InstallPipeline&) = delete;

  // Starts the download for the folder text (what the merchant chose, or the
  // command line's /D=), once per run; a refused release or folder takes the
  // failure road before the worker exists.
  void DownloadTepSetupZip(const std::wstring& folderText);
  // The worker's notices (uDownThread.h), as its window receives them.
  void DoWM_DownEnded();
  void DoWM_DownError(int code);
  // One log line per try of a download that broke off: where the file
  // continues, or that it starts over.
  void DoWM_DownResumed(int tryNumber, bool startOver);

  // The install procedure on the package and the folder text; true when it
  // ran whole, false after the failure road.
  bool UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir);

  // Where the worker puts the package: FDownToDir + its name from the address.
  std::wstring PackageFile() const;
  static std::wstring GetUrlFileName(const std::wstring& url);
  // The size of the held package file; -1 without one.
  static std::int64_t GetOneFileSize(HANDLE aFile);

  // The waits between the steps (Delay: messages keep being dispatched);
  // tests count them instead. An empty one restores Delay.
  using Wait = std::function<void(std::uint32_t milliseconds)>;
  void SetWaitForTesting(Wait wait);

 private:
  void OnWorkerMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  // Holds the installation folder under the folder text, its way checked
  // (HoldInstallFolder); nothing in it changes. Throws win::Error.
  void HoldInstallFolder(const std::wstring& folderText);
  // Makes the held folder the administrators' own where it stands, when it
  // is not yet (AdoptInstallFolder), each entry kept out logged. Only once
  // the client is closed. Throws win::Error.
  void MakeInstallFolderOurs();
  void MakeWorkingFoldersOurs();
  // False when the client still runs and the installation stops here.
  bool CloseRunningClient();
  std::wstring DigestOfPackage();
  // The failure road's exit code for the exception being handled.
  static int InstallationFailureExitCode() noexcept;

  TdmClient& settings_;
  InstallHost& host_;
  Wait wait_;
  std::wstring folderText_;
  // Before the worker, which posts to it: the worker goes first.
  win::MessageWindow window_;
  std::unique_ptr<TDownThread> FDownThread;
  std::wstring FDownFileName;
  // The installation folder (its "UxQor"), held from before the download, so
  // that nobody can rename it away; one that it created goes again at the
  // end if nothing was installed into it.
  InstallFolder FInstallFolder;
  // The package, held against writers from its size check until the install
  // procedure takes it: what was checked is what gets unpacked.
  win::unique_hfile FPackageFile;
};

}  // namespace qor::installer
