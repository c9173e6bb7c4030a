#include "installer/uDownThread.h"

#include <optional>

#include "core/DownloadProgress.h"
#include "installer/uDownThreadPackageFile.h"
#include "installer/win/Error.h"

TDownThread::TDownThread(std::wstring AURL, std::wstring ASavePath, HWND AHandle, const DownloadLimits& limits)
    : FURL(std::move(AURL)), FSavePath(std::move(ASavePath)), FHandle(AHandle) {
  FIDHttp = std::make_unique<qor::win::HttpClient>();
  FIDHttp->OnWorkBegin = [this](std::int64_t total) { DoWorkBegin(total); };
  FIDHttp->OnWork = [this](std::int64_t count) { DoWork(count); };
  FIDHttp->OnWorkEnd = [this] { DoWorkEnd(); };
  FIDHttp->maxUnannouncedLength = limits.maxUnannouncedBytes;
  FIDHttp->expectedLength = limits.packageSize.value_or(-1);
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
  // The owner disconnects before it frees the worker; doing it here as well
  // keeps a window that goes away mid-download from waiting for the rest of
  // the package. A second Disconnect does nothing.
  FIDHttp->Disconnect();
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
    thread->Post(WM_DownError, qor::win::CurrentErrorCode());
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
    try {
      FIDHttp->Get(FURL, file);
    } catch (const qor::win::HttpProtocolError&) {
      error = FIDHttp->ResponseCode();
    } catch (const qor::win::HttpBodySizeRefused& e) {
      // A body refused for its size is no package to check: the download
      // failed, and nothing of it stays on disk.
      error = e.Code();
      FEndPending = false;
      discard = true;
    } catch (...) {
      if (!FBodyBegan) error = qor::win::CurrentErrorCode();
    }
    file.Close();
    // The refusal's code stays the word sent: it says why the download failed.
    if (discard) ::DeleteFileW(FSavePath.c_str());
  } catch (...) {
    error = qor::win::CurrentErrorCode();
  }
  // The file is closed and cut to its length before the end is announced, so
  // the receiver can never measure it while it is still held.
  if (FEndPending) Post(WM_DownEnd, 0);
  if (error) Post(WM_DownError, *error);
  FIDHttp->Disconnect();
}

void TDownThread::DoWorkBegin(std::int64_t AWorkCountMax) {
  FBodyBegan = true;
  FWorkSize = AWorkCountMax;
}

void TDownThread::DoWork(std::int64_t AWorkCount) {
  if (FWorkSize == 0) return;
  Post(WM_DownProgres, qor::DownloadPercent(AWorkCount, FWorkSize));
}

void TDownThread::DoWorkEnd() {
  // The end comes 200 ms after the last bytes, as it always did. The worker
  // has no window: it sleeps, and never takes the UI thread's part of
  // dispatching messages or noticing the run's end.
  ::Sleep(200);
  Terminate();
  FEndPending = true;
}

void TDownThread::Post(UINT message, LPARAM lParam) const {
  if (FHandle) ::PostMessageW(FHandle, message, 0, lParam);
}
