#pragma once

#include <string>
#include <string_view>

namespace qor {

// A reading of the local clock, as the log uses it.
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// One line of the install log: "[hh:mm:ss:zzz] " + text + CR LF, where each
// ":" is the locale's time separator. The text goes in unchanged.
std::wstring LogLine(const LocalTime& time, std::wstring_view text, wchar_t timeSeparator = L':');

// The day's log file beside the executable: folder + "InfoLog\Inst" +
// "yyyy-mm-dd" + ".log". The folder ends with "\".
std::wstring LogFilePath(std::wstring_view exeFolder, const LocalTime& date);

}  // namespace qor
