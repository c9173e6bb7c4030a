// Download benchmark under Wine: the worker (WinHTTP, file, SHA-256,
// progress messages pumped by a window) against a bare WinHTTP read loop in
// the same prefix, which is the platform's own limit here.
//   download_bench worker URL PATH
//   download_bench resume URL PATH      the worker, its tries without waits
//   download_bench bare URL PATH        reads what has arrived, as usual
//   download_bench bare-full URL PATH   256 KiB reads
// Prints one line: mode, bytes, seconds, MB/s, peak working set and peak
// private bytes in MiB, progress messages received, CPU seconds of the
// process (start-up included), tries of the worker.
#include "installer/win/QorWindows.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/uDownThread.h"
#include "installer/win/HttpClient.h"
#include "installer/win/UniqueAny.h"
#include "lib/win/CountingWindow.h"

namespace {

using qor::win::unique_hinternet;

struct Result {
  long long bytes = 0;
  long long progressMessages = 0;
  long long tries = 0;
};

double Now() {
  LARGE_INTEGER frequency, counter;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

long long FileLength(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The worker as the wizard runs it: its messages dispatched to a window.
Result RunWorker(const std::wstring& url, const std::wstring& path) {
  const qor::test::CountingWindow window(WM_DownProgres);
  TDownThread worker(url, path, window.Handle(), DownloadLimits{});
  worker.Resume();
  const HANDLE thread = worker.Handle();
  long long tries = 0;
  const auto pump = [&tries] {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_DownResume && msg.lParam == kResumeFromHeld) ++tries;
      ::DispatchMessageW(&msg);
    }
  };
  while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) pump();
  pump();
  return {FileLength(path), window.Count(), tries};
}

// The least a program can do with WinHTTP: the same reads into the same
// kind of file, nothing else.
Result RunBare(const std::wstring& url, const std::wstring& path, bool bigReads) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
  ::WinHttpCrackUrl(url.c_str(), 0, 0, &parts);
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  const unique_hinternet session(::WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  const unique_hinternet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  const unique_hinternet request(
      ::WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, nullptr, nullptr, 0));
  ::WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0);
  ::WinHttpReceiveResponse(request.get(), nullptr);
  const qor::win::unique_hfile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(request.get(), &available) || available == 0) break;
    DWORD read = 0;
    const DWORD wanted = bigReads ? static_cast<DWORD>(buffer.size()) : std::min<DWORD>(available, buffer.size());
    if (!::WinHttpReadData(request.get(), buffer.data(), wanted, &read) || read == 0) break;
    DWORD written = 0;
    ::WriteFile(file.get(), buffer.data(), read, &written, nullptr);
  }
  return {FileLength(path), 0};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_bench worker|resume|bare|bare-full URL PATH\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  // The waits between tries are the network's time, not the worker's.
  if (mode == L"resume") TDownThread::SetResumeWaitForTesting([](DWORD) { return DWORD{0}; });
  const double start = Now();
  const Result result = mode == L"worker" || mode == L"resume" ? RunWorker(argv[2], argv[3])
                                                               : RunBare(argv[2], argv[3], mode == L"bare-full");
  const double seconds = Now() - start;
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const double cpuSeconds = static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
  std::printf("%ls %lld %.3f %.1f %.1f %.1f %lld %.3f %lld\n", mode.c_str(), result.bytes, seconds,
              static_cast<double>(result.bytes) / seconds / 1e6, memory.PeakWorkingSetSize / 1048576.0,
              memory.PeakPagefileUsage / 1048576.0, result.progressMessages, cpuSeconds, result.tries);
  return result.bytes > 0 ? 0 : 1;
}
