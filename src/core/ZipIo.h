#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// What the zip reader needs from the platform: reading the archive and writing
// the extracted tree. The reader decides every path; the platform side only
// opens, creates and writes (wide paths on Windows, std::filesystem natively).
namespace qor::zip {

enum class ZipErrorKind {
  NotZip,       // no end-of-central-directory record: not a zip file, or cut short
  Corrupt,      // structure, CRC-32 or size inconsistent, data missing
  Unsupported,  // encryption, a compression method other than stored/deflate, multi-disk
  UnsafePath,   // an entry would land outside the target folder or on a device
  Io,           // the platform could not read or write
};

// Raised for every failure; what() is UTF-8 text for the log and the user.
class ZipError : public std::runtime_error {
 public:
  ZipError(ZipErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ZipErrorKind Kind() const { return kind_; }

 private:
  ZipErrorKind kind_;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills the whole buffer from the given offset or raises ZipError.
  virtual void ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  // Flushes and closes; raises when the data did not reach the file.
  virtual void Close() = 0;
};

// Paths handed to the sink are relative to its folder, "\"-separated, never
// empty, with every component checked by the reader.
class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // Creates the folder and its missing parents.
  virtual void CreateFolder(const std::wstring& relativePath) = 0;
  // Creates or truncates the file; its parent folders exist already.
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::wstring& relativePath) = 0;
};

// Decodes an entry name stored without the UTF-8 flag (bit 11): the system's
// ANSI code page on Windows.
using NameDecoder = std::function<std::wstring(std::string_view)>;

// Called on the extracting thread with the entry's path and the bytes of it
// written so far, at each entry and after every buffer written.
using ProgressCallback = std::function<void(const std::wstring& relativePath, std::uint64_t position)>;

}  // namespace qor::zip
