#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZipDirectory.h"
#include "server/release/Releases.h"
#include "server/store/OptionStore.h"

namespace qor::server {

// The layout the installer needs of a package: a top-level "QorClient"
// folder holding "Bin\ZoQorClient.exe". Raises std::runtime_error without
// it; returns a warning for each piece whose absence the installer would
// pass over silently (updater, uninstaller, COM library).
std::vector<std::string> CheckPackageLayout(const std::vector<zip::ZipEntry>& entries);

// Hex SHA-256 (lower case) of a file's content.
std::string FileSha256(const std::string& path);

struct PublishResult {
  CurrentRelease release;
  std::vector<std::string> warnings;
};

// Checks the package, computes its digest and size and publishes it under
// the next serial (PublishRelease): "PsVersion", "PsVersionNewURL",
// "PsVersionMust", "PsVersionSHA256", "PsVersionSize", "PsVersionSerial",
// "PsVersionSignature", "PsVersionExpires", "PsVersionTimestamp" and the
// history row in one transaction, so installers see the old package or the
// new one, never a mix. With the release key the signature is that of the
// release statement (core/ReleaseSignature.h); without one it is emptied, so
// no earlier release's signature stays beside the new values. With a
// timestamper the statement is countersigned at once.
PublishResult Publish(const std::string& package, const std::string& url, const std::string& version,
                      const std::string& must, const SigningKey* releaseKey, const Timestamper* timestamper,
                      std::int64_t now, OptionStore& store);

}  // namespace qor::server
