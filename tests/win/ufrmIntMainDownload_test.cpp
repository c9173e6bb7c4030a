// Download supervision in the wizard window, against the package server: the
// worker runs for real; the test holds back the window's messages until the
// worker has let go of the file, changes what the case needs, then lets the
// window handle them while a second thread answers the dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TestReleaseKey.h"
#include "TestSupport.h"
#include "UiSupport.h"
#include "WizardTestSupport.h"
#include "core/Paths.h"
#include "installer/Application.h"
#include "installer/InstallLog.h"
#include "installer/InstalledRelease.h"
#include "installer/ProcessControl.h"
#include "installer/ReleaseCheck.h"
#include "installer/WorkingFolders.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/MessagePump.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

namespace {

using qor::test::DialogAnswerer;
using qor::test::ExclusiveFileLength;
using qor::test::PackageServerUrl;
using qor::test::PumpUntil;
using qor::test::WaitUntil;

// The worker lets go of the file, and the wizard reaches the end of what a
// case starts, within these even on a loaded machine.
constexpr std::chrono::seconds kWorkerLimit{10};
constexpr std::chrono::seconds kWizardLimit{20};

constexpr wchar_t kSha3000[] = L"9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541e";
constexpr wchar_t kSha2500[] = L"9e3ee0bd5a563ec817a9eba2e1468d1e56db067b475016b0a65bf301c40e9ecb";
constexpr wchar_t kShaEmptyBody[] = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string ReadLog() {
  try {
    return qor::test::ReadFileBytes(qor::test::TodaysLogFile());
  } catch (const std::exception&) {
    return {};
  }
}

class DownloadSupervision : public testing::Test {
 protected:
  void SetUp() override {
    client_.FInstalledReleaseKey = record_.Key();
    client_.FTepVersionSHA256 = kSha3000;
    // A download that breaks off tries again at once.
    TDownThread::SetResumeWaitForTesting([](DWORD) { return DWORD{0}; });
    savedDownToDir_ = FDownToDir;
    // The working folder inside the executable's held folder, as in a run.
    FDownToDir = qor::DownloadFolder(ExeFolder());
    RemoveWorkingFolder();
    logBefore_ = ReadLog().size();
    form_.emplace();
  }
  void TearDown() override {
    form_.reset();
    RemoveWorkingFolder();
    FDownToDir = savedDownToDir_;
    TDownThread::SetResumeWaitForTesting(nullptr);
  }

  // Starts the download of a release signed with the given size as
  // "同意并安装" does, on page 1, and waits without handling the window's
  // messages until the worker has let go of the file with the given length
  // (-1: no file).
  void StartAndHold(const std::wstring& path, std::int64_t length, std::int64_t signedSize = 3000) {
    // "refused:" + path: the path on a port that refuses connections.
    client_.FTepVersionNewURL =
        path.starts_with(L"refused:") ? qor::test::RefusedPackageServerUrl(path.substr(8)) : PackageServerUrl(path);
    qor::test::ReleaseKey().SignRelease(client_, signedSize);
    // A refused release would wait for its dialog here.
    ASSERT_EQ(client_.CheckRelease(), std::nullopt);
    (*form_)->StepNext();
    (*form_)->DownloadTepSetupZip();
    ASSERT_TRUE(WaitUntil(kWorkerLimit, [&] { return ExclusiveFileLength(PackageFile()) == length; }));
  }
  std::wstring PackageFile() const { return FDownToDir + TfrmIntMain::GetUrlFileName(client_.FTepVersionNewURL); }
  // The click on page 1 that is refused before any download: the dialogs it
  // showed, once the application has ended.
  std::vector<std::wstring> RefusedClick() {
    (*form_)->StepNext();
    DialogAnswerer answerer;
    (*form_)->DownloadTepSetupZip();
    EXPECT_TRUE(PumpUntil(kWizardLimit, [] { return Application.Terminated(); }));
    answerer.Stop();
    return answerer.Take();
  }
  // The log lines written since the test began.
  std::wstring NewLog() const { return qor::win::AnsiToWide(ReadLog().substr(logBefore_)); }
  int Page() const { return (*form_)->WizardControlPage.ActivePageIndex(); }
  static void RemoveWorkingFolder() {
    ReleaseWorkingFolders();
    qor::test::RemoveTree(FDownToDir.substr(0, FDownToDir.size() - 1));
  }

  qor::test::LoggingSettingsModule settings_{qor::test::ReleaseKey().Settings()};
  TdmClient& client_ = settings_.Client();
  qor::test::ScratchReleaseRecord record_;

  std::optional<qor::test::WizardWindow> form_;
  std::wstring savedDownToDir_;
  std::size_t logBefore_ = 0;
};

TEST_F(DownloadSupervision, ProgressMovesTheBarAndTheLabel) {
  StartAndHold(L"/len/3000", 3000);
  TfrmIntMain& form = **form_;
  EXPECT_TRUE(::IsWindowVisible(form_->Child(L"ProgressBar1")));
  EXPECT_EQ(form.ProgressBar1.Position(), 0);

  form.DoWM_DownProgres(37);
  EXPECT_EQ(form.ProgressBar1.Position(), 37);
  EXPECT_EQ(form.lblCheckVerInfo.Caption(), L"正在下载:37%");

  form.DoWM_DownProgres(100);
  EXPECT_EQ(form.ProgressBar1.Position(), 100);
  EXPECT_EQ(form.lblCheckVerInfo.Caption(), L"下载完成") << "100 with the package file in place";

  ASSERT_TRUE(::DeleteFileW(PackageFile().c_str()));
  form.DoWM_DownProgres(100);
  EXPECT_EQ(form.lblCheckVerInfo.Caption(), L"正在下载:100%") << "100, but no package file";
}

struct FailureRoad {
  const char* name;
  std::wstring path;
  std::int64_t signedSize;
  std::int64_t heldLength;
  std::wstring expectedDigest;
  bool deleteFile;
  std::wstring logLine;
  std::wstring dialog;
};

void PrintTo(const FailureRoad& c, std::ostream* os) { *os << c.name; }

class DownloadFailureRoad : public DownloadSupervision, public testing::WithParamInterface<FailureRoad> {};

TEST_P(DownloadFailureRoad, LogsShowsTheDialogClosesAndEnds) {
  const FailureRoad& c = GetParam();
  client_.FTepVersionSHA256 = c.expectedDigest;
  StartAndHold(c.path, c.heldLength, c.signedSize);
  if (c.deleteFile) {
    ASSERT_TRUE(::DeleteFileW(PackageFile().c_str()));
  }

  DialogAnswerer answerer;
  EXPECT_TRUE(PumpUntil(kWizardLimit, [] { return Application.Terminated(); }));
  answerer.Stop();
  const std::vector<std::wstring> messages = answerer.Take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), c.dialog);
  EXPECT_NE(NewLog().find(L"] " + c.logLine + L"\r\n"), std::wstring::npos) << qor::win::WideToUtf8(NewLog());
  EXPECT_EQ(NewLog().find(L"文件下载成功"), std::wstring::npos);
  EXPECT_FALSE(::IsWindowVisible((*form_)->Handle()));
  EXPECT_EQ(Page(), 1);
}

const std::wstring kRetry = L"文件下载失败，请重试！";
const std::wstring kReinstall = L"文件下载失败，请重新安装！";
const std::wstring kWrongDigest = L"0000000000000000000000000000000000000000000000000000000000000000";

INSTANTIATE_TEST_SUITE_P(
    Roads, DownloadFailureRoad,
    testing::Values(
        // The 404 page's end message comes first; its error is handled inside
        // the end check's first wait.
        FailureRoad{"HttpStatus", L"/status/404/300", 3000, 0, kSha3000, false, L"文件下载失败,错误代码：404", kRetry},
        FailureRoad{"NoResponse", L"refused:/len/3000", 3000, 0, kSha3000, false, L"文件下载失败,错误代码：12029",
                    kRetry},
        FailureRoad{"PackageFileMissing", L"/len/3000", 3000, 3000, kSha3000, true, L"下载失败", kReinstall},
        // After the third try the break-off is the end, as it was without tries.
        FailureRoad{"BodyBrokeOff", L"/drop/3000/1200", 3000, 1200, kSha3000, false, L"下载失败:1200/3000", kReinstall},
        // A try whose answer is not the rest ends with its status.
        FailureRoad{"TryAnsweredWithAnError", L"/dropat/1200/thenstatus/503/len/3000?supervised", 3000, 1200, kSha3000,
                    false, L"文件下载失败,错误代码：503", kRetry},
        // Without an announced length the signed size still decides, then
        // the digest.
        FailureRoad{"NoLengthAnnouncedShortOfTheSignedSize", L"/chunked/2500", 3000, 2500, kSha3000, false,
                    L"下载失败:2500/3000", kReinstall},
        FailureRoad{"NoLengthAnnouncedWrongDigest", L"/chunked/2500", 2500, 2500, kSha3000, false,
                    std::wstring(L"下载失败:SHA256:") + kSha2500 + L"/" + kSha3000, kReinstall},
        // The worker refuses, and leaves nothing: an announced length other
        // than the signed size, a body past it.
        FailureRoad{"AnnouncedLengthOtherThanSigned", L"/len/3000", 2999, -1, kSha3000, false,
                    L"文件下载失败,错误代码：13", kRetry},
        FailureRoad{"BodyPastTheSignedSize", L"/chunked/2500", 2000, -1, kSha3000, false, L"文件下载失败,错误代码：223",
                    kRetry},
        // An empty 2xx body ends like any other, instead of leaving page 1 waiting.
        FailureRoad{"AnnouncedLengthZero", L"/len/0", 0, 0, kSha3000, false,
                    std::wstring(L"下载失败:SHA256:") + kShaEmptyBody + L"/" + kSha3000, kReinstall},
        FailureRoad{"DigestMismatch", L"/len/3000", 3000, 3000, kWrongDigest, false,
                    std::wstring(L"下载失败:SHA256:") + kSha3000 + L"/" + kWrongDigest, kReinstall}),
    [](const testing::TestParamInfo<FailureRoad>& info) { return std::string(info.param.name); });

// Each try of a download that broke off is one log line, and the whole
// checked package goes on to the install. (The window here handles the
// worker's messages only after its end, all at once; the log call pumps
// before it writes, so the lines come out in the reverse order of their
// messages. Under real waits between tries each is written as it comes: the
// scenarios under Wine check the order.)
TEST_F(DownloadSupervision, TriesAreLoggedAndTheResumedPackageIsChecked) {
  client_.FTepVersionSHA256 = kSha3000;
  StartAndHold(L"/dropat/1200,2000/changed/len/3000?logged", 3000);

  DialogAnswerer answerer;
  EXPECT_TRUE(PumpUntil(kWizardLimit, [] { return Application.Terminated(); }));
  answerer.Stop();

  const std::wstring log = NewLog();
  for (const wchar_t* line : {L"] 断点续传:第1次,1200/3000\r\n", L"] 重新下载:第1次\r\n",
                              L"] 断点续传:第2次,2000/3000\r\n", L"] 文件下载成功\r\n"}) {
    EXPECT_NE(log.find(line), std::wstring::npos) << qor::win::WideToUtf8(line) << " in\n" << qor::win::WideToUtf8(log);
  }
  EXPECT_EQ(log.find(L"断点续传:第3次"), std::wstring::npos);
}

TEST_F(DownloadSupervision, WhatStoodInTheWorkingFolderIsGoneBeforeTheDownloadAndTheNameStaysInside) {
  // Made by an unelevated program before the installer started.
  ASSERT_TRUE(::CreateDirectoryW(FDownToDir.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((FDownToDir + L"1").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((FDownToDir + L"1\\QorClient").c_str(), nullptr));
  qor::test::WriteFileBytes(FDownToDir + L"1\\QorClient\\version.dll", "planted");
  StartAndHold(L"/len/3000?file=..\\..\\escaped.zip", 3000);
  EXPECT_EQ(PackageFile(), FDownToDir + L"escaped.zip");
  EXPECT_FALSE(qor::test::FileExists(FDownToDir + L"1\\QorClient\\version.dll"));
  EXPECT_TRUE(qor::test::DirectoryExists(FDownToDir + L"1")) << "the extraction folder, afresh";
  EXPECT_FALSE(qor::test::DirectoryExists(FDownToDir + L"1\\QorClient"));
}

TEST_F(DownloadSupervision, AWorkingFolderThatCannotBeMadeSafeEndsInTheInstallFailureRoad) {
  ASSERT_TRUE(::CreateDirectoryW(FDownToDir.c_str(), nullptr));
  qor::test::WriteFileBytes(FDownToDir + L"busy.zip", "held by another program");
  const qor::win::unique_hfile busy(::CreateFileW((FDownToDir + L"busy.zip").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(busy);
  client_.FTepVersionNewURL = PackageServerUrl(L"/len/3000");
  client_.FTepVersionSHA256 = kSha3000;
  qor::test::ReleaseKey().SignRelease(client_, 3000);
  const std::vector<std::wstring> dialogs = RefusedClick();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front(), L"安装失败，请重新安装！");
  EXPECT_NE(NewLog().find(L"] 安装失败:无法清空文件夹 "), std::wstring::npos) << qor::win::WideToUtf8(NewLog());
  EXPECT_FALSE(qor::test::FileExists(FDownToDir + L"3000")) << "nothing downloaded";
  EXPECT_FALSE(::IsWindowVisible((*form_)->Handle()));
}

struct ReleaseRefusal {
  const char* name;
  std::function<void(TdmClient&, const std::wstring& recordKey)> release;
  std::wstring reason;
};

void PrintTo(const ReleaseRefusal& c, std::ostream* os) { *os << c.name; }

class RefusedRelease : public DownloadSupervision, public testing::WithParamInterface<ReleaseRefusal> {};

// A release that fails the check is refused before the worker exists: no
// request goes out and no package file appears; the log says why.
TEST_P(RefusedRelease, BeforeAnyRequest) {
  client_.FTepVersionNewURL = PackageServerUrl(L"/len/3000");
  client_.FTepVersionSHA256 = kSha3000;
  client_.FVerMustText = L"1";
  GetParam().release(client_, record_.Key());

  const std::vector<std::wstring> dialogs = RefusedClick();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front(), L"文件校验失败，请联系管理员！");
  EXPECT_NE(NewLog().find(L"] 校验失败:" + GetParam().reason), std::wstring::npos) << qor::win::WideToUtf8(NewLog());
  EXPECT_FALSE(qor::test::FileExists(PackageFile()));
  EXPECT_FALSE(::IsWindowVisible((*form_)->Handle()));
}

INSTANTIATE_TEST_SUITE_P(Releases, RefusedRelease,
                         testing::Values(ReleaseRefusal{"ChangedAfterSigning",
                                                        [](TdmClient& client, const std::wstring&) {
                                                          qor::test::ReleaseKey().SignRelease(client, 3000);
                                                          client.FVerMustText = L"0";
                                                        },
                                                        L"PsVersionSignature 不是发布密钥对这些 PsVersion"},
                                         ReleaseRefusal{"NoDigest",
                                                        [](TdmClient& client, const std::wstring&) {
                                                          client.FTepVersionSHA256.clear();
                                                          qor::test::ReleaseKey().SignRelease(client, 3000);
                                                        },
                                                        L"PsVersionSHA256 为空"},
                                         ReleaseRefusal{"Expired",
                                                        [](TdmClient& client, const std::wstring&) {
                                                          qor::test::ReleaseKey().SignRelease(
                                                              client, 3000, 1, qor::installer::UtcNow() - 3600);
                                                        },
                                                        L"发布已于 "},
                                         ReleaseRefusal{"ExpiryPostponedAfterTheTimestamp",
                                                        [](TdmClient& client, const std::wstring&) {
                                                          qor::test::ReleaseKey().SignRelease(client, 3000);
                                                          client.FTepVersionExpires = L"2099-01-01T00:00:00Z";
                                                        },
                                                        L"PsVersionTimestamp 不是时间戳密钥对这份发布声明"},
                                         ReleaseRefusal{"OlderThanTheInstalledOne",
                                                        [](TdmClient& client, const std::wstring& recordKey) {
                                                          qor::installer::RecordInstalledSerial(5, recordKey);
                                                          qor::test::ReleaseKey().SignRelease(client, 3000, 4);
                                                        },
                                                        L"发布序号 4 低于本机安装过的最高序号 5"}),
                         [](const testing::TestParamInfo<ReleaseRefusal>& info) {
                           return std::string(info.param.name);
                         });

// The settings module of an installer built without a release key.
TEST_F(DownloadSupervision, AnInstallerWithoutAReleaseKeyDownloadsNothing) {
  TdmClient keyless(qor::installer::ConnectionSettings{});
  keyless.FInstalledReleaseKey = record_.Key();
  keyless.FTepVersionNewURL = PackageServerUrl(L"/len/3000");
  keyless.FTepVersionSHA256 = kSha3000;
  qor::test::ReleaseKey().SignRelease(keyless, 3000);
  dmClient = &keyless;
  const qor::win::scope_exit restore([this] { dmClient = &client_; });

  const std::vector<std::wstring> dialogs = RefusedClick();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front(), L"文件校验失败，请联系管理员！");
  EXPECT_NE(NewLog().find(L"] 校验失败:本安装程序没有发布密钥"), std::wstring::npos) << qor::win::WideToUtf8(NewLog());
  EXPECT_FALSE(qor::test::FileExists(FDownToDir + TfrmIntMain::GetUrlFileName(keyless.FTepVersionNewURL)));
}

struct ClientAnswer {
  const char* name;
  const wchar_t* button;
};

void PrintTo(const ClientAnswer& c, std::ostream* os) { *os << c.name; }

class RunningClient : public DownloadSupervision, public testing::WithParamInterface<ClientAnswer> {};

// Whether SeDebugPrivilege is enabled in this process's token.
bool DebugPrivilegeEnabled() {
  qor::win::unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  LUID debug{};
  ::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return false;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
    if (p.Luid.LowPart == debug.LowPart && p.Luid.HighPart == debug.HighPart)
      return (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
  }
  return false;
}

TEST_P(RunningClient, AskedFirstThenClosedOnOkOrLeftAloneOnCancel) {
  const bool ok = std::wstring(GetParam().button) == L"btnOK";
  DisableDebugPrivilege();
  qor::test::TempDir clientDir;
  const auto client = qor::test::StartSleeperAs(clientDir, L"ZoQorClient.exe");
  // The digest as an operator may type it: upper case.
  std::wstring upper = kSha3000;
  for (auto& ch : upper) ch = static_cast<wchar_t>(::towupper(ch));
  client_.FTepVersionSHA256 = upper;
  StartAndHold(L"/len/3000", 3000);

  DialogAnswerer answerer(GetParam().button);
  ASSERT_TRUE(PumpUntil(kWizardLimit, [&] { return answerer.Answered() >= 1; }));
  if (ok) {
    EXPECT_TRUE(PumpUntil(kWizardLimit, [&] { return Page() == 2; }));
  } else {
    // Longer than the waits that would follow an OK: nothing else happens.
    qor::test::ExpectQuietFor(std::chrono::seconds(1),
                              "after Cancel, another dialog, a page change or the client closed",
                              [&] { return answerer.Answered() > 1 || Page() != 1 || !client->Running(); });
  }
  answerer.Stop();

  const std::vector<std::wstring> messages = answerer.Take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), L"发现UxLumet程序正在运行，关闭后才能继续卸载，确认关闭？");
  const std::wstring log = NewLog();
  EXPECT_NE(log.find(L"] 文件下载成功\r\n"), std::wstring::npos);
  EXPECT_EQ(client->Running(), !ok);
  EXPECT_EQ(log.find(L"] 提高进程的权限\r\n") != std::wstring::npos, ok);
  EXPECT_EQ(log.find(L"] 关闭运行的LumetBegin\r\n") != std::wstring::npos, ok);
  EXPECT_EQ(log.find(L"] 关闭运行的LumetOK\r\n") != std::wstring::npos, ok);
  EXPECT_EQ(log.find(L"] 开始安装新的程序\r\n") != std::wstring::npos, ok);
  // A client started later would inherit it enabled.
  EXPECT_FALSE(DebugPrivilegeEnabled()) << "SeDebugPrivilege still enabled after the kill";
  EXPECT_EQ(Page(), ok ? 2 : 1);
  EXPECT_TRUE(qor::test::FileExists(PackageFile()));
  if (!ok) {
    // Checked, and waiting for the merchant as long as he likes: the package
    // stays held, so what gets extracted later is what was checked.
    const qor::win::unique_hfile writer(::CreateFileW(PackageFile().c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(PackageFile().c_str()));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RunningClient,
                         testing::Values(ClientAnswer{"Ok", L"btnOK"}, ClientAnswer{"Cancel", L"btnCancel"}),
                         [](const testing::TestParamInfo<ClientAnswer>& info) { return std::string(info.param.name); });

}  // namespace
