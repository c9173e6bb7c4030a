#pragma once

#include <string>
#include <string_view>

namespace qor::server {

// Text a client sent, made safe for a log line: control characters, bytes
// outside printable ASCII and the backslash become \xNN (so a forged line
// break or terminal escape never reaches the log raw, and every escape is
// unambiguous), and anything past maxBytes is cut with "...".
std::string EscapeForLog(std::string_view text, size_t maxBytes = 256);

// How log lines are written: "qor-settings: text" (the default), or one JSON
// object per line for log pipelines ({"time": ..., "message": ...}, a
// request's line with its own fields).
enum class LogFormat { kText, kJson };
// Chosen at start and again by a reload; each line is written whole in one
// format or the other.
void SetLogFormat(LogFormat format);

// Writes one line to stderr in one call, so lines from several threads never
// interleave.
void LogLine(std::string_view line);

// The line of one request: its client, method, path (escaped here) and
// status, "CLIENT METHOD PATH -> STATUS" as text.
void LogRequest(std::string_view client, std::string_view method, std::string_view path, int status);

}  // namespace qor::server
