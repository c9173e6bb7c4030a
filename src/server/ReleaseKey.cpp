/*
 * Creates and uses the ECDSA P-256 release key with OpenSSL. GenerateReleaseKey writes a PEM
 * private key and then its PEM public key beside it. Each file goes through CreateNew, which
 * refuses a path that exists, and then Finish, which flushes and syncs before the file closes.
 * SignStatement reads the private key back, checks its curve and returns the base64 of a SHA-256
 * ECDSA signature of the statement. Both raise std::runtime_error naming the path on any failure.
 */
#include "server/ReleaseKey.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/Base64.h"

namespace qor::server {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Creates the file, refusing one that exists (also a link to one): no
// check-then-open race with another keygen.
FilePtr CreateNew(const std::string& path, mode_t mode) {
  // O_EXCL makes the call fail with EEXIST whenever the path exists, so an existing file is
  // reported instead of truncated; the mode is applied only to a newly created file, and O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    throw std::runtime_error(errno == EEXIST ? path + " exists already: a release key is never overwritten"
                                             : "cannot create " + path + ": " + std::strerror(errno));
  }
  FILE* file = ::fdopen(fd, "w");
  // When fdopen fails, no FILE owns the descriptor yet, so it is closed here before raising.
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + path);
  }
  return {file, &std::fclose};
}

// The pointer is taken by value, so the FILE is closed when Finish returns; fsync puts the private
// key on disk before the public file is even tried.
void Finish(FilePtr file, const std::string& path) {
  if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

bool IsP256(EVP_PKEY* key) {
  char group[64] = {};
  size_t length = 0;
  // "prime256v1" is OpenSSL's group name for P-256; a key that is not EC, or any other group, is
  // refused.
  return EVP_PKEY_is_a(key, "EC") &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof(group), &length) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

}  // namespace

void GenerateReleaseKey(const std::string& keyFile) {
  const std::string publicFile = keyFile + ".pub";
  // Checked before generating, so that when only the public file exists no private key file is
  // created first; CreateNew still refuses the public path below if it appears meanwhile.
  if (::access(publicFile.c_str(), F_OK) == 0) {
    throw std::runtime_error(publicFile + " exists already: a release key is never overwritten");
  }
  const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot generate a P-256 key");
  {
    // The private key is written and closed within this scope before the public half is tried, so
    // the catch below removes a complete file.
    FilePtr file = CreateNew(keyFile, 0600);
    if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      throw std::runtime_error("cannot write " + keyFile);
    }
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

std::string SignStatement(const std::string& keyFile, std::string_view statement) {
  const FilePtr file(std::fopen(keyFile.c_str(), "r"), &std::fclose);
  if (!file) throw std::runtime_error("cannot read the release key " + keyFile + ": " + std::strerror(errno));
  const KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key || !IsP256(key.get())) throw std::runtime_error(keyFile + " is not an ECDSA P-256 private key (PEM)");
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t size = 0;
  // The first EVP_DigestSign, with a null buffer, only puts the largest signature size into size;
  // the second writes the signature and sets size to its real length, which for DER ECDSA can be a
  // few bytes shorter, hence the resize.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(statement.data()),
                     statement.size()) != 1) {
    throw std::runtime_error("cannot sign with " + keyFile);
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(statement.data()), statement.size()) != 1) {
    throw std::runtime_error("cannot sign with " + keyFile);
  }
  signature.resize(size);
  return Base64Encode(signature);
}

}  // namespace qor::server
