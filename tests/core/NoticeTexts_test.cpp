// The two notices are the service owner's documents, kept as UTF-8 text
// resources. Their shape is fixed: line count, empty lines, characters and
// the width at which the lines were broken. A careless edit (a paragraph
// re-flowed, a blank line lost) shows up here before anyone opens a dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decodes UTF-8 by its lead bytes. For example, EF BC 8C has lead EF, so length 3 and c = 0xF,
// then 0x3FC, then 0xFF0C.
std::u32string DecodeUtf8(const std::string& bytes) {
  std::u32string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // A lead byte below 0x80 is a single byte, below 0xE0 starts two bytes, below 0xF0 three, and
    // otherwise four.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    // at() throws when a sequence runs past the end of the bytes.
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes.at(i + k)) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// Reads a notice from the QOR_TEXTS_DIR folder in binary mode, so a CR before LF stays in the
// line, and splits it on LF alone.
std::vector<std::u32string> ReadLines(const std::string& name) {
  std::ifstream file(std::string(QOR_TEXTS_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::u32string text = DecodeUtf8(buffer.str());
  std::vector<std::u32string> lines;
  size_t start = 0;
  // Each line is the text between one LF and the next, without the LF.
  for (size_t end; (end = text.find(U'\n', start)) != std::u32string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Text after the last LF is not put in lines; start short of the end means the file's last line
  // lacks its line break.
  EXPECT_EQ(start, text.size()) << name << ": the last line must end with a line break";
  return lines;
}

bool Contains(const std::vector<std::u32string>& lines, const std::u32string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The expected shape of one notice, in characters, since the lines are decoded.
struct Shape {
  const char* file;
  size_t lines;
  size_t empty;
  size_t characters;  // without the line breaks
  size_t width;       // the longest line, which is where the lines were broken
  size_t leadingEmpty;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.file; }

class NoticeText : public testing::TestWithParam<Shape> {};

TEST_P(NoticeText, HasTheDocumentsShape) {
  const Shape& shape = GetParam();
  const auto lines = ReadLines(shape.file);
  size_t empty = 0, characters = 0, width = 0;
  for (const auto& line : lines) {
    // A line is counted as empty only when it has no characters at all.
    empty += line.empty();
    characters += line.size();
    width = std::max(width, line.size());
  }
  EXPECT_EQ(lines.size(), shape.lines);
  EXPECT_EQ(empty, shape.empty);
  EXPECT_EQ(characters, shape.characters);
  EXPECT_EQ(width, shape.width);
}

// The file must start with exactly leadingEmpty empty lines, then the title, and end on a
// non-empty line, with no two empty lines in a row after the title.
TEST_P(NoticeText, ParagraphsAreSeparatedByOneEmptyLine) {
  const Shape& shape = GetParam();
  const auto lines = ReadLines(shape.file);
  // Guards the title index below, which would otherwise be read past the end.
  ASSERT_GT(lines.size(), shape.leadingEmpty);
  for (size_t i = 0; i < shape.leadingEmpty; ++i) EXPECT_TRUE(lines[i].empty()) << "line " << i + 1;
  EXPECT_FALSE(lines[shape.leadingEmpty].empty()) << "the title follows the leading empty lines";
  EXPECT_FALSE(lines.back().empty());
  for (size_t i = shape.leadingEmpty + 1; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].empty() && lines[i - 1].empty()) << "two empty lines at line " << i + 1;
  }
}

TEST_P(NoticeText, LinesAreCleanlyBroken) {
  // A line must not start with any of these closing marks.
  const std::u32string closers = U"，。、；：？！）》”’";
  for (const auto& line : ReadLines(GetParam().file)) {
    if (line.empty()) continue;
    const std::string where = "in a line of " + std::to_string(line.size()) + " characters";
    EXPECT_EQ(closers.find(line.front()), std::u32string::npos) << "a line starts with closing punctuation " << where;
    EXPECT_NE(line.back(), U' ') << "trailing blank " << where;
    // A CR here means the file has CR LF line ends.
    EXPECT_NE(line.back(), U'\r') << "CR LF line end " << where;
    EXPECT_NE(line.front(), U'\uFEFF') << "byte order mark " << where;
  }
}

// The fields are file, lines, empty lines, characters, width and leading empty lines; the suites
// are named by index.
INSTANTIATE_TEST_SUITE_P(Notices, NoticeText,
                         testing::Values(Shape{"privacy-policy.txt", 273, 117, 6088, 68, 2},
                                         Shape{"store-opening-notice.txt", 26, 6, 772, 56, 0}),
                         [](const auto& info) { return info.index == 0 ? "PrivacyPolicy" : "StoreOpening"; });

TEST(NoticeText, PrivacyPolicyHasItsSections) {
  const auto lines = ReadLines("privacy-policy.txt");
  const std::u32string sections[] = {U"一、我们如何收集和使用您的个人信息",
                                     U"二、我们如何使用Cookie和同类技术",
                                     U"三、我们如何共享、转让、公开披露您的个人信息",
                                     U"四、我们如何保护您的个人信息",
                                     U"五、您如何管理您的个人信息",
                                     U"六、您的个人信息如何跨境转移",
                                     U"七、本说明如何通知与修订",
                                     U"八、如何联系我们"};
  // Each heading appears twice: in the table of contents and above its section.
  for (size_t i = 0; i < std::size(sections); ++i) {
    // Each heading must appear exactly twice: once in the table of contents and once above its
    // section.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), sections[i]), 2) << "section " << i + 1;
  }
  size_t from = 0;
  for (const auto& heading : sections) {
    const auto at = std::find(lines.begin() + from + 1, lines.end(), heading);
    ASSERT_NE(at, lines.end());
    from = at - lines.begin();
  }
  // Sub-sections: five under the first section, two under the second, three under the third.
  for (const std::u32string sub :
       {U"（一）商家注册与账号管理", U"（五）客户服务与安全保障", U"（二）同类技术", U"（三）公开披露"}) {
    EXPECT_TRUE(Contains(lines, sub));
  }
  EXPECT_EQ(lines[2].find(U"隐私保护说明"), lines[2].size() - 6);
  EXPECT_EQ(lines[4].rfind(U"版本：", 0), 0u);
  EXPECT_EQ(lines[6].rfind(U"修订日期：", 0), 0u);
  EXPECT_EQ(lines[8].rfind(U"生效日期：", 0), 0u);
}

TEST(NoticeText, DisclaimerHasFiveDeclarationsAndAContactNumber) {
  const auto lines = ReadLines("store-opening-notice.txt");
  const std::u32string numbers[] = {U"一、", U"二、", U"三、", U"四、", U"五、"};
  size_t from = 0;
  // Each declaration must open a line and come after the previous one.
  for (const auto& number : numbers) {
    const auto at =
        std::find_if(lines.begin() + from, lines.end(), [&](const auto& l) { return l.rfind(number, 0) == 0; });
    ASSERT_NE(at, lines.end()) << "declaration " << (&number - numbers) + 1;
    from = at - lines.begin() + 1;
  }
  // The contact number must be in a line after the fifth declaration.
  const auto closing = std::find_if(lines.begin() + from, lines.end(),
                                    [](const auto& l) { return l.find(U"400-000-0000") != std::u32string::npos; });
  EXPECT_NE(closing, lines.end()) << "the closing paragraph gives the contact number";
}

}  // namespace
