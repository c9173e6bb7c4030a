/*
 * Turns a zip entry name into a "\"-joined relative path, or raises ZipError(UnsafePath) through
 * Refuse. SafeRelativePath splits on both separators, resolves "." and "..", and checks each
 * remaining component with IsForbiddenCharacter and IsDeviceName.
 */
#include "core/ZipPath.h"

#include <array>
#include <vector>

#include "core/Utf8.h"
#include "core/ZipIo.h"

namespace qor::zip {
namespace {

[[noreturn]] void Refuse(std::wstring_view entryName, const char* why) {
  throw ZipError(ZipErrorKind::UnsafePath,
                 "压缩包含有不安全的路径 \"" + EncodeUtf8(entryName) + "\"（" + why + "），已拒绝解压");
}

wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Windows opens these names as devices in every folder, whatever the extension.
bool IsDeviceName(std::wstring_view component) {
  // Only the part before the first dot is compared, with trailing blanks removed and ASCII letters
  // upper-cased, so "nul .txt" and "Con" both match.
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (auto& c : base) c = Upper(c);
  static constexpr std::array<std::wstring_view, 6> kFixed = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (auto name : kFixed)
    if (base == name) return true;
  // COM and LPT count only when followed by one digit 0-9 or a superscript one, two or three.
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  }
  return false;
}

bool IsForbiddenCharacter(wchar_t c) {
  return c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*';
}

}  // namespace

std::wstring SafeRelativePath(std::wstring_view entryName) {
  if (entryName.empty()) Refuse(entryName, "名称为空");
  if (entryName.front() == L'/' || entryName.front() == L'\\') Refuse(entryName, "绝对路径");
  if (entryName.find(L':') != std::wstring_view::npos) Refuse(entryName, "盘符或数据流");

  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  // Using "<=" lets a trailing separator produce a final empty part, which is skipped like any
  // other empty part.
  while (start <= entryName.size()) {
    std::size_t end = entryName.find_first_of(L"/\\", start);
    if (end == std::wstring_view::npos) end = entryName.size();
    const std::wstring_view part = entryName.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    // ".." drops the last kept part: "a/./b/../c.txt" becomes "a\c.txt", and "a/.." becomes empty.
    if (part == L"..") {
      if (parts.empty()) Refuse(entryName, "\"..\" 超出目标文件夹");
      parts.pop_back();
      continue;
    }
    for (wchar_t c : part)
      if (IsForbiddenCharacter(c)) Refuse(entryName, "非法字符");
    // Windows drops trailing dots and blanks, so "..." or ".. " would act as "..".
    if (part.back() == L'.' || part.back() == L' ') Refuse(entryName, "名称以点或空格结尾");
    if (IsDeviceName(part)) Refuse(entryName, "设备名");
    parts.push_back(part);
  }

  std::wstring path;
  for (auto part : parts) {
    if (!path.empty()) path.push_back(L'\\');
    path.append(part);
  }
  return path;
}

}  // namespace qor::zip
