/*
 * Turns a package archive into a published release. Publish checks the URL and the PsVersionMust
 * value, reads the archive's central directory to check its layout, hashes and measures the file,
 * and hands the resulting ReleaseRecord to PublishRelease. CheckPackageLayout refuses a package
 * without the client executable and collects a warning for each missing optional piece. Has and
 * SamePath match entry paths without regard to case and skip directory entries. The layout is
 * checked before the file is hashed, so a package the installer cannot use is refused before it is
 * read in full.
 */
#include "server/release/Publish.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/HexDigest.h"
#include "core/StrToInt.h"
#include "core/ZipStdFiles.h"

namespace qor::server {
namespace {

// The four-iterator std::equal also requires equal lengths, so a prefix never matches; towlower
// maps one character at a time.
bool SamePath(const std::wstring& a, std::wstring_view b) {
  // Windows compares file names without case, and so does the installer.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// Only file entries count: a directory entry with the same path is not the file.
bool Has(const std::vector<zip::ZipEntry>& entries, std::wstring_view path) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const zip::ZipEntry& e) { return !e.directory && SamePath(e.path, path); });
}

// Names without the UTF-8 flag are only compared with ASCII names here, so a
// byte-for-byte widening is enough.
std::wstring WidenBytes(std::string_view bytes) {
  std::wstring wide;
  // Each byte becomes the code point of the same value; the unsigned char cast keeps bytes above
  // 0x7F from widening to negative values.
  for (const char c : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace

std::vector<std::string> CheckPackageLayout(const std::vector<zip::ZipEntry>& entries) {
  if (!Has(entries, L"QorClient\\Bin\\ZoQorClient.exe")) {
    throw std::runtime_error("the package has no QorClient\\Bin\\ZoQorClient.exe: the installer would install nothing");
  }
  std::vector<std::string> warnings;
  // A missing optional piece adds its warning in this order, and the package is still published.
  const std::pair<std::wstring_view, const char*> optional[] = {
      {L"Qorupdater.exe", "no Qorupdater.exe at the top: the updater will not be installed"},
      {L"UnInstQor.exe", "no UnInstQor.exe at the top: the uninstaller will not be installed"},
      {L"QorClient\\Bin\\intrcpt.dll", "no QorClient\\Bin\\intrcpt.dll: the COM library will not be registered"},
  };
  for (const auto& [path, warning] : optional) {
    if (!Has(entries, path)) warnings.emplace_back(warning);
  }
  return warnings;
}

// The file is streamed in 64 KiB blocks, so a package of any size hashes in constant memory.
std::string FileSha256(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  char buffer[65536];
  // read fails on the last, partial block but still sets gcount, so the loop runs once more for
  // it. A file of exactly 64 KiB ends with a read of 0 bytes, which stops the loop.
  while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
    EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(file.gcount()));
  }
  // bad() tells a read error apart from the end of file, which also stops the loop.
  if (file.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  return HexOf(digest, size);
}

PublishResult Publish(const std::string& package, const std::string& url, const std::string& version,
                      const std::string& must, const SigningKey* releaseKey, const Timestamper* timestamper,
                      std::int64_t now, OptionStore& store) {
  // rfind at position 0 only tests for a prefix.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    throw std::invalid_argument("--url must be an http:// or https:// address");
  }
  // The installer converts PsVersionMust to an integer and refuses to start
  // the download without it: a value it cannot read is refused here.
  if (!StrToInt(std::wstring(must.begin(), must.end()))) {
    throw std::invalid_argument("--must must be an integer, not \"" + must + "\"");
  }
  PublishResult result;
  {
    // The archive is read in its own scope, so it is closed before the file is opened again for
    // hashing.
    zip::StdFileSource archive(package);
    result.warnings = CheckPackageLayout(zip::ReadCentralDirectory(archive, WidenBytes));
  }
  ReleaseRecord record;
  record.version = version;
  record.url = url;
  record.must = must;
  record.sha256 = FileSha256(package);
  std::error_code error;
  // With an error_code, file_size reports failure through error instead of throwing, so the
  // message can name the package.
  record.size = static_cast<std::int64_t>(std::filesystem::file_size(package, error));
  if (error) throw std::runtime_error("cannot read " + package + ": " + error.message());
  // The serial, the publication time and the signatures are filled in by PublishRelease inside its
  // transaction.
  result.release = PublishRelease(store, record, releaseKey, timestamper, now);
  return result;
}

}  // namespace qor::server
