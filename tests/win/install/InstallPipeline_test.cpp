// The installation without a front end: a host that records what the
// pipeline asked of it, a canned package server on loopback, the real
// worker, file system, registry and processes. The waits between the steps
// only let the messages run.
#include "installer/InstallPipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeHttpServer.h"
#include "InstallFixture.h"
#include "ShellLinkSupport.h"
#include "TestReleaseKey.h"
#include "TestSupport.h"
#include "WizardTestSupport.h"
#include "core/CommandLine.h"
#include "core/ExitCode.h"
#include "installer/InstalledRelease.h"
#include "installer/RunFolders.h"
#include "installer/UnattendedInstall.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Sha256.h"
#include "installer/win/Strings.h"

namespace {

using qor::installer::InstallPipeline;
using qor::test::FileExists;
using Transcript = std::vector<std::wstring>;

// A run against the local server ends within this even on a loaded machine.
constexpr std::chrono::seconds kRunLimit{20};

// Records every call; the progress only as its count and last value.
class RecordingHost : public qor::installer::InstallHost {
 public:
  bool closeClient = false;
  Transcript calls;
  int progressCalls = 0;
  int lastPercent = -1;
  bool ended = false;

  void Log(const std::wstring& line) override { calls.push_back(line); }
  void DownloadProgress(int percent) override {
    ++progressCalls;
    lastPercent = percent;
  }
  bool ConfirmCloseRunningClient() override {
    calls.push_back(L"confirm closing the client");
    ended = !closeClient;
    return closeClient;
  }
  // The log line last: a case may give only its beginning.
  void Fail(int exitCode, const std::wstring& logLine, const std::wstring& dialogText) override {
    calls.push_back(L"fail " + std::to_wstring(exitCode) + L" | " + dialogText + L" | " + logLine);
    ended = true;
  }
  void InstallationStarts() override { calls.push_back(L"installation starts"); }
  void FilesInstalled() override { calls.push_back(L"files installed"); }
  void InstallationFinished() override { calls.push_back(L"installation finished"); }
  void Installed() override {
    calls.push_back(L"installed");
    ended = true;
  }
};

std::wstring DigestOf(const std::string& bytes) {
  qor::win::Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.FinishHex();
}

std::string AnsweredWithLength(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// No length announced: the body in one chunk.
std::string AnsweredChunked(const std::string& body) {
  char size[16];
  std::snprintf(size, sizeof(size), "%zx", body.size());
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + std::string(size) + "\r\n" +
         body + "\r\n0\r\n\r\n";
}

const std::wstring kZeros(64, L'0');
const std::wstring kReinstall = L"文件下载失败，请重新安装！";

Transcript Concat(Transcript head, const Transcript& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// From the handover to the end: the procedure's lines with the host's calls
// between them.
Transcript Installation() {
  const Transcript& lines = qor::test::kInstallationLog;
  Transcript t = Concat({L"installation starts", L"开始安装新的程序"}, {lines.begin(), lines.end() - 2});
  return Concat(t, {L"files installed", lines.end()[-2], L"installation finished", lines.back(), L"installed"});
}

class InstallPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanUp();
    FinalizeRunFolders();
    InitializeRunFolders();
    client_.FInstalledReleaseKey = record_.Key();
  }
  void TearDown() override {
    FinalizeRunFolders();
    CleanUp();
  }
  static void CleanUp() {
    qor::test::RemoveTree(ExeFolder() + L"InfoLog");
    qor::test::RemoveTree(ExeFolder() + L"tempUpdate");
    qor::test::RemoveShortcutsAndEntry();
  }

  // Publishes the release the server answers with: its signed size and the
  // digest the settings name.
  void Publish(const std::string& answer, std::int64_t signedSize, const std::wstring& digest) {
    server_.emplace(answer);
    client_.FTepVersionNewURL = L"http://127.0.0.1:" + std::to_wstring(server_->Port()) + L"/QorClient_2.1.zip";
    client_.FTepVersionSHA256 = digest;
    qor::test::ReleaseKey().SignRelease(client_, signedSize);
  }

  // Runs the pipeline for the folder text until the host hears the end.
  void Run(InstallPipeline& pipeline, const std::wstring& folderText) {
    pipeline.SetWaitForTesting([this](std::uint32_t ms) {
      waits_.push_back(ms);
      qor::win::ProcessMessages();
    });
    pipeline.DownloadTepSetupZip(folderText);
    EXPECT_TRUE(qor::test::PumpUntil(kRunLimit, [this] { return host_.ended; })) << "the run never ended";
  }

  // The transcript against the expected one, whose last entry may end in
  // "…" to give only the beginning of the call.
  static void ExpectTranscript(const Transcript& actual, const Transcript& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << Printed(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::wstring& e = expected[i];
      if (!e.empty() && e.back() == L'…') {
        EXPECT_EQ(actual[i].rfind(e.substr(0, e.size() - 1), 0), 0u) << Printed(actual);
      } else {
        EXPECT_EQ(actual[i], e) << Printed(actual);
      }
    }
  }
  static std::string Printed(const Transcript& t) {
    std::string out;
    for (const auto& line : t) out += qor::win::WideToUtf8(line) + "\n";
    return out;
  }

  qor::test::ComApartment com_;
  qor::test::TempDir dir_;
  qor::test::ScratchReleaseRecord record_;
  qor::test::LoggingSettingsModule settings_{qor::test::ReleaseKey().Settings()};
  TdmClient& client_ = settings_.Client();
  std::optional<qor::test::CannedHttpServer> server_;
  RecordingHost host_;
  std::vector<std::uint32_t> waits_;
};

struct Road {
  const char* name;
  // The server's answer, the signed size and the digest the settings name.
  std::string answer;
  std::int64_t signedSize;
  std::wstring digest;
  // Changes after the release was signed, or a file where the installation
  // folder goes.
  bool tampered = false;
  bool folderIsAFile = false;
  Transcript transcript;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

class FailureRoads : public InstallPipelineTest, public testing::WithParamInterface<Road> {};

// Every refusal ends in one failure call with its exit code, text and line,
// and nothing is installed.
TEST_P(FailureRoads, EndInOneFailureWithItsCodeAndNothingInstalled) {
  const Road& road = GetParam();
  Publish(road.answer, road.signedSize, road.digest);
  if (road.tampered) client_.FVerMustText = L"tampered";
  const std::wstring folderText = dir_.Path() + L"Apps";
  if (road.folderIsAFile) {
    ASSERT_TRUE(::CreateDirectoryW(folderText.c_str(), nullptr));
    qor::test::WriteFileBytes(folderText + L"\\UxQor", "a file in the way");
  }
  {
    InstallPipeline pipeline(client_, host_);
    Run(pipeline, folderText);
  }
  ExpectTranscript(host_.calls, road.transcript);
  EXPECT_FALSE(qor::test::DirectoryExists(folderText + L"\\UxQor\\QorClient"));
  EXPECT_EQ(qor::installer::HighestInstalledSerial(record_.Key()), std::nullopt);
}

const std::string kPackage = qor::test::Build({});
const std::string kShortBody = qor::test::PatternBytes(2500);

INSTANTIATE_TEST_SUITE_P(
    Roads, FailureRoads,
    testing::Values(Road{"ReleaseNotSigned",
                         AnsweredWithLength(kPackage),
                         static_cast<std::int64_t>(kPackage.size()),
                         DigestOf(kPackage),
                         true,
                         false,
                         {L"fail 5 | 文件校验失败，请联系管理员！ | 校验失败:…"}},
                    Road{"FolderNotSecurable",
                         AnsweredWithLength(kPackage),
                         static_cast<std::int64_t>(kPackage.size()),
                         DigestOf(kPackage),
                         false,
                         true,
                         {L"fail 9 | 无法在所选的文件夹中安全地安装，请选择其他文件夹后重新安装！ | 安装失败:…"}},
                    // No length announced, so the worker cannot refuse it: the end check does.
                    Road{"ShortOfTheSignedSize",
                         AnsweredChunked(kShortBody),
                         3000,
                         DigestOf(kShortBody),
                         false,
                         false,
                         {L"fail 7 | " + kReinstall + L" | 下载失败:2500/3000"}},
                    Road{"WrongDigest",
                         AnsweredWithLength(kPackage),
                         static_cast<std::int64_t>(kPackage.size()),
                         kZeros,
                         false,
                         false,
                         {L"fail 7 | " + kReinstall + L" | 下载失败:SHA256:" + DigestOf(kPackage) + L"/" + kZeros}}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// The whole road, in the order a front end sees it: the download's progress,
// the checks, the handover, the procedure's stages, the end; the serial is
// recorded and the release of the package, held until then, is installed.
TEST_F(InstallPipelineTest, TheNormalRoadCallsTheHostInOrder) {
  Publish(AnsweredWithLength(kPackage), static_cast<std::int64_t>(kPackage.size()), DigestOf(kPackage));
  {
    InstallPipeline pipeline(client_, host_);
    Run(pipeline, dir_.Path() + L"Apps");
  }
  ExpectTranscript(host_.calls, Concat({L"文件下载成功"}, Installation()));
  EXPECT_GT(host_.progressCalls, 0);
  EXPECT_EQ(host_.lastPercent, 100);
  // The end check's two, the handover's, the procedure's ten.
  EXPECT_EQ(waits_, std::vector<std::uint32_t>({100, 100, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}));
  EXPECT_TRUE(FileExists(dir_.Path() + L"Apps\\UxQor\\QorClient\\Bin\\ZoQorClient.exe"));
  EXPECT_EQ(qor::installer::HighestInstalledSerial(record_.Key()), std::optional<std::uint64_t>(1));
  EXPECT_FALSE(qor::test::DirectoryExists(ExeFolder() + L"tempUpdate"));
}

struct ClientAnswer {
  const char* name;
  bool close;
  Transcript transcript;
};

void PrintTo(const ClientAnswer& c, std::ostream* os) { *os << c.name; }

class ClientRunningAtTheEnd : public InstallPipelineTest, public testing::WithParamInterface<ClientAnswer> {};

// A running client is the host's to decide on: declined, the installation
// stops with nothing more logged, the client left running and the package
// still held; accepted, the client goes and the installation goes on.
TEST_P(ClientRunningAtTheEnd, IsClosedOnlyWhenTheHostAgrees) {
  host_.closeClient = GetParam().close;
  qor::test::TempDir clientDir;
  const auto client = qor::test::StartSleeperAs(clientDir, L"ZoQorClient.exe");
  Publish(AnsweredWithLength(kPackage), static_cast<std::int64_t>(kPackage.size()), DigestOf(kPackage));
  InstallPipeline pipeline(client_, host_);
  Run(pipeline, dir_.Path() + L"Apps");

  ExpectTranscript(host_.calls, GetParam().transcript);
  EXPECT_EQ(client->Running(), !GetParam().close);
  EXPECT_EQ(qor::installer::HighestInstalledSerial(record_.Key()).has_value(), GetParam().close);
  if (!GetParam().close) {
    EXPECT_FALSE(::DeleteFileW(pipeline.PackageFile().c_str())) << "the checked package is held";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClientRunningAtTheEnd,
    testing::Values(ClientAnswer{"Declined", false, {L"文件下载成功", L"confirm closing the client"}},
                    ClientAnswer{"Accepted", true,
                                 Concat({L"文件下载成功", L"confirm closing the client", L"提高进程的权限",
                                         L"关闭运行的LumetBegin", L"关闭运行的LumetOK"},
                                        Installation())}),
    [](const testing::TestParamInfo<ClientAnswer>& info) { return std::string(info.param.name); });

// The unattended front end on the same pipeline, with no window at all: its
// exit code and its log.
class UnattendedRun : public InstallPipelineTest {
 protected:
  int RunUnattended(const qor::CommandLineOptions& options) {
    const int exitCode = qor::installer::UnattendedInstall(client_, options).Run();
    qor::win::ResetQuitRequested();
    return exitCode;
  }
  static std::wstring Log() { return qor::win::AnsiToWide(qor::test::ReadFileBytes(qor::test::TodaysLogFile())); }
};

TEST_F(UnattendedRun, ARunningClientWithoutCloseClientEndsWithItsCodeAndIsLeftAlone) {
  qor::test::TempDir clientDir;
  const auto client = qor::test::StartSleeperAs(clientDir, L"ZoQorClient.exe");
  Publish(AnsweredWithLength(kPackage), static_cast<std::int64_t>(kPackage.size()), DigestOf(kPackage));
  qor::CommandLineOptions options;
  options.silent = true;
  options.folder = dir_.Path() + L"Apps";

  EXPECT_EQ(RunUnattended(options), qor::ExitCode::kClientRunning);
  EXPECT_TRUE(client->Running());
  const std::wstring log = Log();
  EXPECT_NE(log.find(L"] 开始下载文件\r\n"), std::wstring::npos) << qor::win::WideToUtf8(log);
  EXPECT_TRUE(log.ends_with(L"] 文件下载成功\r\n")) << "nothing after the check: " << qor::win::WideToUtf8(log);
}

TEST_F(UnattendedRun, ARefusedReleaseEndsWithItsCode) {
  Publish(AnsweredWithLength(kPackage), static_cast<std::int64_t>(kPackage.size()), DigestOf(kPackage));
  client_.FVerMustText = L"tampered";
  qor::CommandLineOptions options;
  options.silent = true;
  options.folder = dir_.Path() + L"Apps";

  EXPECT_EQ(RunUnattended(options), qor::ExitCode::kReleaseRefused);
  EXPECT_NE(Log().find(L"] 校验失败:"), std::wstring::npos) << qor::win::WideToUtf8(Log());
}

}  // namespace
