#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"
#include "installer/Settings.h"
#include "installer/udmClient.h"
#include "installer/win/Sha256.h"

namespace qor::test {

// A key pair of the test's own, made by CNG: it signs what the test needs,
// as the publisher's release or timestamp key would.
class TestReleaseKey {
 public:
  TestReleaseKey();
  const release::P256PublicKey& Public() const { return public_; }
  // The base64 DER ECDSA signature of the message's SHA-256.
  std::string Sign(std::string_view message) const;
  // The timestamp this key makes: that the release statement is current
  // until `expires` (UTC, YYYY-MM-DDTHH:MM:SSZ).
  std::string Countersign(std::string_view statement, std::string_view expires) const;
  // Connection settings that check releases with this key as the release
  // key and TimestampKey() as the timestamp key.
  installer::ConnectionSettings Settings() const;
  // Gives the client a release this key signed and TimestampKey()
  // countersigned: its version, address, "must" text and digest as they
  // are, and the size, serial and expiry given (expiry in seconds since
  // 1970, UTC; an hour from now unless given).
  void SignRelease(TdmClient& client, std::int64_t size, std::uint64_t serial = 1, std::int64_t expires = -1) const;

 private:
  win::unique_bcrypt_algorithm algorithm_;
  win::unique_bcrypt_key key_;
  release::P256PublicKey public_{};
};

// The release key and the timestamp key of the test program, each made once.
const TestReleaseKey& ReleaseKey();
const TestReleaseKey& TimestampKey();

// A registry key under HKEY_LOCAL_MACHINE for one test's installed serial,
// deleted before and after.
class ScratchReleaseRecord {
 public:
  ScratchReleaseRecord();
  ~ScratchReleaseRecord();
  ScratchReleaseRecord(const ScratchReleaseRecord&) = delete;
  ScratchReleaseRecord& operator=(const ScratchReleaseRecord&) = delete;
  const std::wstring& Key() const { return key_; }

 private:
  std::wstring key_;
};

}  // namespace qor::test
