#include "installer/InstallLog.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"
#include "installer/win/ScopeExit.h"
#include "lib/win/CountingWindow.h"

namespace {

using qor::test::ReadFileBytes;

qor::LocalTime gNow{2021, 3, 5, 9, 8, 7, 6};
qor::LocalTime FixedClock() { return gNow; }

// Logging on, a fixed clock, and a folder that stands in for the executable's.
class InstallLogTest : public testing::Test {
 protected:
  void SetUp() override {
    qor::installer::SetInstallLogging(true);
    gNow = {2021, 3, 5, 9, 8, 7, 6};
    qor::installer::SetLogClockForTesting(FixedClock);
  }
  void TearDown() override {
    qor::installer::SetLogClockForTesting(nullptr);
    qor::installer::SetInstallLogging(false);
  }
  std::wstring LogFile(const wchar_t* date = L"2021-03-05") const {
    return dir_.Path() + L"InfoLog\\Inst" + date + L".log";
  }
  void Log(std::wstring_view msg) { qor::installer::WriteInstallLog(dir_.Path(), msg); }

  qor::test::TempDir dir_;
};

TEST_F(InstallLogTest, ChineseLineIsWrittenInCodePage936WithoutBom) {
  ASSERT_EQ(::GetACP(), 936u) << "the test prefix runs with the Simplified-Chinese code page";
  Log(L"开始安装");
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] \xBF\xAA\xCA\xBC\xB0\xB2\xD7\xB0\r\n");
}

TEST_F(InstallLogTest, CharacterOutsideTheCodePageBecomesTheReplacement) {
  Log(L"a\u0E01b安");  // THAI CHARACTER KO KAI is not in GBK
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] a?b\xB0\xB2\r\n");
}

TEST_F(InstallLogTest, EmptyMessageIsTheStampBracketAndBlank) {
  Log(L"");
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] \r\n");
}

TEST_F(InstallLogTest, LinesAppendToTheDaysFileAndANewDayStartsANewFile) {
  Log(L"one");
  gNow = {2021, 3, 5, 23, 59, 59, 999};
  Log(L"two");
  gNow = {2021, 3, 6, 0, 0, 0, 1};
  Log(L"three");
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] one\r\n[23:59:59:999] two\r\n");
  EXPECT_EQ(ReadFileBytes(LogFile(L"2021-03-06")), "[00:00:00:001] three\r\n");
}

TEST_F(InstallLogTest, MissingParentFoldersAreCreated) {
  const std::wstring deep = dir_.Path() + L"a\\b\\";
  qor::installer::WriteInstallLog(deep, L"x");
  EXPECT_EQ(ReadFileBytes(deep + L"InfoLog\\Inst2021-03-05.log"), "[09:08:07:006] x\r\n");
}

// The administrator's log must not append to a file of someone else's
// choosing: a second name of another file, or a folder link planted as
// "InfoLog", is not written through, and the line is lost.
TEST_F(InstallLogTest, ALogFileThatIsASecondNameOfAnotherFileIsNotWritten) {
  const std::wstring victim = dir_.Path() + L"victim.ini";
  qor::test::WriteFileBytes(victim, "kept");
  ASSERT_TRUE(::CreateDirectoryW((dir_.Path() + L"InfoLog").c_str(), nullptr));
  ASSERT_TRUE(::CreateHardLinkW(LogFile().c_str(), victim.c_str(), nullptr));
  Log(L"line");
  EXPECT_EQ(ReadFileBytes(victim), "kept");
}

TEST_F(InstallLogTest, ALogFolderThatIsAJunctionIsNotFollowed) {
  qor::test::TempDir target;
  if (!qor::test::MakeJunction(dir_.Path() + L"InfoLog", target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  Log(L"line");
  EXPECT_FALSE(qor::test::FileExists(target.Path() + L"Inst2021-03-05.log"));
}

// The /LOG= copy is opened once, at start-up, and held: its name cannot be
// taken away and re-pointed while the run writes, every line lands in the
// file opened then, and a second name of another file gets nothing.
TEST_F(InstallLogTest, TheCopyIsOpenedOnceAndHeldAndASecondNameGetsNothing) {
  const std::wstring copy = dir_.Path() + L"deploy.log";
  const qor::win::scope_exit noCopy([] { qor::installer::SetInstallLogCopy(L""); });
  qor::installer::SetInstallLogCopy(copy);
  Log(L"one");
  EXPECT_FALSE(::MoveFileW(copy.c_str(), (dir_.Path() + L"moved.log").c_str())) << "the copy was not held";
  Log(L"two");
  qor::installer::SetInstallLogCopy(L"");
  EXPECT_EQ(ReadFileBytes(copy), "[09:08:07:006] one\r\n[09:08:07:006] two\r\n");

  const std::wstring victim = dir_.Path() + L"victim.ini";
  qor::test::WriteFileBytes(victim, "kept");
  const std::wstring secondName = dir_.Path() + L"second.log";
  ASSERT_TRUE(::CreateHardLinkW(secondName.c_str(), victim.c_str(), nullptr));
  qor::installer::SetInstallLogCopy(secondName);
  Log(L"three");
  EXPECT_EQ(ReadFileBytes(victim), "kept");
}

TEST_F(InstallLogTest, PendingMessagesAreProcessedFirstAndNothingIsWrittenWhileLoggingIsOff) {
  for (const bool logging : {false, true}) {
    qor::installer::SetInstallLogging(logging);
    qor::test::CountingWindow window(WM_APP);
    ::PostMessageW(window.Handle(), WM_APP, 0, 0);
    Log(L"x");
    EXPECT_EQ(window.Count(), 1) << "logging " << logging;
    EXPECT_EQ(qor::test::DirectoryExists(dir_.Path() + L"InfoLog"), logging);
  }
}

// A handler of a pending message that logs while a line is being logged
// writes after that line: the lines keep the order of the calls.
TEST_F(InstallLogTest, ALineLoggedByAPendingMessagesHandlerComesAfterTheLineBeingLogged) {
  qor::test::CountingWindow window(WM_APP, [this] { Log(L"second"); });
  ::PostMessageW(window.Handle(), WM_APP, 0, 0);
  Log(L"first");
  EXPECT_EQ(window.Count(), 1);
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] first\r\n[09:08:07:006] second\r\n");
}

// Another thread can take the lock only if the call left it on its way out.
bool LockIsFree() {
  bool free = false;
  std::thread([&] {
    free = qor::installer::InstallLogLock().TryEnter();
    if (free) qor::installer::InstallLogLock().Leave();
  }).join();
  return free;
}

TEST_F(InstallLogTest, UnwritableLogReturnsNormallyAndReleasesTheLock) {
  // The folder cannot be created: a file holds its name.
  {
    qor::test::TempDir exe;
    qor::test::WriteFileBytes(exe.Path() + L"InfoLog", "not a folder");
    qor::installer::WriteInstallLog(exe.Path(), L"lost");
    EXPECT_EQ(ReadFileBytes(exe.Path() + L"InfoLog"), "not a folder");
    EXPECT_TRUE(LockIsFree());
  }
  // The day's file is held open by someone who shares nothing.
  {
    Log(L"first");
    qor::win::unique_hfile holder(
        ::CreateFileW(LogFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    Log(L"lost");
    EXPECT_TRUE(LockIsFree());
  }
  Log(L"after");
  EXPECT_EQ(ReadFileBytes(LogFile()), "[09:08:07:006] first\r\n[09:08:07:006] after\r\n");
}

// Two runs of an installer copied into a folder, started from another
// current directory: both lines land beside the executable, after what the
// day's file already held.
TEST(InstallLogRuns, AppendAcrossRunsBesideTheExecutable) {
  qor::test::TempDir app;
  qor::test::TempDir elsewhere;
  const std::wstring exe = app.Path() + L"QorInt.exe";
  ASSERT_TRUE(::CopyFileW((qor::test::HelpersDir() + L"qor_logwriter.exe").c_str(), exe.c_str(), FALSE));
  const std::wstring log = app.Path() + L"InfoLog\\Inst" + [] {
    const auto t = qor::installer::LocalClock();
    wchar_t date[16];
    std::swprintf(date, 16, L"%04d-%02d-%02d", t.year, t.month, t.day);
    return std::wstring(date);
  }() + L".log";
  ::CreateDirectoryW((app.Path() + L"InfoLog").c_str(), nullptr);
  qor::test::WriteFileBytes(log, "earlier\r\n");

  for (const wchar_t* message : {L"第一次运行", L"second run"}) {
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"\"" + exe + L"\" " + message;
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 elsewhere.Path().c_str(), &si, &pi));
    qor::win::unique_handle process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
  }
  const std::string text = ReadFileBytes(log);
  const std::string first = "] \xB5\xDA\xD2\xBB\xB4\xCE\xD4\xCB\xD0\xD0\r\n";
  ASSERT_EQ(text.rfind("earlier\r\n[", 0), 0u) << text;
  const auto a = text.find(first);
  const auto b = text.find("] second run\r\n");
  EXPECT_NE(a, std::string::npos) << text;
  EXPECT_NE(b, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_EQ(text.size(), 9 + (15 + first.size() - 2) + (15 + 14 - 2)) << text;
  EXPECT_FALSE(qor::test::DirectoryExists(elsewhere.Path() + L"InfoLog"));
}

}  // namespace
