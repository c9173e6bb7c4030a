#pragma once

#include <string>
#include <vector>

#include "core/ZipDirectory.h"
#include "server/OptionStore.h"

namespace qor::server {

// The layout the installer needs of a package: a top-level "QorClient"
// folder holding "Bin\ZoQorClient.exe". Raises std::runtime_error without
// it; returns a warning for each piece whose absence the installer would
// pass over silently (updater, uninstaller, COM library).
std::vector<std::string> CheckPackageLayout(const std::vector<zip::ZipEntry>& entries);

// Hex SHA-256 (lower case) of a file's content.
std::string FileSha256(const std::string& path);

struct PublishResult {
  std::string sha256;
  std::string signature;  // empty when published without a key
  std::vector<std::string> warnings;
};

// Checks the package, computes its digest and stores "PsVersion",
// "PsVersionNewURL", "PsVersionMust", "PsVersionSHA256" and
// "PsVersionSignature" in one transaction: installers see the old package
// or the new one, never a mix. With a key file the signature is that of the
// release statement (core/ReleaseSignature.h); without one it is emptied, so
// no earlier release's signature stays beside the new values.
PublishResult Publish(const std::string& package, const std::string& url, const std::string& version,
                      const std::string& must, const std::string& keyFile, OptionStore& store);

}  // namespace qor::server
