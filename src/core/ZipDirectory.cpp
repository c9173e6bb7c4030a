/*
 * Parses and validates a zip archive's central directory into a list of ZipEntry values before any
 * data is extracted. LocateDirectory finds the end record by scanning the file's tail, follows a
 * Zip64 locator when one sits right before it, and bounds the directory inside the file.
 * ReadCentralDirectory then walks the headers through Fields, a cursor that raises ZipError on any
 * read past its range. Each entry gets 64-bit values from its Zip64 extra field where needed, a
 * decoded and sanitized path, and a data offset taken from its local header.
 */
#include "core/ZipDirectory.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/Utf8.h"
#include "core/ZipPath.h"

namespace qor::zip {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint8_t kHostUnix = 3;

[[noreturn]] void Fail(ZipErrorKind kind, const std::string& what) { throw ZipError(kind, what); }
[[noreturn]] void Corrupt(const std::string& what) { Fail(ZipErrorKind::Corrupt, "压缩包已损坏或不完整：" + what); }

// Little-endian fields over a byte range that knows its end; the range must
// outlive the reader.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  // pos_ only advances after a successful Has check, so it never passes the end and the
  // subtraction cannot wrap.
  bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
  std::uint64_t Read(int width) {
    if (!Has(width)) Corrupt("记录被截断");
    std::uint64_t value = 0;
    // Bytes are combined from the last one down, which gives little-endian order: 50 4B 05 06
    // reads as 0x06054B50.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes_[pos_ + i]);
    pos_ += width;
    return value;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Read(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
  std::uint64_t U64() { return Read(8); }
  std::string_view Bytes(std::size_t n) {
    if (!Has(n)) Corrupt("记录被截断");
    const auto out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A zero size skips the read, so an empty range works even at the file's end.
std::string ReadBytes(InputSource& archive, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  if (size) archive.ReadAt(offset, bytes.data(), size);
  return bytes;
}

// Where the central directory lies and how large it is. The end value bounds both the directory
// and every entry's data.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // where the records after the directory start
};

// The end record sits last, behind a comment of at most 64 KiB; the signature
// only counts where the comment length it announces reaches the file's end.
std::optional<std::uint64_t> FindEndRecord(InputSource& archive) {
  const std::uint64_t fileSize = archive.Size();
  if (fileSize < kEndSize) return std::nullopt;
  // The tail covers the 22-byte record plus the largest possible comment, or the whole file when
  // the file is smaller.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxCommentSize));
  const std::uint64_t tailStart = fileSize - tailSize;
  const std::string tail = ReadBytes(archive, tailStart, tailSize);
  // The scan runs backwards from the last place a full record fits, so the match nearest the end
  // wins; with no comment it matches at pos = tailSize - 22.
  for (std::size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
    Fields f(std::string_view(tail).substr(pos));
    if (f.U32() != kEndSignature) continue;
    // Skips the disk numbers, entry counts, directory size and offset to reach the comment length.
    f.Bytes(16);
    if (pos + kEndSize + f.U16() == tailSize) return tailStart + pos;
  }
  return std::nullopt;
}

void ReadZip64End(InputSource& archive, std::uint64_t locatorOffset, Directory& dir) {
  const std::string locatorBytes = ReadBytes(archive, locatorOffset, kZip64LocatorSize);
  Fields locator(locatorBytes);
  // Skips the signature, which the caller already matched; the next field is the disk that holds
  // the Zip64 end record.
  locator.U32();
  if (locator.U32() != 0) Fail(ZipErrorKind::Unsupported, "不支持分卷压缩包");
  const std::uint64_t endOffset = locator.U64();
  // The fixed 56-byte record must fit wholly before the locator.
  if (endOffset > locatorOffset || locatorOffset - endOffset < kZip64EndSize) Corrupt("Zip64 目录结束记录位置错误");
  const std::string record = ReadBytes(archive, endOffset, kZip64EndSize);
  Fields end(record);
  if (end.U32() != kZip64EndSignature) Corrupt("缺少 Zip64 目录结束记录");
  // Skips the record size and the two version fields to reach the disk numbers.
  end.U64();
  end.U16();
  end.U16();
  if (end.U32() != 0 || end.U32() != 0) Fail(ZipErrorKind::Unsupported, "不支持分卷压缩包");
  const std::uint64_t onDisk = end.U64();
  dir.entries = end.U64();
  dir.size = end.U64();
  dir.offset = end.U64();
  // The Zip64 end record, not the classic one, now bounds the directory.
  dir.end = endOffset;
  if (onDisk != dir.entries) Fail(ZipErrorKind::Unsupported, "不支持分卷压缩包");
}

Directory LocateDirectory(InputSource& archive) {
  const auto endOffset = FindEndRecord(archive);
  if (!endOffset) Fail(ZipErrorKind::NotZip, "不是 zip 压缩包，或文件不完整");
  const std::string endBytes = ReadBytes(archive, *endOffset, kEndSize);
  Fields end(endBytes);
  // Skips the signature, which FindEndRecord already matched.
  end.U32();
  const std::uint16_t disk = end.U16();
  const std::uint16_t directoryDisk = end.U16();
  const std::uint16_t onDisk = end.U16();
  Directory dir;
  dir.entries = end.U16();
  dir.size = end.U32();
  dir.offset = end.U32();
  dir.end = *endOffset;

  bool hasLocator = false;
  // The 20-byte locator, when present, sits directly before the end record.
  if (*endOffset >= kZip64LocatorSize) {
    const std::string signature = ReadBytes(archive, *endOffset - kZip64LocatorSize, 4);
    hasLocator = Fields(signature).U32() == kZip64LocatorSignature;
  }
  if (hasLocator) {
    ReadZip64End(archive, *endOffset - kZip64LocatorSize, dir);
  } else {
    // Without a locator, an all-ones count, size or offset announces a Zip64 value that has
    // nowhere to be read from, so the archive is refused.
    if (dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) Corrupt("缺少 Zip64 定位记录");
    if (disk != 0 || directoryDisk != 0 || onDisk != dir.entries) Fail(ZipErrorKind::Unsupported, "不支持分卷压缩包");
  }
  if (dir.offset > dir.end || dir.size > dir.end - dir.offset) Corrupt("中央目录超出文件范围");
  // Every central header takes at least 46 bytes, so a 460-byte directory holds at most 10
  // entries; this also bounds the reserve in ReadCentralDirectory.
  if (dir.entries > dir.size / kCentralHeaderSize) Corrupt("中央目录的条目数与大小不符");
  return dir;
}

// Sizes and offset that do not fit 32 bits live in the Zip64 extra field, in
// this order, each only when its 32-bit field holds the all-ones marker.
void ApplyZip64Extra(std::string_view extra, bool needSize, bool needCompressed, bool needOffset, ZipEntry& entry,
                     std::uint64_t& localOffset) {
  // Walks the id/length blocks; a block whose length runs past the extra field raises Corrupt
  // through Bytes.
  Fields blocks(extra);
  while (blocks.Has(4)) {
    const std::uint16_t id = blocks.U16();
    const std::uint16_t length = blocks.U16();
    Fields data(blocks.Bytes(length));
    if (id != kZip64ExtraId) continue;
    // The Zip64 block's values are consumed in this fixed order; a block too short for them raises
    // Corrupt.
    if (needSize) entry.size = data.U64(), needSize = false;
    if (needCompressed) entry.compressedSize = data.U64(), needCompressed = false;
    if (needOffset) localOffset = data.U64(), needOffset = false;
    break;
  }
  if (needSize || needCompressed || needOffset) Corrupt("缺少 Zip64 扩展字段");
}

std::wstring DecodeName(std::string_view raw, std::uint16_t flags, const NameDecoder& legacyNames) {
  if (flags & kFlagUtf8) {
    auto name = DecodeUtf8(raw);
    if (!name) Corrupt("条目名称不是有效的 UTF-8");
    return *name;
  }
  return legacyNames(raw);
}

bool IsDirectoryEntry(const std::wstring& name, std::uint8_t host, std::uint32_t externalAttributes,
                      std::uint64_t size) {
  // A trailing separator marks a directory whatever the host.
  if (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) return true;
  // For Unix hosts the upper 16 bits hold the file mode, whose type bits (mask 0170000) must equal
  // the directory type 0040000.
  if (host == kHostUnix) return ((externalAttributes >> 16) & 0170000) == 0040000;
  // Otherwise the DOS directory attribute counts only for an empty entry.
  return (externalAttributes & 0x10) != 0 && size == 0;
}

// The data starts after the local header's own name and extra field, whose
// lengths may differ from the central directory's.
void LocateData(InputSource& archive, const Directory& dir, std::uint64_t localOffset, const std::wstring& name,
                ZipEntry& entry) {
  // The local header must start at least 30 bytes before the central directory.
  if (localOffset > dir.offset || dir.offset - localOffset < kLocalHeaderSize)
    Corrupt("条目 \"" + EncodeUtf8(name) + "\" 的位置超出文件范围");
  const std::string header = ReadBytes(archive, localOffset, kLocalHeaderSize);
  Fields local(header);
  if (local.U32() != kLocalHeaderSignature) Corrupt("条目 \"" + EncodeUtf8(name) + "\" 缺少本地文件头");
  // Skips the versions, flags, method, time, date, CRC and both sizes to reach the name length at
  // byte 26.
  local.Bytes(22);
  const std::uint64_t nameLength = local.U16();
  const std::uint64_t extraLength = local.U16();
  // A header at 0 with an 8-byte name and no extra field puts the data at 38.
  entry.dataOffset = localOffset + kLocalHeaderSize + nameLength + extraLength;
  // The data must end at or before the start of the central directory.
  if (entry.dataOffset > dir.offset || entry.compressedSize > dir.offset - entry.dataOffset)
    Corrupt("条目 \"" + EncodeUtf8(name) + "\" 的数据不完整");
}

}  // namespace

std::vector<ZipEntry> ReadCentralDirectory(InputSource& archive, const NameDecoder& legacyNames) {
  const Directory dir = LocateDirectory(archive);
  // dir.size was already checked against the file, so the whole directory is read in one block.
  const std::string records = ReadBytes(archive, dir.offset, static_cast<std::size_t>(dir.size));
  Fields f(records);
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(dir.entries));
  for (std::uint64_t i = 0; i < dir.entries; ++i) {
    if (f.U32() != kCentralHeaderSignature) Corrupt("中央目录记录错误");
    // Its high byte is the host system, which IsDirectoryEntry uses.
    const std::uint16_t madeBy = f.U16();
    f.U16();  // version needed
    const std::uint16_t flags = f.U16();
    ZipEntry entry;
    entry.method = f.U16();
    f.U32();  // time and date
    entry.crc32 = f.U32();
    entry.compressedSize = f.U32();
    entry.size = f.U32();
    const std::uint16_t nameLength = f.U16();
    const std::uint16_t extraLength = f.U16();
    const std::uint16_t commentLength = f.U16();
    const std::uint16_t startDisk = f.U16();
    f.U16();  // internal attributes
    const std::uint32_t externalAttributes = f.U32();
    std::uint64_t localOffset = f.U32();
    const std::wstring name = DecodeName(f.Bytes(nameLength), flags, legacyNames);
    const std::string_view extra = f.Bytes(extraLength);
    f.Bytes(commentLength);

    // Zip64 values are applied before the checks below, so those checks see the 64-bit sizes and
    // offset.
    const bool needSize = entry.size == 0xFFFFFFFF;
    const bool needCompressed = entry.compressedSize == 0xFFFFFFFF;
    const bool needOffset = localOffset == 0xFFFFFFFF;
    if (needSize || needCompressed || needOffset)
      ApplyZip64Extra(extra, needSize, needCompressed, needOffset, entry, localOffset);
    // 0xFFFF is let through along with 0.
    if (startDisk != 0 && startDisk != 0xFFFF) Fail(ZipErrorKind::Unsupported, "不支持分卷压缩包");
    if (flags & kFlagEncrypted) Fail(ZipErrorKind::Unsupported, "条目 \"" + EncodeUtf8(name) + "\" 已加密");
    if (entry.method != kMethodStored && entry.method != kMethodDeflate)
      Fail(ZipErrorKind::Unsupported,
           "条目 \"" + EncodeUtf8(name) + "\" 的压缩方法 " + std::to_string(entry.method) + " 不受支持");
    // A stored entry is copied byte for byte, so its two sizes must match.
    if (entry.method == kMethodStored && entry.compressedSize != entry.size)
      Corrupt("条目 \"" + EncodeUtf8(name) + "\" 的大小不一致");

    entry.directory = IsDirectoryEntry(name, static_cast<std::uint8_t>(madeBy >> 8), externalAttributes, entry.size);
    // SafeRelativePath raises for unsafe names; an empty result is accepted only for a directory
    // entry.
    entry.path = SafeRelativePath(name);
    if (entry.path.empty() && !entry.directory)
      Fail(ZipErrorKind::UnsafePath, "条目 \"" + EncodeUtf8(name) + "\" 指向目标文件夹本身，已拒绝解压");
    // Reads the local header right away, so every entry costs one extra read during validation.
    LocateData(archive, dir, localOffset, name, entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace qor::zip
