/*
 * Makes both keys by running keygen once per key: the release key under a passphrase file written
 * first, the timestamp key with the timestamp role.
 */
#include "TestKeys.h"

#include <stdexcept>

#include "ServerProcess.h"

namespace qor::test {

PublisherKeys::PublisherKeys(const std::string& dir)
    : release(dir + "/release.key"), passphrase(dir + "/passphrase"), timestamp(dir + "/timestamp.key") {
  WritePrivateText(passphrase, "correct horse battery\n");
  const auto made = RunSettingsCommand({"keygen", release, "--passphrase-file", passphrase});
  const auto madeTimestamp = RunSettingsCommand({"keygen", timestamp, "--role", "timestamp"});
  // Both commands run before this check, so the error joins both outputs.
  if (made.status != 0 || madeTimestamp.status != 0) {
    throw std::runtime_error("cannot make the publisher's keys: " + made.err + madeTimestamp.err);
  }
}

}  // namespace qor::test
