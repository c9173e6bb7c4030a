// Fuzz target for the zip reader: any bytes as an archive, extracted into a
// sink that only counts. The reader must either extract or raise ZipError.
#include <cstring>

#include "core/ZipReader.h"

namespace {

class MemorySource : public qor::zip::InputSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    if (offset > size_ || size > size_ - offset) throw qor::zip::ZipError(qor::zip::ZipErrorKind::Corrupt, "past end");
    std::memcpy(buffer, data_ + offset, size);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class DiscardFile : public qor::zip::OutputFile {
 public:
  void Write(const void*, std::size_t) override {}
  void Close() override {}
};

class DiscardSink : public qor::zip::ExtractSink {
 public:
  void CreateFolder(const std::wstring& path) override { Check(path); }
  std::unique_ptr<qor::zip::OutputFile> CreateOutputFile(const std::wstring& path) override {
    Check(path);
    return std::make_unique<DiscardFile>();
  }

 private:
  // What the reader hands out must already be a safe relative path: no
  // empty, "." or ".." component, no drive, stream or root.
  static void Check(const std::wstring& path) {
    if (path.find(L':') != std::wstring::npos) __builtin_trap();
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = path.find(L'\\', start);
      const std::wstring part = path.substr(start, end - start);
      if (part.empty() || part == L"." || part == L"..") __builtin_trap();
      if (end == std::wstring::npos) return;
      start = end + 1;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  DiscardSink sink;
  try {
    qor::zip::ExtractZipFile(source, sink, [](std::string_view raw) { return std::wstring(raw.begin(), raw.end()); },
                             {});
  } catch (const qor::zip::ZipError&) {
  }
  return 0;
}
