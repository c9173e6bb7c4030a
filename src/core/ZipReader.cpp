/*
 * Extracts the entries that ReadCentralDirectory has validated, one at a time in archive order.
 * For each file entry, ExtractZipFile creates the parent folder, opens an EntryWriter on the sink,
 * and feeds it through CopyStored or Inflate. Both read the archive in 256 KiB pieces into one
 * shared Buffers. EntryWriter counts bytes, updates the CRC-32 and reports progress on every
 * write. Finish compares the count and CRC against the directory before closing the file.
 */
#include "core/ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/Utf8.h"
#include "core/ZipDirectory.h"

namespace qor::zip {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

[[noreturn]] void Corrupt(const ZipEntry& entry, const char* what) {
  throw ZipError(ZipErrorKind::Corrupt, "压缩包已损坏：条目 \"" + EncodeUtf8(entry.path) + "\" " + what);
}

class Inflater {
 public:
  Inflater() {
    // Negative window bits select raw deflate, with no zlib header or trailer, which is the form
    // zip stores.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw ZipError(ZipErrorKind::Io, "无法初始化解压缩");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

class EntryWriter {
 public:
  EntryWriter(ExtractSink& target, const ZipEntry& entry, const ProgressCallback& progress)
      : entry_(entry), progress_(progress), file_(target.CreateOutputFile(entry.path)) {}

  void Write(const unsigned char* data, std::size_t size) {
    if (size == 0) return;
    // written_ never exceeds size, so the subtraction cannot wrap; with size 10, 8 bytes written
    // and a 3-byte chunk, the entry is refused.
    if (size > entry_.size - written_) Corrupt(entry_, "解压后的数据超过记录的大小");
    crc_ = crc32(crc_, data, static_cast<uInt>(size));
    file_->Write(data, size);
    written_ += size;
    if (progress_) progress_(entry_.path, written_);
  }

  void Finish() {
    if (written_ != entry_.size) Corrupt(entry_, "的大小与记录不符");
    if (crc_ != entry_.crc32) Corrupt(entry_, "的 CRC-32 校验失败");
    // The file is closed only after both checks pass.
    file_->Close();
  }

 private:
  const ZipEntry& entry_;
  const ProgressCallback& progress_;
  std::unique_ptr<OutputFile> file_;
  std::uint64_t written_ = 0;
  // crc32 with a null buffer returns zlib's starting value.
  uLong crc_ = crc32(0, nullptr, 0);
};

struct Buffers {
  std::vector<unsigned char> in = std::vector<unsigned char>(kBufferSize);
  std::vector<unsigned char> out = std::vector<unsigned char>(kBufferSize);
};

void CopyStored(InputSource& archive, const ZipEntry& entry, EntryWriter& writer, Buffers& buffers) {
  std::uint64_t offset = entry.dataOffset;
  std::uint64_t left = entry.compressedSize;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize));
    archive.ReadAt(offset, buffers.in.data(), n);
    writer.Write(buffers.in.data(), n);
    offset += n;
    left -= n;
  }
}

void Inflate(InputSource& archive, const ZipEntry& entry, EntryWriter& writer, Buffers& buffers) {
  Inflater inflater;
  z_stream& z = inflater.Stream();
  std::uint64_t offset = entry.dataOffset;
  std::uint64_t left = entry.compressedSize;
  for (;;) {
    // Input is refilled only once the previous piece has been consumed.
    if (z.avail_in == 0 && left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize));
      archive.ReadAt(offset, buffers.in.data(), n);
      offset += n;
      left -= n;
      z.next_in = buffers.in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = buffers.out.data();
    z.avail_out = static_cast<uInt>(kBufferSize);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Output is written before the return code is checked, so data produced by the final call is
    // kept.
    writer.Write(buffers.out.data(), kBufferSize - z.avail_out);
    if (rc == Z_STREAM_END) return;
    // Z_BUF_ERROR means no progress was made; with all input already fed, the stream ended early.
    // Otherwise the loop reads more input and retries.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) Corrupt(entry, "的压缩数据不完整");
    if (rc != Z_OK && rc != Z_BUF_ERROR) Corrupt(entry, "的压缩数据无效");
  }
}

}  // namespace

void ExtractZipFile(InputSource& archive, ExtractSink& target, const NameDecoder& legacyNames,
                    const ProgressCallback& progress) {
  const std::vector<ZipEntry> entries = ReadCentralDirectory(archive, legacyNames);
  Buffers buffers;
  std::wstring lastFolder;
  for (const ZipEntry& entry : entries) {
    if (progress) progress(entry.path, 0);
    if (entry.directory) {
      // An empty path names the target folder itself, which is not created.
      if (!entry.path.empty()) target.CreateFolder(entry.path);
      continue;
    }
    const auto cut = entry.path.rfind(L'\\');
    if (cut != std::wstring::npos) {
      const std::wstring folder = entry.path.substr(0, cut);
      // Consecutive files in the same folder cause only one CreateFolder call.
      if (folder != lastFolder) target.CreateFolder(folder);
      lastFolder = folder;
    }
    EntryWriter writer(target, entry, progress);
    if (entry.method == kMethodStored)
      CopyStored(archive, entry, writer, buffers);
    else
      Inflate(archive, entry, writer, buffers);
    writer.Finish();
  }
}

}  // namespace qor::zip
