#pragma once

#include <string>
#include <string_view>

namespace qor::server {

// Text a client sent, made safe for a log line: control characters, bytes
// outside printable ASCII and the backslash become \xNN (so a forged line
// break or terminal escape never reaches the log raw, and every escape is
// unambiguous), and anything past maxBytes is cut with "...".
std::string EscapeForLog(std::string_view text, size_t maxBytes = 256);

// Writes one line to stderr ("qor-settings: " + line) in one call, so lines
// from several threads never interleave.
void LogLine(std::string_view line);

}  // namespace qor::server
