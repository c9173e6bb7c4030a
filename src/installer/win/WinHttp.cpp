/*
 * Opens WinHTTP sessions, connections and requests, and turns each failure into an Error that
 * carries a readable cause and the numeric code. A session tries the automatic proxy first, then
 * the user's Internet Options proxy, then the default access type, and OpenHttpSession then bounds
 * every wait on it. A request is made on a connection and sent with Send, which also waits for the
 * response headers; StatusCode, Header and ReadBody read what that response brought. Send and
 * ReadBody take their error through LastWinHttpError, so a lapsed time-out gives the same code on
 * Wine and Windows.
 */
#include "installer/win/WinHttp.h"

#include "installer/win/Error.h"
#include "installer/win/ScopeExit.h"

namespace qor::win {
namespace {

constexpr wchar_t kUserAgent[] = L"QorInt/1.0";
// The system's proxy: WinHTTP's automatic mode where Windows has it (8.1 and
// later); before that, the proxy the user set in Internet Options.
unique_hinternet OpenSessionWithSystemProxy() {
  // A null handle here is not an error yet: the IE settings and then the default access type are
  // tried before anything throws.
  unique_hinternet session(::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
  if (session) return session;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (::WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
    // The strings this call hands back are the caller's to free with GlobalFree; the guard frees
    // each non-null one when the block is left, including by the return after a successful open.
    const scope_exit release([&] {
      for (LPWSTR s : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass})
        if (s) ::GlobalFree(s);
    });
    // Only a named proxy is taken from these settings; an auto-config URL alone falls through to
    // the default access type.
    if (ie.lpszProxy) {
      session.reset(::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, ie.lpszProxy,
                                  ie.lpszProxyBypass ? ie.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0));
      if (session) return session;
    }
  }
  session.reset(
      ::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) ThrowWinHttp(L"无法打开 HTTP 会话", ::GetLastError());
  return session;
}

}  // namespace

unique_hinternet OpenHttpSession(const HttpTimeouts& timeouts) {
  unique_hinternet session = OpenSessionWithSystemProxy();
  // WinHttpSetTimeouts takes resolve, connect, send and receive in that order, so connectMs fills
  // the first two: {5000, 10000, 30000} gives resolve 5000, connect 5000, send 10000, receive
  // 30000.
  if (!::WinHttpSetTimeouts(session.get(), static_cast<int>(timeouts.connectMs), static_cast<int>(timeouts.connectMs),
                            static_cast<int>(timeouts.sendMs), static_cast<int>(timeouts.receiveMs))) {
    ThrowWinHttp(L"无法设置 HTTP 超时", ::GetLastError());
  }
  // Waiting for the response headers has a time-out of its own, which Wine
  // leaves unbounded: a server that accepts and never answers would hold the
  // caller forever.
  DWORD receiveResponse = timeouts.receiveMs;
  if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveResponse,
                          sizeof(receiveResponse))) {
    ThrowWinHttp(L"无法设置 HTTP 超时", ::GetLastError());
  }
  return session;
}

unique_hinternet ConnectHttp(HINTERNET session, const std::wstring& host, INTERNET_PORT port) {
  unique_hinternet connection(::WinHttpConnect(session, host.c_str(), port, 0));
  if (!connection) ThrowWinHttp(L"无法打开到 " + host + L" 的连接", ::GetLastError());
  return connection;
}

// A null version selects WinHTTP's default, and secure adds WINHTTP_FLAG_SECURE so the request
// goes over TLS.
HttpRequest::HttpRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& path, bool secure)
    : request_(::WinHttpOpenRequest(connection, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0)) {
  if (!request_) ThrowWinHttp(L"无法创建 HTTP 请求", ::GetLastError());
  // This is set on the request before any send, so a failure throws at construction and a request
  // never goes out with redirects enabled.
  DWORD disable = WINHTTP_DISABLE_REDIRECTS;
  if (!::WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable))) {
    ThrowWinHttp(L"无法关闭重定向", ::GetLastError());
  }
}

void HttpRequest::Send(const std::wstring& headers, std::string_view body) {
  // WinHttpSendRequest takes the header length in wide characters and the body as both the
  // optional data and the total length, so the whole body goes in this one call; an empty body
  // sends zero bytes.
  if (!::WinHttpSendRequest(request_.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                            static_cast<DWORD>(body.size()), 0)) {
    ThrowWinHttp(L"请求无法发送", LastWinHttpError());
  }
  if (!::WinHttpReceiveResponse(request_.get(), nullptr)) {
    ThrowWinHttp(L"没有应答", LastWinHttpError());
  }
}

// The first query passes no buffer to learn the size; it fails with ERROR_INSUFFICIENT_BUFFER only
// when the header is present, and any other outcome gives an empty string.
std::wstring HttpRequest::Header(const wchar_t* name) const {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CUSTOM, name, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CUSTOM, name, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  // The first size counts bytes including the terminator and a successful second call leaves the
  // bytes without it: "abc" reports 8 and then 6, three characters.
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::string HttpRequest::ReadBody(size_t maxBytes) const {
  std::string body;
  char buffer[16384];
  for (;;) {
    DWORD read = 0;
    if (!::WinHttpReadData(request_.get(), buffer, sizeof(buffer), &read)) {
      // A failure in the middle of the body throws, and what was read so far is discarded.
      ThrowWinHttp(L"应答无法读取", LastWinHttpError());
    }
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) return body;
    // The check comes before appending, so the result never exceeds maxBytes: with maxBytes 16384,
    // a body of exactly 16384 bytes is returned and one more byte throws.
    if (body.size() + read > maxBytes) {
      throw Error(L"应答超过 " + std::to_wstring(maxBytes) + L" 字节");
    }
    body.append(buffer, read);
  }
}

DWORD LastWinHttpError() {
  const DWORD code = ::GetLastError();
  return code == WSAETIMEDOUT ? ERROR_WINHTTP_TIMEOUT : code;
}

DWORD HttpStatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  // WINHTTP_QUERY_FLAG_NUMBER returns the status as a DWORD instead of text, so size is the byte
  // size of that DWORD.
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    ThrowWinHttp(L"应答没有状态码", ::GetLastError());
  }
  return status;
}

std::wstring WinHttpErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return L"无法连接服务器";
    case ERROR_WINHTTP_TIMEOUT:
      return L"操作超时";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return L"无法解析服务器名称";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return L"连接被重置或关闭";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return L"服务器的应答不是有效的 HTTP";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return L"安全通道失败（证书或 TLS）";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return L"操作已取消";
  }
  // Any other code falls back to the system's message table.
  return SystemMessage(code);
}

std::wstring WinHttpCause(DWORD code) {
  return CauseText(WinHttpErrorText(code), L"WinHTTP 错误 " + std::to_wstring(code));
}

void ThrowWinHttp(std::wstring_view what, DWORD code) {
  throw Error(what, WinHttpCause(code), static_cast<long>(code));
}

}  // namespace qor::win
