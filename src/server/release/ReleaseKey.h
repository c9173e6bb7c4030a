#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace qor::server {

// The two keys a publisher holds. The release key says what a release is and
// stays offline, written encrypted; the timestamp key only countersigns that
// a release the release key signed is still current, lives on the server
// (readable by the service's user alone) and is worth little on its own.
enum class KeyRole { kRelease, kTimestamp };

// Gives the passphrase of an encrypted key; the text says what it is for.
// Raises std::runtime_error when there is none to give.
using PassphraseSource = std::function<std::string(const std::string& what)>;

// Writes a new ECDSA P-256 key: the private key to keyFile (PKCS#8 PEM, mode
// 600; a release key encrypted with AES-256 under the passphrase, a timestamp
// key in clear) and its public key to keyFile + ".pub" (PEM
// SubjectPublicKeyInfo, the text an installer is built with). Raises
// std::runtime_error, writing nothing, when either file exists already: a
// key is never overwritten; std::invalid_argument for a release key without
// a passphrase of at least 8 characters.
void GenerateKey(const std::string& keyFile, KeyRole role, const std::string& passphrase = "");

// A P-256 private key read once from its PEM file; an encrypted one asks its
// passphrase of the source. Raises std::runtime_error when the file cannot
// be read, the passphrase is wrong or the key is of another kind.
class SigningKey {
 public:
  SigningKey(const std::string& keyFile, const PassphraseSource& passphrase);
  ~SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;

  // The base64 of the DER ECDSA signature (SHA-256) of the statement.
  std::string Sign(std::string_view statement) const;

 private:
  std::string file_;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
};

// A P-256 public key read from its PEM file (KEYFILE.pub). Raises
// std::runtime_error when the file cannot be read or holds another kind of
// key.
class VerifyingKey {
 public:
  explicit VerifyingKey(const std::string& publicKeyFile);
  ~VerifyingKey();
  VerifyingKey(VerifyingKey&&) noexcept;
  VerifyingKey& operator=(VerifyingKey&&) noexcept;

  // True when signature (base64 DER) is this key's ECDSA signature
  // (SHA-256) of the statement.
  bool Verifies(std::string_view statement, std::string_view signature) const;
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
};

// Hex SHA-256 (lower case) of the bytes.
std::string Sha256Hex(std::string_view bytes);

}  // namespace qor::server
