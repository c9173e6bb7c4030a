/*
 * Drives ExtractZipFile from end to end. Each test builds an archive in memory with the zipfixture
 * builder, writes it as package.zip in a temporary root of its own and extracts it into out/. It
 * then compares the resulting tree, or the ZipErrorKind thrown, with what is expected. SetUp and
 * TearDown give every test an empty root. Extracted reads back what landed as a map from a
 * "/"-joined path to content, "<dir>" or "<link>". The cases cover stored, deflate and Zip64
 * entries, both kinds of name, progress reports, damaged or unsupported archives, and unsafe names
 * that must be refused before anything is written.
 */
#include "core/ZipReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "ZipFixture.h"
#include "core/ZipStdFiles.h"

#include <zlib.h>

namespace fs = std::filesystem;
using qor::zip::ZipError;
using qor::zip::ZipErrorKind;
using qor::zipfixture::Archive;
using qor::zipfixture::Entry;

namespace {

// The ANSI code page of a Chinese system, reduced to the one name the tests store.
std::wstring LegacyNames(std::string_view raw) {
  // Only the one raw name used by the code-page case is mapped specially. Every other name is
  // widened one byte per character, which keeps ASCII names as they are.
  if (raw == "\xD6\xD0\xCE\xC4.txt") return L"中文.txt";
  return std::wstring(raw.begin(), raw.end());
}

// Seeded, so a failing case repeats with the same bytes. Each byte is one mt19937 draw cast to
// char, and such data hardly compresses under deflate.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gtest seed and the test name make the folder differ per test and per run. remove_all
    // clears whatever an aborted earlier run left there.
    root_ =
        fs::temp_directory_path() / ("qor-zip-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Write(const std::string& bytes) {
    const fs::path path = root_ / "package.zip";
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before StdFileSource opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  void Extract(const std::string& bytes, const qor::zip::ProgressCallback& progress = {}) {
    qor::zip::StdFileSource source(Write(bytes));
    qor::zip::StdFolderSink sink(root_ / "out");
    // LegacyNames is passed as the decoder for raw entry names, which the code-page case relies
    // on. progress is empty unless a test gives one.
    qor::zip::ExtractZipFile(source, sink, LegacyNames, progress);
  }

  ZipErrorKind ExtractFailure(const std::string& bytes) {
    try {
      Extract(bytes);
    } catch (const ZipError& e) {
      // Every refusal must carry a non-empty message.
      EXPECT_GT(std::string(e.what()).size(), 0u);
      return e.Kind();
    }
    ADD_FAILURE() << "the archive was accepted";
    return ZipErrorKind::Io;
  }

  // Every file and folder below out/, "/"-separated: file content or "<dir>".
  std::map<std::string, std::string> Extracted() const {
    std::map<std::string, std::string> tree;
    // is_symlink is tested before is_directory, so a link to a folder is reported as "<link>"
    // rather than as "<dir>".
    for (const auto& item : fs::recursive_directory_iterator(root_ / "out")) {
      // generic_u8string yields "/" separators and UTF-8 bytes on every platform, so the keys
      // match the expected trees' paths.
      const std::u8string rel = fs::relative(item.path(), root_ / "out").generic_u8string();
      const std::string key(rel.begin(), rel.end());
      if (item.is_symlink()) {
        tree[key] = "<link>";
      } else if (item.is_directory()) {
        tree[key] = "<dir>";
      } else {
        std::ifstream in(item.path(), std::ios::binary);
        tree[key] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return tree;
  }

  fs::path root_;
};

using FileTree = std::map<std::string, std::string>;

TEST_F(ZipReaderTest, ExtractsEveryKindOfEntry) {
  // 300000 random bytes followed by 200000 'z' bytes makes 500000 bytes. One half resists
  // compression and the other compresses well.
  const std::string big = RandomBytes(300000, 1) + std::string(200000, 'z');
  const struct {
    const char* what;
    Archive archive;
    FileTree tree;
  } cases[] = {
      {"stored", {{{"a.txt", "hello", 0}}}, {{"a.txt", "hello"}}},
      {"deflate", {{{"a.txt", std::string(5000, 'x') + "end"}}}, {{"a.txt", std::string(5000, 'x') + "end"}}},
      {"mixed, larger than one buffer", {{{"r.bin", big, 8}, {"s.bin", big, 0}}}, {{"r.bin", big}, {"s.bin", big}}},
      {"Zip64 fields and end record",
       {{{"z/one.txt", "first", 8, false, false, true}, {"z/two.txt", "second", 0, false, false, true}}, true},
       {{"z", "<dir>"}, {"z/one.txt", "first"}, {"z/two.txt", "second"}}},
      {"Zip64 end record only", {{{"x.txt", "x"}}, true}, {{"x.txt", "x"}}},
      {"UTF-8 names", {{{"目录/营养餐.txt", "u", 8, true}}}, {{"目录", "<dir>"}, {"目录/营养餐.txt", "u"}}},
      {"code-page names", {{{"\xD6\xD0\xCE\xC4.txt", "gbk"}}}, {{"中文.txt", "gbk"}}},
      {"empty files and folders",
       {{{"empty/", ""}, {"e.txt", "", 0}, {"d.txt", "", 8}}},
       {{"empty", "<dir>"}, {"e.txt", ""}, {"d.txt", ""}}},
      {"nested folders without folder entries, both separators",
       {{{"a/b/c/d.txt", "deep"}, {"a\\b\\e.txt", "win"}}},
       {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "<dir>"}, {"a/b/c/d.txt", "deep"}, {"a/b/e.txt", "win"}}},
      {"later entries overwrite earlier ones",
       {{{"f.txt", "a much longer first text"}, {"f.txt", "short"}}},
       {{"f.txt", "short"}}},
      {"a folder marked by its DOS attribute",
       {{{"dosdir", "", 0, false, false, false, 20, 0x10}}},
       {{"dosdir", "<dir>"}}},
      {"a symbolic link becomes a plain file",
       {{{"link", "/etc/passwd", 0, false, false, false, qor::zipfixture::kMadeByUnix, 0120777u << 16}}},
       {{"link", "/etc/passwd"}}},
      {"a comment after the end record", {{{"a.txt", "c"}}, false, "PK\x05\x06 looks like a record"}, {{"a.txt", "c"}}},
      {"no entries at all", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // out/ is recreated for each case, so each expected tree sees only that case's output.
    fs::remove_all(root_ / "out");
    fs::create_directories(root_ / "out");
    Extract(qor::zipfixture::Build(c.archive).bytes);
    EXPECT_EQ(Extracted(), c.tree);
  }
}

TEST_F(ZipReaderTest, KeepsFilesTheArchiveDoesNotName) {
  fs::create_directories(root_ / "out" / "keep");
  std::ofstream(root_ / "out" / "keep" / "old.txt") << "old";
  // keep/ has no folder entry in the archive. Extraction must add to the existing folder and leave
  // old.txt in place.
  Extract(qor::zipfixture::Build({{{"keep/new.txt", "new"}}}).bytes);
  EXPECT_EQ(Extracted(), (FileTree{{"keep", "<dir>"}, {"keep/old.txt", "old"}, {"keep/new.txt", "new"}}));
}

TEST_F(ZipReaderTest, ReportsProgressAtLeastEveryMebibyte) {
  // 3 * 1048576 + 17 = 3145745 bytes. The last report must equal data.size(), so positions count
  // uncompressed bytes.
  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 2);
  std::vector<std::pair<std::wstring, std::uint64_t>> calls;
  Extract(qor::zipfixture::Build({{{"small", "s", 0}, {"big", data, 8}}}).bytes,
          [&](const std::wstring& name, std::uint64_t position) { calls.emplace_back(name, position); });
  ASSERT_FALSE(calls.empty());
  // The first report names the first entry at position 0.
  EXPECT_EQ(calls.front(), (std::pair<std::wstring, std::uint64_t>(L"small", 0)));
  EXPECT_EQ(calls.back(), (std::pair<std::wstring, std::uint64_t>(L"big", data.size())));
  std::uint64_t last = 0;
  for (const auto& [name, position] : calls) {
    if (name != L"big") continue;
    // Consecutive reports for big may be at most 1 MiB apart, and the first gap counts from 0. If
    // a position went backwards, the unsigned difference would wrap, and the EXPECT_GE below
    // catches that.
    EXPECT_LE(position - last, 1024u * 1024u);
    EXPECT_GE(position, last);
    last = position;
  }
}

TEST_F(ZipReaderTest, RefusesDamagedArchives) {
  const Archive good{{{"a.txt", std::string(4000, 'a') + "tail"}, {"b.txt", "stored text", 0}}};
  const auto built = qor::zipfixture::Build(good);
  const std::string bytes = built.bytes;
  // Each call copies the good bytes and overwrites single bytes at the given offsets, so every
  // case starts from an undamaged archive.
  auto with = [&](std::initializer_list<std::pair<std::uint64_t, char>> changes) {
    std::string copy = bytes;
    for (auto [offset, value] : changes) copy[offset] = value;
    return copy;
  };
  auto encrypted = good;
  encrypted.entries[0].encrypted = true;
  auto bzip2 = good;
  bzip2.entries[1].method = 12;
  // Byte offsets follow the ZIP layout. centralDirectoryOffset + 24 is the first central header's
  // uncompressed size, whose low byte becomes 1. bytes.size() - 14 and - 12 are the end record's
  // two entry counts, which holds while the good archive carries no comment.
  const struct {
    const char* what;
    std::string bytes;
    ZipErrorKind kind;
  } cases[] = {
      {"empty file", "", ZipErrorKind::NotZip},
      {"text, not a zip", "this is no archive at all, just some words in a file", ZipErrorKind::NotZip},
      {"cut in half", bytes.substr(0, bytes.size() / 2), ZipErrorKind::NotZip},
      {"cut by one byte", bytes.substr(0, bytes.size() - 1), ZipErrorKind::NotZip},
      {"stored data changed (CRC-32)", with({{built.dataOffsets[1] + 3, 'X'}}), ZipErrorKind::Corrupt},
      {"deflate data changed", with({{built.dataOffsets[0] + 2, '\x7F'}}), ZipErrorKind::Corrupt},
      {"central directory signature broken", with({{built.centralDirectoryOffset, 'Q'}}), ZipErrorKind::Corrupt},
      {"local header missing", with({{0, 'Q'}}), ZipErrorKind::Corrupt},
      {"recorded size too small", with({{built.centralDirectoryOffset + 24, '\x01'}}), ZipErrorKind::Corrupt},
      {"entry count beyond the directory", with({{bytes.size() - 14, '\x7F'}, {bytes.size() - 12, '\x7F'}}),
       ZipErrorKind::Corrupt},
      {"encrypted entry", qor::zipfixture::Build(encrypted).bytes, ZipErrorKind::Unsupported},
      {"unknown method", qor::zipfixture::Build(bzip2).bytes, ZipErrorKind::Unsupported},
      {"name flagged UTF-8 but not", qor::zipfixture::Build({{{"bad\xFF.txt", "x", 0, true}}}).bytes,
       ZipErrorKind::Corrupt},
  };
  // ExtractFailure returns the thrown kind, so a case that extracts without error fails both there
  // and here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExtractFailure(c.bytes), c.kind);
  }
}

// The data of a deflate entry cut off in the middle, with the directory moved
// up so that the archive itself stays well-formed.
TEST_F(ZipReaderTest, RefusesATruncatedEntryStream) {
  const std::string data = RandomBytes(20000, 3);
  const std::string whole = qor::zipfixture::Deflate(data);
  // Stored with method 0, the half stream is written verbatim, with sizes and CRC that match the
  // half.
  Archive archive{{{"cut.bin", whole.substr(0, whole.size() / 2), 0}}};
  auto built = qor::zipfixture::Build(archive);
  // Relabel the stored half as a deflate stream of the full size and CRC.
  std::string bytes = built.bytes;
  // Writes value little-endian into width bytes, the byte order of ZIP header fields.
  const auto patch = [&](std::uint64_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (std::uint64_t header : {std::uint64_t{0}, built.centralDirectoryOffset}) {
    // The central header has an extra field in front, so its fields sit 2 bytes later than in the
    // local header. Method is at 8 or 10, CRC at 14 or 16, and uncompressed size at 22 or 24.
    const int shift = header == 0 ? 0 : 2;
    // The method becomes deflate, with the full data's CRC and size. The compressed size is left
    // at the half length, so the stream ends before its final block.
    patch(header + 8 + shift, 8, 2);
    patch(header + 14 + shift, crc, 4);
    patch(header + 22 + shift, data.size(), 4);
  }
  EXPECT_EQ(ExtractFailure(bytes), ZipErrorKind::Corrupt);
}

TEST_F(ZipReaderTest, RefusesUnsafeArchivesBeforeWritingAnything) {
  // Each unsafe name follows a harmless file and a folder. The names must be checked across the
  // whole directory before the first entry is written, and Extracted().empty() then proves that
  // not even first.txt or dir landed.
  const char* const unsafe[] = {"/abs.txt",    "\\abs.txt",      "\\\\server\\share\\x",
                                "C:\\x.txt",   "c:x.txt",        "a.txt:ads",
                                "../up.txt",   "a/../../up.txt", "CON",
                                "dir/nul.txt", "LPT1.log",       "a?.txt",
                                "dots...",     "a/./../..",      "x/.."};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    const Archive archive{{{"first.txt", "written first?"}, {"dir/", ""}, {name, "evil"}}};
    EXPECT_EQ(ExtractFailure(qor::zipfixture::Build(archive).bytes), ZipErrorKind::UnsafePath);
    EXPECT_TRUE(Extracted().empty());
  }
  // Nothing landed beside the target folder either.
  EXPECT_FALSE(fs::exists(root_ / "up.txt"));
}

}  // namespace
