#include "installer/win/HttpClient.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

namespace qor::win {
namespace {

// Large reads keep WinHTTP's per-call cost small against the bytes moved.
constexpr DWORD kReadSize = 256 * 1024;
// A read that returns within this time did not wait for the sender.
constexpr DWORD kQuickReadMs = 50;

struct CrackedUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring pathAndQuery;
  bool secure = false;
};

CrackedUrl Crack(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    ThrowWinHttp(L"不是有效的地址", url.empty() ? ERROR_WINHTTP_INVALID_URL : ::GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    ThrowWinHttp(L"不是 http 或 https 地址", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  CrackedUrl cracked;
  cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  cracked.port = parts.nPort;
  cracked.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  cracked.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (cracked.pathAndQuery.empty()) cracked.pathAndQuery = L"/";
  cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return cracked;
}

// The announced length as text: the numeric form of the query is 32 bits only.
// -1 when the body's length is not announced (chunked, or up to the close).
std::int64_t QueryContentLength(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof(text);
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
    return -1;
  const std::string digits = WideToUtf8(std::wstring_view(text, size / sizeof(wchar_t)));
  std::int64_t length = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  return ec == std::errc() && end == digits.data() + digits.size() && length >= 0 ? length : -1;
}

}  // namespace

HttpProtocolError::HttpProtocolError(DWORD status)
    : Error(L"服务器返回了 HTTP 状态 " + std::to_wstring(status), static_cast<long>(status)) {}

HttpTransferError::HttpTransferError(std::wstring_view what, DWORD code)
    : Error(what, WinHttpCause(code), static_cast<long>(code)) {}

HttpBodyTooLarge::HttpBodyTooLarge(std::int64_t limit)
    : HttpBodySizeRefused(L"内容超过 " + std::to_wstring(limit) + L" 字节", ERROR_FILE_TOO_LARGE) {}

HttpLengthMismatch::HttpLengthMismatch(std::int64_t announced, std::int64_t expected)
    : HttpBodySizeRefused(
          L"应答声明的长度是 " + std::to_wstring(announced) + L" 字节，应为 " + std::to_wstring(expected) + L" 字节",
          ERROR_INVALID_DATA) {}

bool HttpClient::Connected() const {
  CriticalSectionLock hold(lock_);
  return static_cast<bool>(request_);
}

void HttpClient::Disconnect() {
  // Closing the handles is WinHTTP's way to cancel a call blocked in them on
  // another thread; that call then fails and the Get in progress ends.
  CriticalSectionLock hold(lock_);
  request_.reset();
  connection_.reset();
  session_.reset();
}

void HttpClient::Stop() {
  CriticalSectionLock hold(lock_);
  stopped_ = true;
  Disconnect();
}

bool HttpClient::Stopped() const {
  CriticalSectionLock hold(lock_);
  return stopped_;
}

HINTERNET HttpClient::Request() const {
  CriticalSectionLock hold(lock_);
  if (!request_) throw HttpTransferError(L"下载已停止", ERROR_WINHTTP_OPERATION_CANCELLED);
  return request_->Handle();
}

std::wstring HttpClient::ResponseHeader(const wchar_t* name) const {
  CriticalSectionLock hold(lock_);
  return request_ ? request_->Header(name) : std::wstring();
}

void HttpClient::Get(const std::wstring& url, HttpBodyTarget& target, const std::wstring& headers,
                     std::int64_t rangeFrom) {
  Disconnect();
  responseCode_ = 0;
  announcedLength_ = -1;
  const CrackedUrl cracked = Crack(url);
  {
    // Checked under the lock that Stop takes: a Stop that came before can
    // never be followed by a connection.
    CriticalSectionLock hold(lock_);
    if (stopped_) throw HttpTransferError(L"下载已停止", ERROR_WINHTTP_OPERATION_CANCELLED);
    session_ = OpenHttpSession(timeouts);
    connection_ = ConnectHttp(session_.get(), cracked.host, cracked.port);
    request_.emplace(connection_.get(), L"GET", cracked.pathAndQuery, cracked.secure);
  }
  if (!::WinHttpSendRequest(Request(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    throw HttpTransferError(L"请求无法发送", LastWinHttpError());
  if (!::WinHttpReceiveResponse(Request(), nullptr)) throw HttpTransferError(L"没有应答", LastWinHttpError());
  responseCode_ = HttpStatusCode(Request());
  const bool success = responseCode_ / 100 == 2;
  const std::int64_t announced = QueryContentLength(Request());
  announcedLength_ = announced;
  // A part is the rest of the package from where it was asked.
  const std::int64_t expected =
      expectedLength >= 0 && responseCode_ == 206 ? expectedLength - rangeFrom : expectedLength;
  // A package of known length is refused on the word of a different one,
  // before a byte of it is read or written.
  if (success && expected >= 0 && announced >= 0 && announced != expected)
    throw HttpLengthMismatch(announced, expected);
  // An empty 2xx body is a body all the same: its receiver hears it begin and
  // end, and judges what (nothing) arrived.
  if (announced != 0 || success) {
    if (success) target.BodyBegins();
    ReadBody(announced, BodyLimit(announced, success ? expected : -1), success ? &target : nullptr);
  }
  if (!success) throw HttpProtocolError(responseCode_);
}

// The most a body may bring: a package no more than its expected length (-1:
// none, or no package), and no body of unannounced length more than the
// limit on those.
std::int64_t HttpClient::BodyLimit(std::int64_t announced, std::int64_t expected) const {
  std::int64_t limit = announced < 0 ? maxUnannouncedLength : INT64_MAX;
  if (expected >= 0) limit = std::min(limit, expected);
  return limit;
}

// Bytes past `limit` end the body in HttpBodyTooLarge before they reach the
// target.
void HttpClient::ReadBody(std::int64_t announced, std::int64_t limit, HttpBodyTarget* target) {
  if (OnWorkBegin) OnWorkBegin(announced > 0 ? announced : 0);
  // The end event comes on every path out of the body, a break-off included.
  const scope_exit end([this] {
    if (OnWorkEnd) OnWorkEnd();
  });
  std::vector<std::byte> buffer(kReadSize);
  std::int64_t count = 0;
  DWORD grown = 0;
  for (;;) {
    // Ask what has arrived before reading: under Wine a read larger than that
    // blocks until its buffer is full, which would hold back progress, lose
    // the bytes of a stalled body and keep a Disconnect waiting while the
    // sender trickles. But what has arrived is at most 8 KiB there, and a
    // read costs a posted message: so reads grow beyond it, up to 256 KiB,
    // for as long as they come back full at once, and drop back to what has
    // arrived as soon as one has to wait.
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(Request(), &available))
      throw HttpTransferError(L"内容无法读取", LastWinHttpError());
    if (available == 0) break;
    DWORD wanted = std::min(std::max(available, grown), kReadSize);
    if (announced > count) wanted = static_cast<DWORD>(std::min<std::int64_t>(wanted, announced - count));
    const DWORD started = ::GetTickCount();
    DWORD read = 0;
    if (!::WinHttpReadData(Request(), buffer.data(), wanted, &read))
      throw HttpTransferError(L"内容无法读取", LastWinHttpError());
    if (read == 0) break;
    grown = read == wanted && ::GetTickCount() - started < kQuickReadMs ? wanted * 2 : 0;
    if (read > limit - count) throw HttpBodyTooLarge(limit);
    if (target) target->Write(buffer.data(), read);
    count += read;
    if (OnWork) OnWork(count);
  }
  if (announced > 0 && count < announced) throw HttpTransferError(L"内容中断", ERROR_WINHTTP_CONNECTION_ERROR);
}

}  // namespace qor::win
