/*
 * Serves the option lookup over HTTP with cpp-httplib. Each POST to the lookup path passes, in
 * order, the Basic credentials check, the content-coding check, a body read bounded by
 * wire::kMaxBodyBytes, decoding, and recognition of the command; only then is one key read from
 * the store. Every refusal is a JSON error body with its status, deflated when the client accepts
 * deflate. The route keeps references to config and store, so both must outlive the server; the
 * exception, error and logger handlers give every other outcome the same JSON form.
 */
#include "server/SettingsService.h"

#include <cstdio>

#include "core/Base64.h"
#include "core/OptionLookup.h"
#include "core/SettingsWire.h"

namespace qor::server {
namespace {

// EncodeBody reports in wireBody.deflated whether it actually deflated, and Content-Encoding is
// set only then.
void Answer(httplib::Response& res, int status, std::string body, bool clientTakesDeflate) {
  res.status = status;
  wire::WireBody wireBody =
      clientTakesDeflate ? wire::EncodeBody(std::move(body)) : wire::WireBody{std::move(body), false};
  if (wireBody.deflated) res.set_header("Content-Encoding", std::string(wire::kDeflate));
  res.set_content(std::move(wireBody.bytes), std::string(wire::kJsonType));
}

void Refuse(httplib::Response& res, int status, const std::string& message, bool clientTakesDeflate) {
  Answer(res, status, wire::EncodeError(message), clientTakesDeflate);
}

bool TakesDeflate(const httplib::Request& req) {
  const std::string accepted = req.get_header_value("Accept-Encoding");
  // A plain substring test: "gzip, deflate" counts as accepting deflate.
  return accepted.find(wire::kDeflate) != std::string::npos;
}

// True when the request carries the configured user and password.
bool Authorised(const httplib::Request& req, const ServerConfig& config) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBasic = "Basic ";
  // The prefix must match exactly, case included; a header shorter than it also fails the compare.
  if (header.compare(0, kBasic.size(), kBasic) != 0) return false;
  const auto decoded = Base64Decode(std::string_view(header).substr(kBasic.size()));
  if (!decoded) return false;
  // Split at the first colon, so a password may contain colons but a user may not.
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return false;
  // Both halves are compared in full, so timing tells nothing about which was wrong.
  const bool userOk = ConstantTimeEquals(decoded->substr(0, colon), config.user);
  const bool passwordOk = ConstantTimeEquals(decoded->substr(colon + 1), config.password);
  return userOk && passwordOk;
}

}  // namespace

void InstallSettingsService(httplib::Server& server, const ServerConfig& config, OptionStore& store) {
  const std::string path = wire::LookupPath(config.context);
  server.Post(path, [&config, &store](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& readContent) {
    const bool deflateBack = TakesDeflate(req);
    if (!Authorised(req, config)) {
      res.set_header("WWW-Authenticate", "Basic realm=\"qor-settings\"");
      Refuse(res, 401, "wrong user or password", deflateBack);
      return;
    }
    // The transport undoes the codings it knows and passes others through as
    // they are; the protocol has exactly one.
    const std::string coding = req.get_header_value("Content-Encoding");
    if (!coding.empty() && coding != wire::kDeflate) {
      Refuse(res, 415, "unsupported content-coding \"" + coding + "\" (deflate only)", deflateBack);
      return;
    }
    // The transport has already undone the content-coding; reading stops at
    // the bound so a small compressed body cannot claim unbounded memory.
    std::string body;
    bool tooLarge = false;
    // Returning false stops the reader, so no more of an oversized body is kept.
    readContent([&](const char* data, size_t length) {
      if (body.size() + length > wire::kMaxBodyBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (tooLarge) {
      Refuse(res, 413, "the request is larger than " + std::to_string(wire::kMaxBodyBytes) + " bytes", deflateBack);
      return;
    }
    std::string error;
    const auto command = wire::DecodeRequest(body, &error);
    if (!command) {
      Refuse(res, 400, "malformed request: " + error, deflateBack);
      return;
    }
    const RecognisedLookup lookup = RecogniseOptionLookup(*command);
    if (!lookup.ok) {
      Refuse(res, 400, "only the option lookup is accepted: " + lookup.reason, deflateBack);
      return;
    }
    // Only the recognised key reaches the store; the answer is its rows.
    Answer(res, 200, wire::EncodeRows(store.Lookup(lookup.key)), deflateBack);
  });

  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown failure";
    try {
      // Rethrowing is how the message is read out of an exception_ptr; anything not derived from
      // std::exception keeps "unknown failure".
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "qor-settings: internal error: %s\n", what.c_str());
    // The detail goes only to stderr; the client gets a fixed, uncompressed message.
    Refuse(res, 500, "internal error of the settings server", false);
  });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // Responses that already carry a body, such as the route's own refusals, are left alone; only
    // the transport's bare errors get a JSON message.
    if (!res.body.empty()) return;
    const std::string message = res.status == 404   ? "no such resource: " + req.path
                                : res.status == 405 ? "method not allowed"
                                : res.status == 415 ? "unsupported content-coding"
                                                    : "request refused";
    Refuse(res, res.status, message, false);
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Method, path and status only: never a header, so never the credentials.
    if (res.status != 200)
      std::fprintf(stderr, "qor-settings: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
}

}  // namespace qor::server
