#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings wire, shared by the installer and the server: a lookup request
// carries the command text, the answer carries rows of one column
// "DataValue", a refusal carries a message. Bodies are UTF-8 JSON; a body
// longer than kCompressMoreThan bytes travels deflate-compressed (HTTP
// content-coding "deflate", the zlib format), shorter ones plain.
namespace qor::wire {

inline constexpr size_t kCompressMoreThan = 1024;
// Neither side accepts a body that inflates beyond this: a small compressed
// body must not be able to claim unbounded memory.
inline constexpr size_t kMaxBodyBytes = 1 << 20;

inline constexpr std::string_view kServerClass = "TSvrMethodCommon";
inline constexpr std::string_view kProvider = "dspCommandSQL";
inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kDeflate = "deflate";

// The request path under the context ("datasnap/"): "/datasnap/TSvrMethodCommon/dspCommandSQL".
std::string LookupPath(std::string_view context);

// Request body: {"commandText": "..."}.
std::string EncodeRequest(std::string_view commandText);
// The command text, or nothing when the body is not a request; why in *error.
std::optional<std::string> DecodeRequest(std::string_view body, std::string* error);

// Answer body: {"rows": [{"DataValue": "..."}, ...]}. Values that are not
// valid UTF-8 are sent with U+FFFD in place of the bad bytes.
std::string EncodeRows(const std::vector<std::string>& values);
// The installer shows why an answer is refused to the merchant, so the reason
// is in Chinese; a request the server refuses is the operator's, in English.
std::optional<std::vector<std::string>> DecodeRows(std::string_view body, std::string* error);

// Refusal body: {"error": "..."}. DecodeError gives the message, or the body
// itself (cut to a readable length) when it is not one.
std::string EncodeError(std::string_view message);
std::string DecodeError(std::string_view body);

// The deflate content-coding. Inflate refuses more than maxBytes of output
// and anything that is not one complete zlib stream.
std::string Deflate(std::string_view data);
std::optional<std::string> Inflate(std::string_view data, size_t maxBytes = kMaxBodyBytes);

// The body as it goes on the wire, and whether it was compressed.
struct WireBody {
  std::string bytes;
  bool deflated = false;
};
WireBody EncodeBody(std::string body);

}  // namespace qor::wire
