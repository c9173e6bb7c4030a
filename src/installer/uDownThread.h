#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "installer/win/HttpClient.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

// Private messages from the download worker to the wizard window; posted only.
// WM_DownProgres: lParam the percentage. WM_DownEnd: after the package file is
// cut to the body's length and closed. WM_DownError: lParam the HTTP status,
// or the Windows error code when the transfer failed before any body began or
// when a body was refused for its size (ERROR_INVALID_DATA for an announced
// length other than the package's, ERROR_FILE_TOO_LARGE for a body past its
// limit; then without an end, the file deleted).
constexpr UINT WM_DownProgres = 0x2B11;
constexpr UINT WM_DownEnd = 0x2B12;
constexpr UINT WM_DownError = 0x2B13;

// What the worker accepts of a body. A package whose length is known (the
// signed size) is refused, on the download-error road and with nothing left
// of it on disk, when its answer announces another length, and stopped as
// soon as it brings more. Without an announced length no body may bring more
// than maxUnannouncedBytes either.
struct DownloadLimits {
  std::optional<std::int64_t> packageSize;
  std::int64_t maxUnannouncedBytes = INT64_MAX;
};

// The download worker: one GET of one address into one file, on its own
// thread, created suspended and started once with Resume. The object
// outlives its thread; the owner frees it.
class TDownThread {
 public:
  TDownThread(std::wstring AURL, std::wstring ASavePath, HWND AHandle, const DownloadLimits& limits);
  // Cuts a transfer in progress short and waits for the thread to end
  // before the HTTP client goes.
  virtual ~TDownThread();
  TDownThread(const TDownThread&) = delete;
  TDownThread& operator=(const TDownThread&) = delete;

  void Resume();
  // Only sets the flag: nothing in the transfer looks at it.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits up to the time-out for the thread to end; true when it has.
  bool WaitFor(DWORD timeoutMs) const;
  HANDLE Handle() const { return FThread.get(); }

  std::unique_ptr<qor::win::HttpClient> FIDHttp;
  // The byte count announced for the last body, 0 when none was announced.
  // Written by the worker before it posts WM_DownEnd, read by the owner after.
  std::int64_t FWorkSize = 0;

 protected:
  virtual void Execute();

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void DoExecute();
  void DoWorkBegin(std::int64_t AWorkCountMax);
  void DoWork(std::int64_t AWorkCount);
  void DoWorkEnd();
  void Post(UINT message, LPARAM lParam) const;

  std::wstring FURL;
  std::wstring FSavePath;
  HWND FHandle;
  std::atomic<bool> FTerminated{false};
  // Set by the end event; WM_DownEnd goes out once the file is closed.
  bool FEndPending = false;
  bool FBodyBegan = false;
  bool FResumed = false;
  std::atomic<bool> FAbandoned{false};
  qor::win::unique_handle FThread;
};
