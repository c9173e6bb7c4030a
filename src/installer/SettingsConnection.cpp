/*
 * Sends command texts to the settings server over a WinHTTP session and connection that Open makes
 * on first need and Close drops, and turns every failure into a win::Error whose text starts with
 * the server's address. Run encodes the command as a request body, deflated when EncodeBody chose
 * to, and POSTs it with Basic credentials to the lookup path under the configured context. It
 * reads at most kMaxBodyBytes of answer and inflates a deflate-encoded one, then maps a non-200
 * status to an error carrying the server's message and decodes the rows of a 200 answer. Each Fail
 * overload never returns, so the code after it runs only on success.
 */
#include "installer/SettingsConnection.h"

#include "core/Base64.h"
#include "core/SettingsWire.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::installer {
namespace {

constexpr wchar_t kMalformed[] = L"的应答格式错误";

// Copies each char into a wchar_t unchanged, so it is only right for ASCII text such as the wire
// constants.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::wstring SettingsConnection::Server() const {
  return L"设置服务器 " + settings_.protocol + L"://" + settings_.host + L":" + std::to_wstring(settings_.port) + L"/ ";
}

void SettingsConnection::Fail(std::wstring_view what) const { throw win::Error(Server() + std::wstring(what)); }

void SettingsConnection::Fail(std::wstring_view what, std::wstring cause, long code) const {
  throw win::Error(Server() + std::wstring(what), std::move(cause), code);
}

// Keeps the failed call's own cause and code, but puts this server's address and what before them.
void SettingsConnection::Fail(std::wstring_view what, const win::Error& cause) const {
  Fail(what, cause.Cause(), cause.Code());
}

void SettingsConnection::Open() {
  // Tests the connection handle only, so a session left without a connection is opened again.
  if (Connected()) return;
  try {
    session_ = win::OpenHttpSession({settings_.connectTimeoutMs, settings_.sendTimeoutMs, settings_.receiveTimeoutMs});
    connection_ = win::ConnectHttp(session_.get(), settings_.host, settings_.port);
  } catch (const win::Error& e) {
    // Drops a session that was already opened when the connection failed, so Connected stays false
    // and the next Open starts afresh.
    Close();
    Fail(L"无法打开连接", e);
  }
}

void SettingsConnection::Close() {
  connection_.reset();
  session_.reset();
}

std::vector<std::string> SettingsConnection::Run(std::string_view commandText) {
  Open();
  // The context goes to LookupPath as UTF-8, and the path it answers comes back as wide text.
  const std::wstring path = win::Utf8ToWide(wire::LookupPath(win::WideToUtf8(settings_.context)));
  // TLS is used only when the protocol is exactly "https".
  win::HttpRequest request(connection_.get(), L"POST", path, settings_.protocol == L"https");

  const wire::WireBody body = wire::EncodeBody(wire::EncodeRequest(commandText));
  std::wstring headers = L"Content-Type: " + Widen(wire::kJsonType) + L"\r\nAccept: application/json\r\n" +
                         L"Accept-Encoding: " + Widen(wire::kDeflate) + L"\r\n";
  // Deflate is always offered for the answer, but the request claims it only when EncodeBody
  // actually deflated the body.
  if (body.deflated) headers += L"Content-Encoding: " + Widen(wire::kDeflate) + L"\r\n";
  // Basic credentials are the base64 of the UTF-8 text "user:password".
  headers += L"Authorization: Basic " +
             Widen(Base64Encode(win::WideToUtf8(settings_.user) + ":" + win::WideToUtf8(settings_.password))) + L"\r\n";
  try {
    request.Send(headers, body.bytes);
  } catch (const win::Error& e) {
    Fail(L"没有应答", e);
  }

  DWORD status = 0;
  std::string answer;
  try {
    // The status and the body are read in one guarded step; a failure in either is reported as an
    // unreadable answer.
    status = request.StatusCode();
    answer = request.ReadBody(wire::kMaxBodyBytes);
  } catch (const win::Error& e) {
    Fail(L"的应答无法读取", e);
  }
  // The answer is decoded before the status is checked, so an error answer's message can still be
  // read when it is deflated; any encoding other than deflate or none fails as malformed.
  const std::wstring encoding = request.Header(L"Content-Encoding");
  if (encoding == Widen(wire::kDeflate)) {
    auto inflated = wire::Inflate(answer);
    if (!inflated) Fail(kMalformed, L"压缩的内容已损坏");
    answer = std::move(*inflated);
  } else if (!encoding.empty()) {
    Fail(kMalformed, L"未知的内容编码 \"" + encoding + L"\"");
  }

  // For example, status 401 gives "拒绝了登录凭据 (HTTP 401)", and status 302 gives "返回了错误 (HTTP 302)".
  if (status != 200) {
    // The server's own message is the cause; an answer without one (a
    // redirect, say) is named by its status alone.
    const std::wstring what = (status == 401   ? L"拒绝了登录凭据"
                               : status == 400 ? L"拒绝了查询"
                                               : L"返回了错误") +
                              std::wstring(L" (HTTP ") + std::to_wstring(status) + L")";
    const std::wstring message = win::Utf8ToWide(wire::DecodeError(answer));
    // Without a decoded message the error carries no cause and code 0; with one, the status
    // becomes its code.
    if (message.empty()) Fail(what);
    Fail(what, message, static_cast<long>(status));
  }
  std::string error;
  // An empty result means the rows could not be decoded, and DecodeRows' error text becomes the
  // cause.
  auto rows = wire::DecodeRows(answer, &error);
  if (!rows) Fail(kMalformed, win::Utf8ToWide(error));
  return std::move(*rows);
}

}  // namespace qor::installer
