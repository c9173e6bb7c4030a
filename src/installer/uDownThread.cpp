#include "installer/uDownThread.h"

#include <optional>

#include "core/DownloadProgress.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace {

TDownThread::ResumeWaitHook& ResumeWaitHookForTesting() {
  static TDownThread::ResumeWaitHook hook;
  return hook;
}

std::optional<qor::DownloadRateFloor>& RateFloorForTesting() {
  static std::optional<qor::DownloadRateFloor> floor;
  return floor;
}

}  // namespace

void TDownThread::SetResumeWaitForTesting(ResumeWaitHook hook) { ResumeWaitHookForTesting() = std::move(hook); }

void TDownThread::SetRateFloorForTesting(std::optional<qor::DownloadRateFloor> floor) { RateFloorForTesting() = floor; }

TDownThread::TDownThread(std::wstring AURL, std::wstring ASavePath, HWND AHandle, const DownloadLimits& limits)
    : FURL(std::move(AURL)),
      FSavePath(std::move(ASavePath)),
      FHandle(AHandle),
      FRate(RateFloorForTesting().value_or(qor::kDownloadRateFloor)) {
  FIDHttp = std::make_unique<qor::win::HttpClient>();
  FIDHttp->OnWorkBegin = [this](std::int64_t total) { DoWorkBegin(total); };
  FIDHttp->OnWork = [this](std::int64_t count) { DoWork(count); };
  FIDHttp->maxUnannouncedLength = limits.maxUnannouncedBytes;
  FIDHttp->expectedLength = limits.packageSize.value_or(-1);
  FStop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!FStop) qor::win::ThrowLastError(L"CreateEvent");
  FThread.reset(::CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr));
  if (!FThread) qor::win::ThrowLastError(L"CreateThread");
}

TDownThread::~TDownThread() {
  Terminate();
  if (!FResumed) {
    // Never started: let the thread run out without a transfer.
    FAbandoned = true;
    ::ResumeThread(FThread.get());
  }
  // The owner disconnects before it frees the worker; stopping here as well
  // keeps a window that goes away mid-download from waiting for the rest of
  // the package, and no try follows.
  ::SetEvent(FStop.get());
  FIDHttp->Stop();
  WaitFor(INFINITE);
}

void TDownThread::Resume() {
  FResumed = true;
  ::ResumeThread(FThread.get());
}

bool TDownThread::WaitFor(DWORD timeoutMs) const {
  return ::WaitForSingleObject(FThread.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI TDownThread::ThreadProc(void* self) {
  auto* thread = static_cast<TDownThread*>(self);
  // Nothing may leave the thread procedure, where it would end the process:
  // whatever escapes the work is the download's failure, reported with its
  // code as one before any body is.
  try {
    if (!thread->FAbandoned) thread->Execute();
  } catch (...) {
    thread->Post(WM_DownError, 0, qor::win::CurrentErrorCode());
  }
  return 0;
}

void TDownThread::Execute() { DoExecute(); }

void TDownThread::DoExecute() {
  // Every failure of the transfer ends here. One that comes
  // before any body began is reported with its code, so the wizard never
  // waits for a word that cannot come; after a body began, the end message
  // and the size check speak for it.
  std::optional<LPARAM> error;
  bool discard = false;
  try {
    PackageFile file(FSavePath);
    FFile = &file;
    error = Transfer(file, &discard);
    FFile = nullptr;
    file.Close();
    // The refusal's code stays the word sent: it says why the download failed.
    if (discard) ::DeleteFileW(FSavePath.c_str());
  } catch (...) {
    error = qor::win::CurrentErrorCode();
  }
  // The file is closed and cut to its length before the end is announced, so
  // the receiver can never measure it while it is still held.
  if (FEndPending) Post(WM_DownEnd, 0, 0);
  if (error) Post(WM_DownError, 0, *error);
  FIDHttp->Disconnect();
}

std::optional<LPARAM> TDownThread::Transfer(PackageFile& file, bool* discard) {
  std::wstring headers;
  std::int64_t rangeFrom = 0;
  for (;;) {
    try {
      FIDHttp->Get(FURL, *this, headers, rangeFrom);
      DoWorkEnd();
      return std::nullopt;
    } catch (const TooSlow&) {
      // What trickled in is no package, and no try would be quicker.
      *discard = true;
      return ERROR_TIMEOUT;
    } catch (const RefusedAnswer& refused) {
      // The try's answer is not the package's rest: nothing of its body was
      // taken, and the held bytes are no package to check.
      return refused.status;
    } catch (const qor::win::HttpProtocolError&) {
      // The first request's error page is a body like any, with its end; a
      // try's was never taken.
      if (FRole != BodyRole::kPending && FBodyBegan) DoWorkEnd();
      return FIDHttp->ResponseCode();
    } catch (const qor::win::HttpBodySizeRefused& e) {
      // A body refused for its size is no package to check: the download
      // failed, and nothing of it stays on disk.
      *discard = true;
      return e.Code();
    } catch (const qor::win::HttpTransferError& e) {
      const auto next = FIDHttp->Stopped() ? std::nullopt : FPlan.NextTry(FBodyBegan ? file.Held() : 0);
      if (!next) {
        if (!FBodyBegan) return e.Code();
        DoWorkEnd();
        return std::nullopt;
      }
      FTry = next->number;
      FResumeOffsets[FTry - 1] = next->offset;
      Post(WM_DownResume, FTry, next->offset > 0 ? kResumeFromHeld : kResumeStartOver);
      if (!WaitBeforeTry(next->waitMs)) return std::nullopt;
      headers = qor::win::Utf8ToWide(next->headers);
      rangeFrom = next->offset;
      FRole = BodyRole::kPending;
    } catch (...) {
      // The file failed, or something else outside the transfer: a body that
      // began has its end, and the size check speaks for it.
      if (!FBodyBegan) throw;
      DoWorkEnd();
      return std::nullopt;
    }
  }
}

void TDownThread::BodyBegins() {
  const auto header = [this](const wchar_t* name) { return qor::win::WideToUtf8(FIDHttp->ResponseHeader(name)); };
  if (FRole == BodyRole::kPending) {
    // The signed size when there is one, else the first answer's length.
    const std::int64_t size = FIDHttp->expectedLength >= 0 ? FIDHttp->expectedLength : FWorkSize;
    const qor::ResumeAnswer answer = FPlan.Judge(static_cast<int>(FIDHttp->ResponseCode()), header(L"Content-Range"),
                                                 FIDHttp->AnnouncedLength(), size);
    if (answer == qor::ResumeAnswer::kRefuse) throw RefusedAnswer{FIDHttp->ResponseCode()};
    FRole = answer == qor::ResumeAnswer::kContinue ? BodyRole::kRest : BodyRole::kWhole;
    // A try that asked for the rest and got the whole says so; one that
    // asked for the whole said so when it went out.
    if (FRole == BodyRole::kWhole && FResumeOffsets[FTry - 1] > 0) Post(WM_DownResume, FTry, kResumeStartOver);
  }
  FBase = FRole == BodyRole::kRest ? FFile->Held() : 0;
  FFile->BeginAt(FBase);
  FRate.Begin(static_cast<std::int64_t>(::GetTickCount64()));
  if (FRole != BodyRole::kRest) FPlan.WholeAnswer(header(L"ETag"), header(L"Last-Modified"));
}

void TDownThread::Write(const std::byte* data, std::size_t size) {
  FFile->Write(data, size);
  if (!FRate.Arrived(static_cast<std::int64_t>(size), static_cast<std::int64_t>(::GetTickCount64()))) throw TooSlow{};
}

bool TDownThread::WaitBeforeTry(DWORD milliseconds) const {
  const ResumeWaitHook& hook = ResumeWaitHookForTesting();
  return ::WaitForSingleObject(FStop.get(), hook ? hook(milliseconds) : milliseconds) == WAIT_TIMEOUT;
}

void TDownThread::DoWorkBegin(std::int64_t AWorkCountMax) {
  // A try's body counts on from the bytes held; its error page, never
  // judged, counts for nothing.
  if (FRole == BodyRole::kPending || FRole == BodyRole::kRest) return;
  FBodyBegan = true;
  FWorkSize = AWorkCountMax;
}

void TDownThread::DoWork(std::int64_t AWorkCount) {
  if (FRole == BodyRole::kPending) return;
  if (FWorkSize == 0) return;
  Post(WM_DownProgres, 0, qor::DownloadPercent(FBase + AWorkCount, FWorkSize));
}

void TDownThread::DoWorkEnd() {
  // The end comes 200 ms after the last bytes, as it always did. The worker
  // has no window: it sleeps, and never takes the UI thread's part of
  // dispatching messages or noticing the run's end.
  ::Sleep(200);
  Terminate();
  FEndPending = true;
}

void TDownThread::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (FHandle) ::PostMessageW(FHandle, message, wParam, lParam);
}
