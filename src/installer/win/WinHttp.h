#pragma once

#include <string>
#include <string_view>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

#include <winhttp.h>

namespace qor::win {

namespace detail {
inline void WinHttpCloseHandleIgnoringResult(HINTERNET h) { ::WinHttpCloseHandle(h); }
}  // namespace detail

using unique_hinternet = unique_any<HINTERNET, detail::WinHttpCloseHandleIgnoringResult>;

struct HttpTimeouts {
  DWORD connectMs;
  DWORD sendMs;
  DWORD receiveMs;
};

// A WinHTTP session with the system's proxy and the given time-outs (name
// resolution is bounded by the connect time-out).
unique_hinternet OpenHttpSession(const HttpTimeouts& timeouts);
// A connection handle for one server; no network traffic happens yet.
unique_hinternet ConnectHttp(HINTERNET session, const std::wstring& host, INTERNET_PORT port);

// The error of the last failed WinHTTP call. Wine reports a lapsed receive
// time-out as the socket's WSAETIMEDOUT (10060) where Windows gives
// ERROR_WINHTTP_TIMEOUT: both come out as the latter, so that messages and
// log lines name the same code on both.
DWORD LastWinHttpError();
// The status of the response that arrived on the request; raises when it has none.
DWORD HttpStatusCode(HINTERNET request);

// One request on a connection. Redirects are never followed: a 3xx is the
// answer, as any other status is.
class HttpRequest {
 public:
  HttpRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& path, bool secure);

  // Sends the headers ("Name: value\r\n" lines) and the body, and waits for
  // the response headers.
  void Send(const std::wstring& headers, std::string_view body);
  DWORD StatusCode() const { return HttpStatusCode(Handle()); }
  // The header's value, empty when the response has none.
  std::wstring Header(const wchar_t* name) const;
  // The whole body; raises when it exceeds maxBytes.
  std::string ReadBody(size_t maxBytes) const;
  HINTERNET Handle() const { return request_.get(); }

 private:
  unique_hinternet request_;
};

// A readable text for a WinHTTP error code (the common ones spelled out,
// since the system's message table may not hold them); empty when there is none.
std::wstring WinHttpErrorText(DWORD code);
// The cause part of a WinHTTP failure: "<text> (WinHTTP 错误 N)".
std::wstring WinHttpCause(DWORD code);
// Raises Error(what, WinHttpCause(code)) carrying the code.
[[noreturn]] void ThrowWinHttp(std::wstring_view what, DWORD code);

}  // namespace qor::win
