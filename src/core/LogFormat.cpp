#include "core/LogFormat.h"

namespace qor {
namespace {

// Zero-padded decimal of a clock field; fields never exceed the width, but a
// wider value is written whole rather than cut.
void AppendPadded(std::wstring& out, int value, size_t width) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() < width) out.append(width - digits.size(), L'0');
  out += digits;
}

}  // namespace

std::wstring LogLine(const LocalTime& time, std::wstring_view text, wchar_t timeSeparator) {
  std::wstring line;
  line.reserve(text.size() + 17);
  line += L'[';
  AppendPadded(line, time.hour, 2);
  line += timeSeparator;
  AppendPadded(line, time.minute, 2);
  line += timeSeparator;
  AppendPadded(line, time.second, 2);
  line += timeSeparator;
  AppendPadded(line, time.millisecond, 3);
  line += L"] ";
  line += text;
  line += L"\r\n";
  return line;
}

std::wstring LogFilePath(std::wstring_view exeFolder, const LocalTime& date) {
  std::wstring path(exeFolder);
  path += L"InfoLog\\Inst";
  AppendPadded(path, date.year, 4);
  path += L'-';
  AppendPadded(path, date.month, 2);
  path += L'-';
  AppendPadded(path, date.day, 2);
  path += L".log";
  return path;
}

}  // namespace qor
