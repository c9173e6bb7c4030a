#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZipIo.h"

namespace qor::zip {

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

// One entry of the central directory, checked and ready to extract.
struct ZipEntry {
  std::wstring path;  // SafeRelativePath of the name; empty for the target folder itself
  bool directory = false;
  std::uint16_t method = kMethodStored;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t dataOffset = 0;  // first byte of the entry's data, past its local header
};

// Reads the central directory (Zip64 included) in archive order and checks the
// whole archive before anything is written: every name safe, every method
// supported, every local header present with its data inside the file.
// Raises ZipError on the first fault.
std::vector<ZipEntry> ReadCentralDirectory(InputSource& archive, const NameDecoder& legacyNames);

}  // namespace qor::zip
