#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "installer/win/CriticalSection.h"
#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/WinHttp.h"

namespace qor::win {

// A status other than 2xx (redirections included); Code() is the status.
class HttpProtocolError : public Error {
 public:
  explicit HttpProtocolError(DWORD status);
};

// A 2xx body the client refused for its size, before or while it arrived:
// what was read of it is no package.
class HttpBodySizeRefused : public Error {
 public:
  using Error::Error;
};

// A body grew past the length it was expected to have, or (without one) past
// the limit on a body of unannounced length; Code() is ERROR_FILE_TOO_LARGE.
class HttpBodyTooLarge : public HttpBodySizeRefused {
 public:
  explicit HttpBodyTooLarge(std::int64_t limit);
};

// A 2xx answer announced a length other than the expected one; nothing of
// its body was read. Code() is ERROR_INVALID_DATA.
class HttpLengthMismatch : public HttpBodySizeRefused {
 public:
  HttpLengthMismatch(std::int64_t announced, std::int64_t expected);
};

// The transfer itself failed: no connection, no answer, or a body that broke
// off, reset or stalled past the receive time-out. Code() is the WinHTTP
// error. Failures of the body's target are never this.
class HttpTransferError : public Error {
 public:
  HttpTransferError(std::wstring_view what, DWORD code);
};

// Where the body of a successful response goes, as it arrives.
class HttpBodyTarget {
 public:
  virtual ~HttpBodyTarget() = default;
  // A 2xx body begins (an empty one too); the status and the header fields
  // can be read from the client now. Whatever it throws ends the Get before
  // any byte of the body is read.
  virtual void BodyBegins() = 0;
  virtual void Write(const std::byte* data, std::size_t size) = 0;
};

// One GET at a time over WinHTTP: redirections are not followed, the
// system's proxy and certificate store are used, https when the address says
// so. Every body (also of an error status) raises a begin event with the
// announced length (0 when none is announced), work events with the running
// count, and an end event, also when the body breaks off. An error status
// that announces a length of 0 raises none; a 2xx one raises begin and end.
class HttpClient {
 public:
  std::function<void(std::int64_t total)> OnWorkBegin;
  std::function<void(std::int64_t count)> OnWork;
  std::function<void()> OnWorkEnd;
  // No byte for receiveMs, before the response or inside a body: the
  // transfer has broken off.
  HttpTimeouts timeouts{30000, 60000, 60000};
  // A body without an announced length (chunked, or up to the close) ends
  // in HttpBodyTooLarge before it passes this many bytes: nothing else would
  // stop it before the disk is full.
  std::int64_t maxUnannouncedLength = INT64_MAX;
  // The length a 2xx body must have, -1 when none is known. An announced
  // length other than this ends in HttpLengthMismatch before the body is
  // read; a body that brings more ends in HttpBodyTooLarge before those
  // bytes reach the target, whatever was announced.
  std::int64_t expectedLength = -1;

  // Performs the GET, with the given header lines ("Name: value\r\n" each)
  // added, and writes a 2xx body into the target. When the headers ask for
  // the rest from rangeFrom, a 206 answer is held to the expected length less
  // that. Throws HttpProtocolError for any other status (after reading its
  // body), HttpTransferError when the transfer fails, and Error with the
  // Windows error code for every other failure.
  void Get(const std::wstring& url, HttpBodyTarget& target, const std::wstring& headers = {},
           std::int64_t rangeFrom = 0);
  // The status of the last response, 0 before one arrived.
  DWORD ResponseCode() const { return responseCode_; }
  // The length the last response announced, -1 when it announced none.
  std::int64_t AnnouncedLength() const { return announcedLength_; }
  // A header field of the response in progress; empty when it has none.
  std::wstring ResponseHeader(const wchar_t* name) const;

  // Safe from any thread: a Get in progress then fails with a cancellation.
  bool Connected() const;
  void Disconnect();
  // Disconnects for good: a Get in progress fails, and so does every later
  // one, before it connects. Safe from any thread.
  void Stop();
  bool Stopped() const;

 private:
  HINTERNET Request() const;
  std::int64_t BodyLimit(std::int64_t announced, std::int64_t expected) const;
  void ReadBody(std::int64_t announced, std::int64_t limit, HttpBodyTarget* target);

  mutable CriticalSection lock_;
  unique_hinternet session_;
  unique_hinternet connection_;
  std::optional<HttpRequest> request_;
  bool stopped_ = false;
  DWORD responseCode_ = 0;
  std::int64_t announcedLength_ = -1;
};

}  // namespace qor::win
