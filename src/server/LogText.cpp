/*
 * Formats text for the server's log: EscapeForLog builds a printable copy capped in length, and
 * LogLine writes one prefixed line to stderr.
 */
#include "server/LogText.h"

#include <cstdio>

namespace qor::server {

std::string EscapeForLog(std::string_view text, size_t maxBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == maxBytes) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // High nibble, then low: byte 0x0a becomes \x0a.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void LogLine(std::string_view line) {
  std::string text = "qor-settings: ";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace qor::server
