/*
 * Reads the installer's JSON settings resource into ConnectionSettings and refuses any malformed
 * field with a win::Error whose text names the field and its rule. Required strings go through
 * Text, bounded optional numbers through Number with the struct's own defaults as fallback, and
 * the two optional public keys through PublicKey. InstallerSettings parses the embedded resource
 * on its first call and hands out the same object afterwards.
 */
#include "installer/Settings.h"

#include <nlohmann/json.hpp>

#include "installer/win/Error.h"
#include "installer/win/Resources.h"
#include "installer/win/Strings.h"
#include "resource.h"

namespace qor::installer {
namespace {

using nlohmann::json;

[[noreturn]] void Invalid(std::wstring_view what) { throw win::Error(win::FailureText(L"设置资源无效", what)); }

std::wstring Text(const json& document, const char* name) {
  const auto it = document.find(name);
  if (it == document.end() || !it->is_string()) Invalid(L"\"" + win::Utf8ToWide(name) + L"\" 必须是字符串");
  return win::Utf8ToWide(it->get<std::string>());
}

// Absent gives fallback; a present value must be an unsigned integer no greater than max, so a
// negative, fractional or text value is refused, as is "port": 70000 with max 65535.
unsigned long long Number(const json& document, const char* name, unsigned long long fallback, unsigned long long max) {
  const auto it = document.find(name);
  if (it == document.end()) return fallback;
  if (!it->is_number_unsigned() || it->get<unsigned long long>() > max) {
    Invalid(L"\"" + win::Utf8ToWide(name) + L"\" 必须是 0 到 " + std::to_wstring(max) + L" 之间的数");
  }
  return it->get<unsigned long long>();
}

// The key of an optional PEM field; nullopt when it is absent or empty.
std::optional<release::P256PublicKey> PublicKey(const json& document, const char* name) {
  // An absent field reads as empty, but a present one must still be a string.
  const std::wstring pem = document.contains(name) ? Text(document, name) : L"";
  if (pem.empty()) return std::nullopt;
  auto key = release::ParsePublicKeyPem(win::WideToUtf8(pem));
  if (!key) Invalid(L"\"" + win::Utf8ToWide(name) + L"\" 必须是 ECDSA P-256 公钥（PEM）或为空");
  return key;
}

}  // namespace

ConnectionSettings ParseSettings(std::string_view text) {
  // Without exceptions, bad JSON parses to a discarded value, which is not an object, so malformed
  // text also ends in Invalid.
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) Invalid(L"不是 JSON 对象");
  ConnectionSettings settings;
  settings.host = Text(document, "host");
  // The fallback of 0 is refused just below, so an absent port is an error too.
  settings.port = static_cast<WORD>(Number(document, "port", 0, 65535));
  if (settings.port == 0) Invalid(L"\"port\" 必须是 1 到 65535 之间的数");
  settings.protocol = Text(document, "protocol");
  if (settings.protocol != L"http" && settings.protocol != L"https") Invalid(L"\"protocol\" 必须是 http 或 https");
  settings.context = Text(document, "context");
  settings.user = Text(document, "user");
  settings.password = Text(document, "password");
  settings.urlInfoAbout = Text(document, "urlInfoAbout");
  // A resource written before these keys existed has none: the release
  // check then refuses every release.
  settings.releaseKey = PublicKey(document, "releasePublicKey");
  settings.timestampKey = PublicKey(document, "timestampPublicKey");
  // Timeouts are capped at 600000 ms, ten minutes; absent keys keep the struct's defaults.
  constexpr unsigned long long kMaxTimeoutMs = 600000;
  settings.connectTimeoutMs =
      static_cast<DWORD>(Number(document, "connectTimeoutMs", settings.connectTimeoutMs, kMaxTimeoutMs));
  settings.sendTimeoutMs = static_cast<DWORD>(Number(document, "sendTimeoutMs", settings.sendTimeoutMs, kMaxTimeoutMs));
  settings.receiveTimeoutMs =
      static_cast<DWORD>(Number(document, "receiveTimeoutMs", settings.receiveTimeoutMs, kMaxTimeoutMs));
  // 2^62 fits in int64_t, so the cast below never turns negative.
  constexpr unsigned long long kMaxDownloadBytes = std::uint64_t{1} << 62;
  settings.maxUnannouncedDownloadBytes = static_cast<std::int64_t>(
      Number(document, "maxUnannouncedDownloadBytes",
             static_cast<unsigned long long>(settings.maxUnannouncedDownloadBytes), kMaxDownloadBytes));
  return settings;
}

const ConnectionSettings& InstallerSettings() {
  // A function-local static: parsed once on first call; if the parse throws, the static is left
  // unset and the next call parses again.
  static const ConnectionSettings settings = ParseSettings(win::ResourceData(IDR_SETTINGS, L"设置资源"));
  return settings;
}

}  // namespace qor::installer
