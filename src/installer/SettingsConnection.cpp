#include "installer/SettingsConnection.h"

#include "core/Base64.h"
#include "core/SettingsWire.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::installer {
namespace {

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

void SettingsConnection::Fail(std::wstring_view what, long code) const {
  throw win::Error(L"设置服务器 " + settings_.protocol + L"://" + settings_.host + L":" +
                       std::to_wstring(settings_.port) + L"/ " + std::wstring(what),
                   code);
}

void SettingsConnection::Open() {
  if (Connected()) return;
  session_ = win::OpenHttpSession({settings_.connectTimeoutMs, settings_.sendTimeoutMs, settings_.receiveTimeoutMs});
  connection_ = win::ConnectHttp(session_.get(), settings_.host, settings_.port);
}

void SettingsConnection::Close() {
  connection_.reset();
  session_.reset();
}

std::vector<std::string> SettingsConnection::Run(std::string_view commandText) {
  Open();
  const std::wstring path = win::Utf8ToWide(wire::LookupPath(win::WideToUtf8(settings_.context)));
  win::HttpRequest request(connection_.get(), L"POST", path, settings_.protocol == L"https");

  const wire::WireBody body = wire::EncodeBody(wire::EncodeRequest(commandText));
  std::wstring headers = L"Content-Type: " + Widen(wire::kJsonType) + L"\r\nAccept: application/json\r\n" +
                         L"Accept-Encoding: " + Widen(wire::kDeflate) + L"\r\n";
  if (body.deflated) headers += L"Content-Encoding: " + Widen(wire::kDeflate) + L"\r\n";
  headers += L"Authorization: Basic " +
             Widen(Base64Encode(win::WideToUtf8(settings_.user) + ":" + win::WideToUtf8(settings_.password))) + L"\r\n";
  try {
    request.Send(headers, body.bytes);
  } catch (const win::Error& e) {
    Fail(win::WinHttpFailureText(L"没有应答", static_cast<DWORD>(e.Code())), e.Code());
  }

  const DWORD status = request.StatusCode();
  std::string answer;
  try {
    answer = request.ReadBody(wire::kMaxBodyBytes);
  } catch (const win::Error& e) {
    Fail(L"的应答无法读取：" + e.Message(), e.Code());
  }
  const std::wstring encoding = request.Header(L"Content-Encoding");
  if (encoding == Widen(wire::kDeflate)) {
    auto inflated = wire::Inflate(answer);
    if (!inflated) Fail(L"的应答格式错误：压缩的内容已损坏");
    answer = std::move(*inflated);
  } else if (!encoding.empty()) {
    Fail(L"的应答格式错误：未知的内容编码 \"" + encoding + L"\"");
  }

  if (status != 200) {
    const std::wstring message = win::Utf8ToWide(wire::DecodeError(answer));
    const std::wstring code = L" (HTTP " + std::to_wstring(status) + L")";
    if (status == 401) Fail(L"拒绝了登录凭据" + code + L"：" + message);
    if (status == 400) Fail(L"拒绝了查询" + code + L"：" + message);
    Fail(L"返回了错误" + code + L"：" + message);
  }
  std::string error;
  auto rows = wire::DecodeRows(answer, &error);
  if (!rows) Fail(L"的应答格式错误：" + win::Utf8ToWide(error));
  return std::move(*rows);
}

}  // namespace qor::installer
