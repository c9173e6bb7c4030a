#include "installer/uDownThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFile.h"

namespace {

using qor::test::PackageServerUrl;
using qor::test::PatternBytes;

const std::string kOldFile(5000, 'X');
const std::string kUnchanged = "(unchanged)";

// A message-only window that keeps what the worker posts in its queue.
class MessageSink {
 public:
  MessageSink()
      : window_(::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  HWND Handle() const { return window_.get(); }

 private:
  qor::win::unique_hwnd window_;
};

// A table of transfers: each case with a folder and a window of its own.
template <typename Case>
class WorkerCases : public testing::TestWithParam<Case> {
 protected:
  qor::test::TempDir dir_;
  MessageSink sink_;
};

// The waits the worker would make before its tries, recorded and made as
// the given time instead (none by default).
class RecordedResumeWaits {
 public:
  explicit RecordedResumeWaits(DWORD instead = 0) {
    TDownThread::SetResumeWaitForTesting([this, instead](DWORD milliseconds) {
      waits_.push_back(milliseconds);
      return instead;
    });
  }
  ~RecordedResumeWaits() { TDownThread::SetResumeWaitForTesting(nullptr); }
  RecordedResumeWaits(const RecordedResumeWaits&) = delete;
  RecordedResumeWaits& operator=(const RecordedResumeWaits&) = delete;
  // Read once the worker's thread has ended.
  const std::vector<DWORD>& Waits() const { return waits_; }

 private:
  std::vector<DWORD> waits_;
};

// What the receiver saw: each run of progress messages as "P" + its last
// value, "E" for the end, "X" + lParam for an error, "R" + try + "@" + the
// offset for a resume from the bytes held, "S" + try for a start-over,
// separated by spaces.
struct Transcript {
  std::string sequence;
  int progressMessages = 0;
  // The bar never goes back, except after a start-over.
  bool progressNonDecreasing = true;
  // The package file measured the moment WM_DownEnd was taken from the queue.
  std::int64_t lengthAtEnd = -2;
  std::vector<DWORD> waits;
};

Transcript RunTransfer(TDownThread& worker, HWND sink, const std::wstring& savePath) {
  Transcript t;
  const RecordedResumeWaits waits;
  LPARAM lastProgress = -1;
  LPARAM floor = -1;
  auto take = [&] {
    MSG msg;
    while (::PeekMessageW(&msg, sink, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_DownProgres) {
        ++t.progressMessages;
        t.progressNonDecreasing = t.progressNonDecreasing && msg.lParam >= floor;
        lastProgress = floor = msg.lParam;
        continue;
      }
      if (lastProgress >= 0) t.sequence += "P" + std::to_string(lastProgress) + " ";
      lastProgress = -1;
      if (msg.message == WM_DownEnd) {
        t.sequence += "E ";
        t.lengthAtEnd = qor::test::ExclusiveFileLength(savePath);
      } else if (msg.message == WM_DownError) {
        t.sequence += "X" + std::to_string(msg.lParam) + " ";
      } else if (msg.message == WM_DownResume && msg.lParam == kResumeFromHeld) {
        const int n = static_cast<int>(msg.wParam);
        t.sequence += "R" + std::to_string(n) + "@" + std::to_string(worker.ResumeOffset(n)) + " ";
      } else if (msg.message == WM_DownResume && msg.lParam == kResumeStartOver) {
        t.sequence += "S" + std::to_string(msg.wParam) + " ";
        floor = -1;
      }
    }
  };
  worker.Resume();
  const HANDLE thread = worker.Handle();
  while (!worker.WaitFor(0)) {
    take();
    ::MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_POSTMESSAGE);
  }
  take();
  if (lastProgress >= 0) t.sequence += "P" + std::to_string(lastProgress) + " ";
  if (!t.sequence.empty()) t.sequence.pop_back();
  t.waits = waits.Waits();
  return t;
}

// A path of the package server whose answers are counted afresh: the
// server counts them per path and query.
std::wstring Fresh(const std::wstring& path) {
  static int made = 0;
  return path + L"?run=" + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(++made);
}

// The digest the wizard's check computes: of the saved file, held and read
// through the same helper.
std::wstring SavedFileSha256(const std::wstring& path) {
  const qor::win::unique_hfile file = qor::win::OpenFileHeld(path);
  return qor::win::Sha256OfFile(file.get(), [] {});
}

struct TransferCase {
  const char* name;
  std::wstring path;
  bool oldFile;
  std::string sequence;
  std::int64_t workSize;
  std::string finalFile;      // kUnchanged: the old 5000 bytes, or no file content at all
  const wchar_t* fileSha256;  // of the file after the transfer
  int receiveTimeoutMs = 60000;
  std::vector<DWORD> waits = {};  // before the tries
  std::optional<std::int64_t> signedSize = std::nullopt;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

using TransferTable = WorkerCases<TransferCase>;

TEST_P(TransferTable, MessagesWorkSizeAndFile) {
  const TransferCase& c = GetParam();
  const std::wstring savePath = dir_.Path() + L"setup.zip";
  if (c.oldFile) qor::test::WriteFileBytes(savePath, kOldFile);
  TDownThread worker(PackageServerUrl(Fresh(c.path)), savePath, sink_.Handle(),
                     DownloadLimits{c.signedSize, INT64_MAX});
  worker.FIDHttp->timeouts.receiveMs = c.receiveTimeoutMs;

  const Transcript t = RunTransfer(worker, sink_.Handle(), savePath);

  EXPECT_EQ(t.sequence, c.sequence);
  EXPECT_EQ(t.waits, c.waits);
  EXPECT_TRUE(t.progressNonDecreasing);
  EXPECT_EQ(worker.FWorkSize, c.workSize);
  const std::string expected = c.finalFile == kUnchanged ? (c.oldFile ? kOldFile : "") : c.finalFile;
  EXPECT_EQ(qor::test::ReadFileBytes(savePath), expected);
  if (c.sequence.find('E') != std::string::npos) {
    // The file is cut and closed before the end is announced.
    EXPECT_EQ(t.lengthAtEnd, static_cast<std::int64_t>(expected.size()));
  }
  EXPECT_EQ(SavedFileSha256(savePath), c.fileSha256);
}

constexpr wchar_t kSha3000[] = L"9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541e";
constexpr wchar_t kSha2500[] = L"9e3ee0bd5a563ec817a9eba2e1468d1e56db067b475016b0a65bf301c40e9ecb";
constexpr wchar_t kSha1200[] = L"48694469d7d87b0b66836fe113655097e94dfb7ea40e7000ea5e4421ae13d53a";
constexpr wchar_t kSha1000[] = L"915e53a44c18b19bb06ba5b3f5fcaf1dc4651e8404c63425cfc6174e74659d87";
constexpr wchar_t kShaEmpty[] = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr wchar_t kSha2800[] = L"e478bd74403e87aebb00c65f41ee361144c19f3485cf304f3f3ba0430bd9e4ed";
constexpr wchar_t kSha2000[] = L"0d88aff13b9ac664fe60d44cbd248d6d99864e224574123ec2f8374c14a93efd";
const std::vector<DWORD> kOneWait = {1000};
const std::vector<DWORD> kThreeWaits = {1000, 2000, 4000};
constexpr wchar_t kShaOldFile[] = L"2a799a43b75645e39e7a62d160f2d861f661b252c6453493acac978dfde54d70";

INSTANTIATE_TEST_SUITE_P(
    Modes, TransferTable,
    testing::Values(
        TransferCase{"AnnouncedLengthOverOlderLongerFile", L"/len/3000", true, "P100 E", 3000, PatternBytes(3000),
                     kSha3000},
        TransferCase{"Chunked", L"/chunked/2500", false, "E", 0, PatternBytes(2500), kSha2500},
        TransferCase{"UpToTheClose", L"/close/2500", false, "E", 0, PatternBytes(2500), kSha2500},
        // An empty package is still a finished body: the checks then refuse it.
        TransferCase{"AnnouncedLengthZero", L"/len/0", true, "E", 0, "", kShaEmpty},
        TransferCase{"NotFoundKeepsOlderFile", L"/status/404/300", true, "P100 E X404", 300, kUnchanged, kShaOldFile},
        TransferCase{"RedirectWithBodyNotFollowed", L"/status/302/120", false, "P100 E X302", 120, kUnchanged,
                     kShaEmpty},
        TransferCase{"RedirectWithoutBody", L"/status/302/0", false, "X302", 0, kUnchanged, kShaEmpty},
        // These modes name no validator, so every try asks for the whole
        // again; after the third the break-off is the end.
        TransferCase{"DroppedAfter1200Of3000", L"/drop/3000/1200", false, "P40 S1 P40 S2 P40 S3 P40 E", 3000,
                     PatternBytes(1200), kSha1200, 60000, kThreeWaits},
        TransferCase{"StallInsideBodyBreaksOff", L"/stall/3000/1000", false, "P34 S1 P34 S2 P34 S3 P34 E", 3000,
                     PatternBytes(1000), kSha1000, 1000, kThreeWaits},
        TransferCase{"HtmlBodyOverOlderLongerFile", L"/html/3000", true, "P100 E", 3000, PatternBytes(3000), kSha3000},
        TransferCase{"SlowTrickle", L"/slow/2500/250/20", false, "P100 E", 2500, PatternBytes(2500), kSha2500}),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

// A run of the resume table that ends with the whole 3000 bytes.
TransferCase EndsWhole(const char* name, std::wstring path, std::string sequence, std::vector<DWORD> waits,
                       int receiveTimeoutMs = 60000) {
  TransferCase c{name, std::move(path), false, std::move(sequence), 3000, PatternBytes(3000), kSha3000};
  c.receiveTimeoutMs = receiveTimeoutMs;
  c.waits = std::move(waits);
  c.signedSize = 3000;
  return c;
}

// A run of the resume table that ends with the first `held` bytes.
TransferCase EndsHeld(const char* name, std::wstring path, std::string sequence, std::int64_t held,
                      const wchar_t* sha256, std::vector<DWORD> waits) {
  TransferCase c = EndsWhole(name, std::move(path), std::move(sequence), std::move(waits));
  c.finalFile = PatternBytes(static_cast<std::size_t>(held));
  c.fileSha256 = sha256;
  return c;
}

// A body that breaks off after bytes arrived is asked for again, up to three
// times a run: the rest under If-Range when the server named a validator, the
// whole when it answers with the whole; any other answer ends the run.
INSTANTIATE_TEST_SUITE_P(
    Resumes, TransferTable,
    testing::Values(
        EndsWhole("ThreeDropsResumed", L"/dropat/900,1800,2700/len/3000", "P31 R1@900 P61 R2@1800 P90 R3@2700 P100 E",
                  kThreeWaits),
        // Without a signed size the first answer's length is the package's.
        TransferCase{"ResumedOverOlderLongerFileWithoutSignedSize", L"/dropat/1200/len/3000", true,
                     "P40 R1@1200 P100 E", 3000, PatternBytes(3000), kSha3000, 60000, kOneWait},
        // Past the third try the break-off is the end, as without tries: the
        // file keeps what arrived, and the size check refuses it.
        EndsHeld("FourthDropEndsTheRun", L"/dropat/500,1000,1500,2000/len/3000",
                 "P17 R1@500 P34 R2@1000 P50 R3@1500 P67 E", 2000, kSha2000, kThreeWaits),
        EndsHeld("DropOnEveryAnswer", L"/dropeach/700/len/3000", "P24 R1@700 P47 R2@1400 P70 R3@2100 P94 E", 2800,
                 kSha2800, kThreeWaits),
        EndsWhole("ResetResumed", L"/resetat/1200/len/3000", "P40 R1@1200 P100 E", {1000}),
        EndsWhole("StallResumed", L"/stallat/1000/len/3000", "P34 R1@1000 P100 E", {1000}, 1000),
        EndsWhole("DateValidatorResumes", L"/dropat/1200/noetag/len/3000", "P40 R1@1200 P100 E", {1000}),
        // The bar goes back to where the whole begins again.
        EndsWhole("IgnoredRangeStartsOver", L"/dropat/1200/norange/len/3000", "P40 R1@1200 S1 P100 E", {1000}),
        // The first bytes were of another file: none of them stays.
        EndsWhole("ChangedPackageStartsOver", L"/dropat/1200/changed/len/3000", "P40 R1@1200 S1 P100 E", {1000}),
        EndsWhole("StartOverThenResumeUnderTheNewValidator", L"/dropat/1200,2000/changed/len/3000",
                  "P40 R1@1200 S1 P67 R2@2000 P100 E", {1000, 2000}),
        // Answers that are neither the rest nor the whole end the run on the
        // error road with their status; the file keeps what it held.
        // (With a signed size the client refuses this one for its length:
        // see SignedPackageSize.)
        TransferCase{"WrongRangeRefused", L"/dropat/1200/badrange/len/3000", false, "P40 R1@1200 X206", 3000,
                     PatternBytes(1200), kSha1200, 60000, kOneWait},
        EndsHeld("ErrorStatusOnATryRefused", L"/dropat/1200/thenstatus/503/len/3000", "P40 R1@1200 X503", 1200,
                 kSha1200, {1000})),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  std::wstring path;
  std::int64_t limit;
  std::string sequence;
  std::int64_t fileAtMost;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

using UnannouncedLengthLimit = WorkerCases<LimitCase>;

// A body that never said how long it is stops at the limit: the download has
// failed (ERROR_FILE_TOO_LARGE, no end message), and nothing of it stays on
// disk. A body with an announced length is not limited here.
TEST_P(UnannouncedLengthLimit, EndsInTheDownloadErrorPastTheLimit) {
  const LimitCase& c = GetParam();
  const std::wstring savePath = dir_.Path() + L"setup.zip";
  TDownThread worker(PackageServerUrl(c.path), savePath, sink_.Handle(), DownloadLimits{std::nullopt, c.limit});

  const Transcript t = RunTransfer(worker, sink_.Handle(), savePath);

  EXPECT_EQ(t.sequence, c.sequence);
  if (t.sequence.find('E') == std::string::npos) {
    EXPECT_FALSE(qor::test::FileExists(savePath));
  }
  EXPECT_LE(qor::test::ExclusiveFileLength(savePath), c.fileAtMost);
  EXPECT_FALSE(worker.FIDHttp->Connected());
}

INSTANTIATE_TEST_SUITE_P(Modes, UnannouncedLengthLimit,
                         testing::Values(LimitCase{"ChunkedPastTheLimit", L"/chunked/2500", 2499, "X223", 2499},
                                         LimitCase{"ChunkedExactlyAtTheLimit", L"/chunked/2500", 2500, "E", 2500},
                                         LimitCase{"UpToTheClosePastTheLimit", L"/close/2500", 1000, "X223", 1000},
                                         LimitCase{"AnnouncedLengthIsNotLimited", L"/len/3000", 1000, "P100 E", 3000}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

struct SignedSizeCase {
  const char* name;
  std::wstring path;
  std::int64_t packageSize;
  std::string sequence;
  std::string finalFile;  // kUnchanged: the file is gone
};

void PrintTo(const SignedSizeCase& c, std::ostream* os) { *os << c.name; }

using SignedPackageSize = WorkerCases<SignedSizeCase>;

// The package's size is known before the request: an answer that announces
// another is refused before its body is read (ERROR_INVALID_DATA), and a body
// that brings more is stopped there (ERROR_FILE_TOO_LARGE), whatever it
// announced; either way the download failed, and neither that body nor an
// older file of the same name stays behind. A body that brings less ends as
// usual, and the wizard's size check refuses it.
TEST_P(SignedPackageSize, RefusesEveryOtherLengthOnTheDownloadErrorRoad) {
  const SignedSizeCase& c = GetParam();
  const std::wstring savePath = dir_.Path() + L"setup.zip";
  qor::test::WriteFileBytes(savePath, kOldFile);
  TDownThread worker(PackageServerUrl(c.path), savePath, sink_.Handle(), DownloadLimits{c.packageSize, 1000000});

  const Transcript t = RunTransfer(worker, sink_.Handle(), savePath);

  EXPECT_EQ(t.sequence, c.sequence);
  if (c.finalFile == kUnchanged) {
    EXPECT_FALSE(qor::test::FileExists(savePath));
  } else {
    EXPECT_EQ(qor::test::ReadFileBytes(savePath), c.finalFile);
  }
  EXPECT_FALSE(worker.FIDHttp->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SignedPackageSize,
    testing::Values(SignedSizeCase{"AnnouncedAsSigned", L"/len/3000", 3000, "P100 E", PatternBytes(3000)},
                    SignedSizeCase{"AnnouncedMoreThanSigned", L"/len/3000", 2999, "X13", kUnchanged},
                    SignedSizeCase{"AnnouncedLessThanSigned", L"/len/3000", 3001, "X13", kUnchanged},
                    SignedSizeCase{"ChunkedAsSigned", L"/chunked/2500", 2500, "E", PatternBytes(2500)},
                    SignedSizeCase{"ChunkedPastTheSignedSize", L"/chunked/2500", 2000, "X223", kUnchanged},
                    SignedSizeCase{"UpToTheClosePastTheSignedSize", L"/close/2500", 1000, "X223", kUnchanged},
                    SignedSizeCase{"ChunkedShortOfTheSignedSize", L"/chunked/2500", 3000, "E", PatternBytes(2500)},
                    // An error page is no package: its length is not the package's.
                    SignedSizeCase{"ErrorPageOfAnotherLength", L"/status/404/300", 100, "P100 E X404", kOldFile},
                    // A try's part is held to the rest of the signed size.
                    SignedSizeCase{"PartOfAnotherLength", L"/dropat/1200/badrange/len/3000?signed", 3000,
                                   "P40 R1@1200 X13", kUnchanged},
                    SignedSizeCase{"ResumedToTheSignedSize", L"/dropat/1200/len/3000?signed", 3000,
                                   "P40 R1@1200 P100 E", PatternBytes(3000)}),
    [](const testing::TestParamInfo<SignedSizeCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::function<std::wstring()> url;
  std::wstring fileName;
  std::string sequence;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

using FailureBeforeAnyBody = WorkerCases<FailureCase>;

// Nothing began, so nothing else will come: the error code is the only word.
TEST_P(FailureBeforeAnyBody, PostsTheWindowsErrorCodeOnly) {
  const FailureCase& c = GetParam();
  const std::wstring savePath = dir_.Path() + c.fileName;
  TDownThread worker(c.url(), savePath, sink_.Handle(), DownloadLimits{});
  worker.FIDHttp->timeouts.connectMs = 5000;
  worker.FIDHttp->timeouts.receiveMs = 1000;

  const Transcript t = RunTransfer(worker, sink_.Handle(), savePath);

  EXPECT_EQ(t.sequence, c.sequence);
  EXPECT_TRUE(t.waits.empty()) << "no try where nothing began";
  EXPECT_EQ(worker.FWorkSize, 0);
  EXPECT_LE(qor::test::ExclusiveFileLength(savePath), 0) << "nothing of a body was saved";
  EXPECT_FALSE(worker.FIDHttp->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FailureBeforeAnyBody,
    testing::Values(
        FailureCase{"ConnectionRefused", [] { return qor::test::RefusedPackageServerUrl(L"/len/3000"); }, L"setup.zip",
                    "X12029"},
        // An empty address also gives an empty file name: the save
        // path is the download folder itself, which cannot be opened.
        FailureCase{"EmptyAddressAndFileName", [] { return std::wstring(); }, L"", "X5"},
        FailureCase{"EmptyAddress", [] { return std::wstring(); }, L"setup.zip", "X12005"},
        FailureCase{"NotAnHttpAddress", [] { return std::wstring(L"ftp://127.0.0.1/setup.zip"); }, L"setup.zip",
                    "X12006"},
        FailureCase{"HangUpBeforeAnswering", [] { return PackageServerUrl(L"/hangup"); }, L"setup.zip", "X12152"},
        FailureCase{"NoAnswerTimesOut", [] { return PackageServerUrl(L"/silent"); }, L"setup.zip", "X12002"},
        FailureCase{"SaveFolderMissing", [] { return PackageServerUrl(L"/len/3000"); }, L"missing\\setup.zip", "X3"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The rate floor made short for the test, restored after it.
class ShortRateFloor {
 public:
  explicit ShortRateFloor(qor::DownloadRateFloor floor) { TDownThread::SetRateFloorForTesting(floor); }
  ~ShortRateFloor() { TDownThread::SetRateFloorForTesting(std::nullopt); }
  ShortRateFloor(const ShortRateFloor&) = delete;
  ShortRateFloor& operator=(const ShortRateFloor&) = delete;
};

TEST(DownThreadRateFloor, ABodyBelowTheFloorEndsOnTheErrorRoadAndLeavesNoFile) {
  qor::test::TempDir dir;
  MessageSink sink;
  // 10 KB in every 2 s; the trickle brings 100 bytes every 50 ms, 4 KB in
  // that time, and would take over a minute in all. A body from loopback
  // brings far more, even on a busy machine.
  const ShortRateFloor floor({2000, 10000});
  struct Case {
    const wchar_t* path;
    const char* ending;               // of the transcript
    std::optional<std::string> file;  // nothing: deleted
  };
  const Case cases[] = {
      {L"/slow/150000/100/50", "X1460", std::nullopt},
      {L"/len/300000", "P100 E", PatternBytes(300000)},
  };
  for (const auto& c : cases) {
    const std::wstring savePath = dir.Path() + L"setup.zip";
    qor::test::WriteFileBytes(savePath, kOldFile);
    TDownThread worker(PackageServerUrl(Fresh(c.path)), savePath, sink.Handle(), DownloadLimits{});
    const Transcript t = RunTransfer(worker, sink.Handle(), savePath);
    const std::string ending = c.ending;
    EXPECT_TRUE(t.sequence.size() >= ending.size() && t.sequence.ends_with(ending)) << t.sequence;
    EXPECT_EQ(t.sequence.find('E') == std::string::npos, ending.front() == 'X') << t.sequence;
    EXPECT_TRUE(t.waits.empty()) << "no try after a body below the floor";
    if (c.file) {
      EXPECT_EQ(qor::test::ReadFileBytes(savePath), *c.file);
    } else {
      EXPECT_EQ(::GetFileAttributesW(savePath.c_str()), INVALID_FILE_ATTRIBUTES) << "what trickled in stays on disk";
    }
  }
}

class DestructionDuringTransfer : public testing::TestWithParam<bool> {};

TEST_P(DestructionDuringTransfer, WaitsForTheThreadWhichLetsGoOfTheFile) {
  const bool ownerDisconnectsFirst = GetParam();
  qor::test::TempDir dir;
  MessageSink sink;
  const std::wstring savePath = dir.Path() + L"setup.zip";
  // 100 bytes every 50 ms: the whole body would take over a minute.
  auto worker = std::make_unique<TDownThread>(PackageServerUrl(L"/slow/150000/100/50"), savePath, sink.Handle(),
                                              DownloadLimits{});
  worker->Resume();
  MSG msg;
  while (!::PeekMessageW(&msg, sink.Handle(), WM_DownProgres, WM_DownProgres, PM_REMOVE)) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE);
  }
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), worker->Handle(), ::GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
  const qor::win::unique_handle thread(copy);

  const DWORD start = ::GetTickCount();
  if (ownerDisconnectsFirst) {
    // What the wizard's window does when it goes.
    if (worker->FIDHttp->Connected()) worker->FIDHttp->Disconnect();
    worker->Terminate();
  }
  worker.reset();

  EXPECT_EQ(::WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0);
  EXPECT_LT(::GetTickCount() - start, 20000u);
  const std::int64_t length = qor::test::ExclusiveFileLength(savePath);
  EXPECT_GT(length, 0);
  EXPECT_LT(length, 150000);
}

INSTANTIATE_TEST_SUITE_P(Owner, DestructionDuringTransfer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DisconnectsFirst" : "OnlyFrees");
                         });

// Freed while it waits before a try that would otherwise never come: the
// wait ends at once, and no try goes out.
TEST(DownThreadLifetime, FreedDuringTheWaitBeforeATry) {
  qor::test::TempDir dir;
  MessageSink sink;
  const RecordedResumeWaits waits(INFINITE);
  const std::wstring savePath = dir.Path() + L"setup.zip";
  auto worker = std::make_unique<TDownThread>(PackageServerUrl(Fresh(L"/dropeach/500/len/3000")), savePath,
                                              sink.Handle(), DownloadLimits{3000, INT64_MAX});
  worker->Resume();
  MSG msg;
  while (!::PeekMessageW(&msg, sink.Handle(), WM_DownResume, WM_DownResume, PM_REMOVE)) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE);
  }
  EXPECT_EQ(msg.wParam, 1u);

  worker.reset();

  EXPECT_EQ(waits.Waits(), std::vector<DWORD>{1000});
  EXPECT_EQ(qor::test::ReadFileBytes(savePath), PatternBytes(500)) << "the try never went out";
  EXPECT_FALSE(::PeekMessageW(&msg, sink.Handle(), WM_DownResume, WM_DownResume, PM_REMOVE));
}

TEST(DownThreadLifetime, NeverStartedWorkerFetchesNothing) {
  qor::test::TempDir dir;
  MessageSink sink;
  const std::wstring savePath = dir.Path() + L"setup.zip";
  { TDownThread worker(PackageServerUrl(L"/len/3000"), savePath, sink.Handle(), DownloadLimits{}); }
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, sink.Handle(), 0, 0, PM_REMOVE));
  EXPECT_FALSE(qor::test::FileExists(savePath));
}

// A worker whose work fails past every guard of the transfer.
class ThrowingWorker : public TDownThread {
 public:
  ThrowingWorker(HWND sink, std::function<void()> fail)
      : TDownThread(PackageServerUrl(L"/len/3000"), L"", sink, DownloadLimits{}), fail_(std::move(fail)) {}

 protected:
  void Execute() override { fail_(); }

 private:
  std::function<void()> fail_;
};

struct EscapeCase {
  const char* name;
  std::function<void()> fail;
  std::string sequence;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class FailureEscapingTheWork : public testing::TestWithParam<EscapeCase> {};

// The thread procedure stops it: the window hears the download's failure
// with a code, and the process lives on.
TEST_P(FailureEscapingTheWork, ReachesTheWindowAsTheDownloadError) {
  MessageSink sink;
  ThrowingWorker worker(sink.Handle(), GetParam().fail);

  const Transcript t = RunTransfer(worker, sink.Handle(), L"");

  EXPECT_EQ(t.sequence, GetParam().sequence);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureEscapingTheWork,
    testing::Values(EscapeCase{"WindowsError", [] { throw qor::win::Error(L"refused", ERROR_ACCESS_DENIED); }, "X5"},
                    EscapeCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "X8"},
                    EscapeCase{"OtherException", [] { throw std::runtime_error("broken"); }, "X31"},
                    EscapeCase{"NotAnException", [] { throw 42; }, "X31"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
