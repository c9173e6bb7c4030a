#pragma once

// The installer's exit codes, one per outcome. Deployment tools read them,
// so a number, once given, never changes its meaning.
namespace qor::ExitCode {

constexpr int kInstalled = 0;
constexpr int kNotAdministrator = 1;
// Start-up failed in a way none of the codes below names.
constexpr int kStartFailed = 2;
constexpr int kBadCommandLine = 3;
// The settings server could not be reached, refused the installer or its
// answer could not be read.
constexpr int kSettingsUnavailable = 4;
// The release the settings server names is not signed, has expired or is
// older than one installed here.
constexpr int kReleaseRefused = 5;
constexpr int kDownloadFailed = 6;
// The package arrived but is not the signed one: size, digest or content.
constexpr int kPackageRefused = 7;
// The client runs and the command line did not allow closing it.
constexpr int kClientRunning = 8;
// Nothing new is installed; the client installed before is kept whole.
constexpr int kInstallationFailed = 9;
// Another installer is replacing the client at this moment.
constexpr int kInstallationInProgress = 10;

}  // namespace qor::ExitCode
