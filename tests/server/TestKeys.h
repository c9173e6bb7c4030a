#pragma once

#include <string>
#include <vector>

namespace qor::test {

// A publisher's two keys made with `qor-settings keygen` in a folder: the
// release key encrypted under the passphrase in a file of its own, the
// timestamp key in clear.
struct PublisherKeys {
  explicit PublisherKeys(const std::string& dir);

  std::string release;     // the private key; release + ".pub" is its public key
  std::string passphrase;  // the file holding the release key's passphrase
  std::string timestamp;   // the private key; timestamp + ".pub" is its public key

  // The arguments that sign with the release key.
  std::vector<std::string> ReleaseArgs() const { return {"--key", release, "--passphrase-file", passphrase}; }
  // The arguments of `timestamp` and `rollback`: the timestamp key and the
  // release public key.
  std::vector<std::string> TimestampArgs() const {
    return {"--key", timestamp, "--release-public-key", release + ".pub"};
  }
};

}  // namespace qor::test
