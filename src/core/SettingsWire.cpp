/*
 * Encodes and decodes the JSON bodies of the settings lookup and handles their compression. Every
 * decoder goes through ParseObject, which parses without exceptions and requires a top-level
 * object. Every encoder goes through Dump, which replaces bad UTF-8 instead of throwing.
 * EncodeBody picks the plain or deflated form by size, and Inflate bounds how far a compressed
 * body may expand.
 */
#include "core/SettingsWire.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "core/Inflater.h"

namespace qor::wire {
namespace {

using nlohmann::json;

std::optional<json> ParseObject(std::string_view body, std::string* error) {
  // With exceptions off, bad JSON yields a discarded value instead of a throw; the next check
  // turns it into an error.
  json document = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    if (error) *error = "the body is not JSON";
    return std::nullopt;
  }
  if (!document.is_object()) {
    if (error) *error = "the body is not a JSON object";
    return std::nullopt;
  }
  return document;
}

// error_handler_t::replace makes dump write U+FFFD for invalid UTF-8, where the default handler
// would throw.
std::string Dump(const json& document) { return document.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string LookupPath(std::string_view context) {
  std::string path = "/";
  path += context;
  // Example: context "datasnap" or "datasnap/" both give
  // "/datasnap/TSvrMethodCommon/dspCommandSQL"; an empty context gives
  // "/TSvrMethodCommon/dspCommandSQL".
  if (path.back() != '/') path += '/';
  path += kServerClass;
  path += '/';
  path += kProvider;
  return path;
}

std::string EncodeRequest(std::string_view commandText) {
  return Dump(json{{"commandText", std::string(commandText)}});
}

std::optional<std::string> DecodeRequest(std::string_view body, std::string* error) {
  auto document = ParseObject(body, error);
  if (!document) return std::nullopt;
  const auto it = document->find("commandText");
  if (it == document->end() || !it->is_string()) {
    if (error) *error = "the request has no string \"commandText\"";
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::string EncodeRows(const std::vector<std::string>& values) {
  json rows = json::array();
  for (const auto& value : values) rows.push_back(json{{"DataValue", value}});
  return Dump(json{{"rows", std::move(rows)}});
}

std::optional<std::vector<std::string>> DecodeRows(std::string_view body, std::string* error) {
  // ParseObject's English reason is dropped here so the merchant sees only the Chinese one.
  auto document = ParseObject(body, nullptr);
  if (!document) {
    if (error) *error = "应答不是 JSON 对象";
    return std::nullopt;
  }
  const auto rows = document->find("rows");
  if (rows == document->end() || !rows->is_array()) {
    if (error) *error = "应答中没有 \"rows\" 数组";
    return std::nullopt;
  }
  std::vector<std::string> values;
  values.reserve(rows->size());
  for (const auto& row : *rows) {
    // find is called only on objects; a row that is not an object with a string DataValue refuses
    // the whole answer instead of being skipped.
    const auto value = row.is_object() ? row.find("DataValue") : row.end();
    if (!row.is_object() || value == row.end() || !value->is_string()) {
      if (error) *error = "有一行没有字符串 \"DataValue\"";
      return std::nullopt;
    }
    values.push_back(value->get<std::string>());
  }
  return values;
}

std::string EncodeError(std::string_view message) { return Dump(json{{"error", std::string(message)}}); }

std::string DecodeError(std::string_view body) {
  if (auto document = ParseObject(body, nullptr)) {
    const auto it = document->find("error");
    if (it != document->end() && it->is_string()) return it->get<std::string>();
  }
  constexpr size_t kShown = 200;
  // A body that is not an error object is shown as is, cut to its first 200 bytes.
  return std::string(body.substr(0, kShown));
}

std::string Deflate(std::string_view data) {
  // compressBound is zlib's worst-case output size; compress2 writes the actual length back into
  // size, and resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

std::optional<std::string> Inflate(std::string_view data, size_t maxBytes) {
  Inflater inflater(maxBytes);
  // Only a feed that leaves the Inflater in kComplete gives output; any other state gives nullopt.
  if (inflater.Feed(data) != Inflater::State::kComplete) return std::nullopt;
  return std::move(inflater.Output());
}

WireBody EncodeBody(std::string body) {
  // A body of exactly 1024 bytes goes plain; one of 1025 bytes is deflated.
  if (body.size() <= kCompressMoreThan) return {std::move(body), false};
  return {Deflate(body), true};
}

}  // namespace qor::wire
