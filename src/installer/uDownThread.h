#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/DownloadRate.h"
#include "core/DownloadResume.h"
#include "installer/uDownThreadPackageFile.h"
#include "installer/win/HttpClient.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

// Private messages from the download worker to the wizard window; posted only.
// WM_DownProgres: lParam the percentage. WM_DownEnd: after the package file is
// cut to the body's length and closed. WM_DownError: lParam the HTTP status,
// or the Windows error code when the transfer failed before any body began or
// when a body was refused for its size (ERROR_INVALID_DATA for an announced
// length other than the package's, ERROR_FILE_TOO_LARGE for a body past its
// limit; then without an end, the file deleted; ERROR_TIMEOUT for a body
// slower than the rate floor, likewise).
// WM_DownResume: a body broke off after bytes of the package had arrived,
// and the worker tries again; wParam the try (1 to 3), lParam
// kResumeFromHeld when it asks for the rest (ResumeOffset gives where the
// file continues), kResumeStartOver when the answer (or the lack of a
// validator) starts the file over from byte 0.
constexpr UINT WM_DownProgres = 0x2B11;
constexpr UINT WM_DownEnd = 0x2B12;
constexpr UINT WM_DownError = 0x2B13;
constexpr UINT WM_DownResume = 0x2B14;
constexpr LPARAM kResumeFromHeld = 0;
constexpr LPARAM kResumeStartOver = 1;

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
// thread, created suspended and started once with Resume. A body that
// breaks off, resets or stalls after bytes of the package arrived is asked
// for again, at most three times per run: the rest of it when the server
// can name the same package (a range under If-Range), else the whole. The
// object outlives its thread; the owner frees it.
class TDownThread : private qor::win::HttpBodyTarget {
 public:
  TDownThread(std::wstring AURL, std::wstring ASavePath, HWND AHandle, const DownloadLimits& limits);
  // Cuts a transfer in progress or a wait between tries short and waits for
  // the thread to end before the HTTP client goes.
  ~TDownThread() override;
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

  // The wait before a try, which a freed worker ends at once. Tests and the
  // benchmark replace its length, so that nothing of theirs sleeps: the
  // hook gets the time the worker would wait, on the worker's thread, and
  // returns the time it waits instead (INFINITE: until it is freed). An
  // empty hook restores the real wait. Set only while no worker runs.
  using ResumeWaitHook = std::function<DWORD(DWORD milliseconds)>;
  static void SetResumeWaitForTesting(ResumeWaitHook hook);
  // The rate a body must keep (qor::kDownloadRateFloor); tests make the
  // window short instead of waiting two minutes; nullopt restores the real
  // floor. Set only while no worker runs.
  static void SetRateFloorForTesting(std::optional<qor::DownloadRateFloor> floor);

  // Where the file continued at the try (1 to 3) that WM_DownResume named;
  // written before the message is posted.
  std::int64_t ResumeOffset(int tryNumber) const {
    return tryNumber >= 1 && tryNumber <= qor::kMaxResumeTries ? FResumeOffsets[tryNumber - 1] : -1;
  }

 protected:
  virtual void Execute();

 private:
  // How the body of the request in progress is taken.
  enum class BodyRole {
    kFirst,    // the first request's: as it comes, whatever its status
    kPending,  // a try's, until its answer is judged: nothing of it is taken
    kRest,     // the rest of the package, from the bytes held
    kWhole,    // the whole package again, from byte 0
  };
  // A try's answer that is neither the rest nor the whole package: the run
  // ends with its status on the error road.
  struct RefusedAnswer {
    DWORD status;
  };
  // A body below the rate floor: the run ends on the error road.
  struct TooSlow {};

  static DWORD WINAPI ThreadProc(void* self);
  void DoExecute();
  // The request and its tries; the error to post, if any. *discard: the
  // file holds nothing worth keeping.
  std::optional<LPARAM> Transfer(PackageFile& file, bool* discard);
  // Judges the answer of a try before any byte of its body is read.
  void BodyBegins() override;
  void Write(const std::byte* data, std::size_t size) override;
  // False when the worker is freed during the wait.
  bool WaitBeforeTry(DWORD milliseconds) const;
  void DoWorkBegin(std::int64_t AWorkCountMax);
  void DoWork(std::int64_t AWorkCount);
  void DoWorkEnd();
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const;

  std::wstring FURL;
  std::wstring FSavePath;
  HWND FHandle;
  std::atomic<bool> FTerminated{false};
  // Set by the end event; WM_DownEnd goes out once the file is closed.
  bool FEndPending = false;
  bool FBodyBegan = false;
  bool FResumed = false;
  std::atomic<bool> FAbandoned{false};
  PackageFile* FFile = nullptr;
  qor::ResumePlan FPlan;
  qor::DownloadRate FRate;
  BodyRole FRole = BodyRole::kFirst;
  // The bytes held before the body in progress: its counts start there.
  std::int64_t FBase = 0;
  std::array<std::int64_t, qor::kMaxResumeTries> FResumeOffsets{};
  int FTry = 0;
  // Set when the worker is freed: ends a wait between tries at once.
  qor::win::unique_handle FStop;
  qor::win::unique_handle FThread;
};
