/*
 * Creates, loads and uses the ECDSA P-256 keys that sign releases, through OpenSSL. GenerateKey
 * writes each file through CreateNew and Finish, so neither file is ever replaced and each is
 * flushed to disk; if the public file cannot be written, the private file is removed. SigningKey
 * reads a PEM private key and gets its passphrase through GivePassphrase, with a PassphraseRequest
 * carrying any error back past OpenSSL. VerifyingKey reads the public half. Both check the curve
 * with IsP256, and signatures pass between them as base64 of DER.
 */
#include "server/release/ReleaseKey.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/Base64.h"
#include "core/HexDigest.h"

namespace qor::server {
namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;
using ContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Applies only to release keys; timestamp keys are written without a passphrase.
constexpr std::size_t kMinPassphrase = 8;

// Creates the file, refusing one that exists (also a link to one): no
// check-then-open race with another keygen.
FilePtr CreateNew(const std::string& path, mode_t mode) {
  // O_CLOEXEC keeps the descriptor from passing to a child process started by exec.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    throw std::runtime_error(errno == EEXIST ? path + " exists already: a key is never overwritten"
                                             : "cannot create " + path + ": " + std::strerror(errno));
  }
  // If fdopen fails, the descriptor is still open and is closed here. If it succeeds, the FILE
  // owns the descriptor and fclose closes both.
  FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + path);
  }
  return {file, &std::fclose};
}

void Finish(FilePtr file, const std::string& path) {
  // fflush moves stdio's buffer into the kernel and fsync forces it to disk. The FILE is still
  // closed when this throws, because the by-value parameter is destroyed either way.
  if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

FilePtr OpenToRead(const std::string& path, const char* what) {
  FilePtr file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) throw std::runtime_error(std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno));
  return file;
}

// EVP_PKEY_is_a alone would accept any EC curve, so the group name must also be prime256v1,
// OpenSSL's name for P-256.
bool IsP256(EVP_PKEY* key) {
  char group[64] = {};
  size_t length = 0;
  return EVP_PKEY_is_a(key, "EC") &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof(group), &length) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

// What OpenSSL's password callback is handed: the source, and a failure of
// it to throw once OpenSSL has returned (nothing may unwind through C).
struct PassphraseRequest {
  const PassphraseSource* source;
  std::string what;
  std::string error;
};

// Has the shape of OpenSSL's PEM password callback. It copies the passphrase into the size-byte
// buffer without a terminating NUL and returns its length, or returns -1 to make the read fail.
// Any exception from the source is stored in request->error.
int GivePassphrase(char* buffer, int size, int /*writing*/, void* data) {
  auto* request = static_cast<PassphraseRequest*>(data);
  try {
    const std::string passphrase = (*request->source)(request->what);
    // A passphrase of exactly size bytes fits, since no NUL is added. A longer one is refused
    // rather than cut short.
    if (passphrase.size() > static_cast<std::size_t>(size)) {
      request->error = "the passphrase is longer than " + std::to_string(size) + " bytes";
      return -1;
    }
    std::memcpy(buffer, passphrase.data(), passphrase.size());
    return static_cast<int>(passphrase.size());
  } catch (const std::exception& e) {
    request->error = e.what();
    return -1;
  }
}

}  // namespace

void GenerateKey(const std::string& keyFile, KeyRole role, const std::string& passphrase) {
  if (role == KeyRole::kRelease && passphrase.size() < kMinPassphrase) {
    throw std::invalid_argument("a release key is written encrypted: it needs a passphrase of at least " +
                                std::to_string(kMinPassphrase) + " characters");
  }
  // The public file is checked before anything is generated; the private file is guarded by O_EXCL
  // in CreateNew.
  const std::string publicFile = keyFile + ".pub";
  if (::access(publicFile.c_str(), F_OK) == 0) {
    throw std::runtime_error(publicFile + " exists already: a key is never overwritten");
  }
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                                &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot generate a P-256 key");
  {
    FilePtr file = CreateNew(keyFile, 0600);
    const bool encrypted = role == KeyRole::kRelease;
    // With a null cipher the key is written as clear PKCS#8. The passphrase is passed with its
    // length, so it need not end in NUL.
    const int written = PEM_write_PKCS8PrivateKey(
        file.get(), key.get(), encrypted ? EVP_aes_256_cbc() : nullptr, encrypted ? passphrase.data() : nullptr,
        encrypted ? static_cast<int>(passphrase.size()) : 0, nullptr, nullptr);
    if (written != 1) {
      // The file is closed before it is unlinked, so no half-written private key is left behind.
      file.reset();
      ::unlink(keyFile.c_str());
      throw std::runtime_error("cannot write " + keyFile);
    }
    // Finish takes ownership, so the private file is closed before the public file is created.
    Finish(std::move(file), keyFile);
  }
  try {
    FilePtr file = CreateNew(publicFile, 0644);
    if (PEM_write_PUBKEY(file.get(), key.get()) != 1) throw std::runtime_error("cannot write " + publicFile);
    Finish(std::move(file), publicFile);
  } catch (...) {
    // A private key without its public half would only be refused later.
    ::unlink(keyFile.c_str());
    throw;
  }
}

SigningKey::SigningKey(const std::string& keyFile, const PassphraseSource& passphrase)
    : file_(keyFile), key_(nullptr, &EVP_PKEY_free) {
  const FilePtr file = OpenToRead(keyFile, "the key");
  PassphraseRequest request{&passphrase, "the passphrase of " + keyFile, {}};
  // OpenSSL calls GivePassphrase only for an encrypted key, so a clear timestamp key loads without
  // asking the source.
  key_.reset(PEM_read_PrivateKey(file.get(), nullptr, &GivePassphrase, &request));
  // A failure of the source is reported before the null-key check, so its own message is not
  // replaced by the guess about a wrong passphrase.
  if (!request.error.empty()) throw std::runtime_error("cannot read " + keyFile + ": " + request.error);
  if (!key_) {
    throw std::runtime_error(keyFile + " is not an ECDSA P-256 private key (PEM), or its passphrase is wrong");
  }
  // A key that loads but is not P-256, such as another curve or RSA, gets its own message.
  if (!IsP256(key_.get())) throw std::runtime_error(keyFile + " is not an ECDSA P-256 private key (PEM)");
}

SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

std::string SigningKey::Sign(std::string_view statement) const {
  const ContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const auto* bytes = reinterpret_cast<const unsigned char*>(statement.data());
  size_t size = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, bytes, statement.size()) != 1) {
    throw std::runtime_error("cannot sign with " + file_);
  }
  // The first EVP_DigestSign, with a null buffer, gives only the largest possible signature
  // length. The second call writes the signature and sets size to its real length, which resize
  // then applies, because DER ECDSA signatures vary by a few bytes.
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes,
                     statement.size()) != 1) {
    throw std::runtime_error("cannot sign with " + file_);
  }
  signature.resize(size);
  return Base64Encode(signature);
}

VerifyingKey::VerifyingKey(const std::string& publicKeyFile) : file_(publicKeyFile), key_(nullptr, &EVP_PKEY_free) {
  const FilePtr file = OpenToRead(publicKeyFile, "the public key");
  key_.reset(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  if (!key_ || !IsP256(key_.get())) {
    throw std::runtime_error(publicKeyFile + " is not an ECDSA P-256 public key (PEM)");
  }
}

VerifyingKey::~VerifyingKey() = default;
VerifyingKey::VerifyingKey(VerifyingKey&&) noexcept = default;
VerifyingKey& VerifyingKey::operator=(VerifyingKey&&) noexcept = default;

bool VerifyingKey::Verifies(std::string_view statement, std::string_view signature) const {
  const auto der = Base64Decode(signature);
  // A signature that is not base64, or that decodes to nothing, is false without calling OpenSSL.
  // Any verify failure, malformed DER included, gives false rather than an exception.
  if (!der || der->empty()) return false;
  const ContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  return context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der->data()), der->size(),
                          reinterpret_cast<const unsigned char*>(statement.data()), statement.size()) == 1;
}

// One-shot digest of bytes held in memory, unlike FileSha256, which streams a file.
std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return HexOf(digest, size);
}

}  // namespace qor::server
