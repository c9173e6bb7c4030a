/*
 * Formats log lines as text or JSON, chosen by one process-wide atomic, and writes each line to
 * stderr in a single fwrite. Request fields pass through EscapeForLog first and, in JSON, then
 * through JsonString, so a backslash from the first escape is doubled by the second.
 */
#include "server/process/LogText.h"

#include "core/HexDigest.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace qor::server {
namespace {

// Relaxed order is enough, because a line only needs some whole value of the format and no
// ordering against other memory.
std::atomic<LogFormat> gFormat{LogFormat::kText};

// A JSON string literal of the text: quotes, backslashes and control
// characters escaped; other bytes as they are.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// UTC, to the millisecond: 2026-12-13T09:41:07.123Z.
std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second, 0 to 999, which are appended after strftime's seconds.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof(text) - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

void Write(std::string text) {
  // The line end is added before the single fwrite, so it is never split from its text.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string EscapeForLog(std::string_view text, size_t maxBytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: with maxBytes 256, 300 bytes give the first 256, escaped and so possibly longer,
    // plus "...". Exactly 256 bytes end the loop before i reaches 256 and get no "...".
    if (i == maxBytes) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      AppendHexByte(out, c);
    }
  }
  return out;
}

void SetLogFormat(LogFormat format) { gFormat.store(format, std::memory_order_relaxed); }

void LogLine(std::string_view line) {
  if (gFormat.load(std::memory_order_relaxed) == LogFormat::kJson) {
    Write("{\"time\":\"" + Now() + "\",\"message\":" + JsonString(line) + "}");
  } else {
    Write("qor-settings: " + std::string(line));
  }
}

void LogRequest(std::string_view client, std::string_view method, std::string_view path, int status) {
  if (gFormat.load(std::memory_order_relaxed) == LogFormat::kJson) {
    Write("{\"time\":\"" + Now() + "\",\"client\":" + JsonString(EscapeForLog(client)) +
          ",\"method\":" + JsonString(EscapeForLog(method)) + ",\"path\":" + JsonString(EscapeForLog(path)) +
          ",\"status\":" + std::to_string(status) + "}");
  } else {
    Write("qor-settings: " + EscapeForLog(client) + " " + EscapeForLog(method) + " " + EscapeForLog(path) + " -> " +
          std::to_string(status));
  }
}

}  // namespace qor::server
