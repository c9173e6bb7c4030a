// The replacement of the installed client as one step, on real folders of the
// Wine prefix: a file held without sharing is what makes a step fail.
#include "installer/ClientReplacement.h"

#include "installer/win/AdministratorsMutex.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "installer/win/AdministratorsMutex.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

namespace {

using qor::installer::ClientReplacement;
using qor::test::ReadTree;
using qor::test::RemoveTree;
using qor::test::Tree;
using qor::test::WriteTree;

// Opens a file the way a program that wants it alone does.
qor::win::unique_hfile HoldWithoutSharing(const std::wstring& path) {
  return qor::win::unique_hfile(
      ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

const Tree kOldInstallation = {{L"QorClient\\", ""},
                               {L"QorClient\\Bin\\", ""},
                               {L"QorClient\\Bin\\ZoQorClient.exe", "MZ old client"},
                               {L"QorClient\\Bin\\old-only.dll", "old library"},
                               {L"Qorupdater.exe", "MZ old updater"},
                               {L"UnInstQor.exe", "MZ old uninstaller"},
                               {L"merchant.txt", "not ours"}};
const Tree kNewPackage = {{L"QorClient\\", ""},
                          {L"QorClient\\Bin\\", ""},
                          {L"QorClient\\Bin\\ZoQorClient.exe", "MZ new client"},
                          {L"QorClient\\Config\\", ""},
                          {L"QorClient\\Config\\client.ini", "[new]"},
                          {L"QorClient\\说明.txt", "readme"},
                          {L"Qorupdater.exe", "MZ new updater"},
                          {L"UnInstQor.exe", "MZ new uninstaller"}};

// The old installation beside a package; the waits between retries are
// counted, not slept, and may run a step of the case.
class ClientReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTree(setupDir_, kOldInstallation);
    WriteTree(source_, kNewPackage);
    qor::installer::SetRetryWaitForTesting([this](DWORD ms) {
      ++waits_;
      waitedMs_ += ms;
      if (onWait_) onWait_(waits_);
    });
  }
  void TearDown() override { qor::installer::SetRetryWaitForTesting(nullptr); }

  // Replaces the three items of a client installation, as the install
  // procedure does; the log lines are kept.
  void Replace() {
    ClientReplacement replacement(
        setupDir_, {L"QorClient", L"Qorupdater.exe", L"UnInstQor.exe"}, [](const std::wstring& f) { RemoveTree(f); },
        [this](const std::wstring& line) { log_.push_back(line); });
    replacement.ClearLeftovers();
    for (const wchar_t* name : {L"QorClient", L"Qorupdater.exe", L"UnInstQor.exe"})
      replacement.Stage(source_ + L"\\" + name, name);
    replacement.Commit(sealing_);
    replacement.DeleteBackup();
  }

  // The installation after the whole new client went in.
  static Tree NewInstallation() {
    Tree tree = kNewPackage;
    tree[L"merchant.txt"] = "not ours";
    return tree;
  }

  // Runs Replace, expecting its failure; answers the failure's text.
  std::wstring ReplaceFails() {
    try {
      Replace();
    } catch (const qor::win::Error& e) {
      return e.Message();
    }
    ADD_FAILURE() << "the replacement succeeded";
    return {};
  }

  qor::test::TempDir dir_;
  const std::wstring setupDir_ = dir_.Path() + L"UxQor";
  const std::wstring source_ = dir_.Path() + L"extracted";
  std::vector<std::wstring> log_;
  int waits_ = 0;
  DWORD waitedMs_ = 0;
  std::function<void(int)> onWait_;
  std::function<void()> sealing_;
};

TEST_F(ClientReplacementTest, TheNewClientReplacesTheOldOneWhole) {
  Replace();
  EXPECT_EQ(ReadTree(setupDir_), NewInstallation());
  EXPECT_EQ(waits_, 0);
  EXPECT_TRUE(log_.empty());
}

// The extracted package cannot be read half-way through the copy (a file of
// it held without sharing): the old installation stays byte for byte and no
// staged copy is left.
TEST_F(ClientReplacementTest, ACopyFailingHalfWayLeavesTheOldClientAsItWas) {
  const std::wstring held = source_ + L"\\QorClient\\Config\\client.ini";
  const auto hold = HoldWithoutSharing(held);
  ASSERT_TRUE(hold);
  const std::wstring failure = ReplaceFails();
  EXPECT_NE(failure.find(held), std::wstring::npos) << qor::win::WideToUtf8(failure);
  EXPECT_NE(failure.find(L"(32)"), std::wstring::npos) << qor::win::WideToUtf8(failure);
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
  // About two seconds of retries, and the log says which file held them up.
  EXPECT_EQ(waits_, 9);
  EXPECT_GE(waitedMs_, 1500u);
  EXPECT_LE(waitedMs_, 3000u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find(held), std::wstring::npos);
}

// The sealing sees the new client in place with the commit not final yet
// (the marker there, the old items as backups); its failure undoes the
// commit like a failed move.
TEST_F(ClientReplacementTest, TheSealingRunsWhileTheNewClientStandsAndItsFailureUndoesTheCommit) {
  Tree seen;
  sealing_ = [&] { seen = ReadTree(setupDir_); };
  Replace();
  EXPECT_EQ(seen.at(L"QorClient\\Bin\\ZoQorClient.exe"), "MZ new client");
  EXPECT_EQ(seen.at(L"QorClient.bak\\Bin\\ZoQorClient.exe"), "MZ old client");
  EXPECT_TRUE(seen.count(L"QorInt.committing"));
  EXPECT_EQ(ReadTree(setupDir_), NewInstallation());

  RemoveTree(setupDir_);
  WriteTree(setupDir_, kOldInstallation);
  sealing_ = [] { qor::win::ThrowWin32(L"无法写入注册表", ERROR_ACCESS_DENIED); };
  const std::wstring failure = ReplaceFails();
  EXPECT_NE(failure.find(L"无法写入注册表"), std::wstring::npos) << qor::win::WideToUtf8(failure);
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
}

// An installed file in use: the items moved aside before it go back, in
// their old state, and nothing new stays behind.
TEST_F(ClientReplacementTest, AnOldFileThatCannotBeMovedUndoesTheMovesBeforeIt) {
  auto hold = HoldWithoutSharing(setupDir_ + L"\\UnInstQor.exe");
  ASSERT_TRUE(hold);
  const std::wstring failure = ReplaceFails();
  hold.reset();  // to read it
  EXPECT_NE(failure.find(L"UnInstQor.exe"), std::wstring::npos) << qor::win::WideToUtf8(failure);
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
  EXPECT_EQ(waits_, 9);
}

// A scanner's short look at a file is waited out: the step goes on once the
// file is free again.
TEST_F(ClientReplacementTest, AShortHoldIsWaitedOut) {
  for (const wchar_t* file : {L"\\Qorupdater.exe", L"\\QorClient\\Bin\\ZoQorClient.exe"}) {
    SCOPED_TRACE(qor::win::WideToUtf8(file));
    TearDown();
    RemoveTree(setupDir_);
    SetUp();
    log_.clear();
    waits_ = 0;
    auto hold = HoldWithoutSharing((std::wstring(file) == L"\\Qorupdater.exe" ? setupDir_ : source_) + file);
    ASSERT_TRUE(hold);
    onWait_ = [&](int wait) {
      if (wait == 3) hold.reset();
    };
    Replace();
    EXPECT_EQ(ReadTree(setupDir_), NewInstallation());
    EXPECT_EQ(waits_, 3);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(file), std::wstring::npos) << qor::win::WideToUtf8(log_[0]);
  }
}

// A run that stopped between its moves left the old client only as the
// backup: it goes back into place first, and other leftovers are cleared.
TEST_F(ClientReplacementTest, LeftoversOfAnInterruptedRunAreClearedFirst) {
  ASSERT_TRUE(::MoveFileW((setupDir_ + L"\\QorClient").c_str(), (setupDir_ + L"\\QorClient.QorInt-old").c_str()));
  WriteTree(setupDir_ + L"\\Qorupdater.exe.QorInt-new", {});
  qor::test::WriteFileBytes(setupDir_ + L"\\Qorupdater.exe.QorInt-old", "older updater");
  ClientReplacement replacement(
      setupDir_, {L"QorClient", L"Qorupdater.exe", L"UnInstQor.exe"}, [](const std::wstring& f) { RemoveTree(f); },
      [](const std::wstring&) {});
  replacement.ClearLeftovers();
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
}

// Only the installer's own names count as leftovers: a merchant's own
// backup beside the client is no business of the recovery.
TEST_F(ClientReplacementTest, AMerchantsOwnBackupIsNoLeftover) {
  ASSERT_TRUE(::MoveFileW((setupDir_ + L"\\QorClient").c_str(), (setupDir_ + L"\\QorClient.QorInt-old").c_str()));
  qor::test::WriteFileBytes(setupDir_ + L"\\QorClient.bak", "the merchant's own copy");
  qor::test::WriteFileBytes(setupDir_ + L"\\UnInstQor.exe.new", "the merchant's own too");
  ClientReplacement(
      setupDir_, {L"QorClient", L"Qorupdater.exe", L"UnInstQor.exe"}, [](const std::wstring& f) { RemoveTree(f); },
      [](const std::wstring&) {})
      .ClearLeftovers();
  Tree expected = kOldInstallation;
  expected[L"QorClient.bak"] = "the merchant's own copy";
  expected[L"UnInstQor.exe.new"] = "the merchant's own too";
  EXPECT_EQ(ReadTree(setupDir_), expected);
}

// A restore is final: the old client that went back into place from its
// backup stays there when a later leftover (a staged copy a program holds)
// cannot be deleted, also once the replacement object is gone; the failure
// names that leftover.
TEST_F(ClientReplacementTest, ARestoredClientStaysWhenALaterLeftoverCannotBeDeleted) {
  ASSERT_TRUE(::MoveFileW((setupDir_ + L"\\QorClient").c_str(), (setupDir_ + L"\\QorClient.QorInt-old").c_str()));
  const std::wstring stuck = setupDir_ + L"\\UnInstQor.exe.QorInt-new";
  qor::test::WriteFileBytes(stuck, "half a new uninstaller");
  auto hold = HoldWithoutSharing(stuck);
  ASSERT_TRUE(hold);
  std::wstring failure;
  {
    ClientReplacement replacement(
        setupDir_, {L"QorClient", L"Qorupdater.exe", L"UnInstQor.exe"}, [](const std::wstring& f) { RemoveTree(f); },
        [this](const std::wstring& line) { log_.push_back(line); });
    try {
      replacement.ClearLeftovers();
      ADD_FAILURE() << "the held leftover was deleted";
    } catch (const qor::win::Error& e) {
      failure = e.Message();
    }
  }
  hold.reset();  // to read it
  EXPECT_NE(failure.find(stuck), std::wstring::npos) << qor::win::WideToUtf8(failure);
  Tree expected = kOldInstallation;
  expected[L"UnInstQor.exe.QorInt-new"] = "half a new uninstaller";
  EXPECT_EQ(ReadTree(setupDir_), expected);
}

// One replacement at a time: one made while another is under way (a second
// installer, which nothing stops) is refused before it touches anything,
// rather than taking the other's commit for a crash; once the first is gone
// the next one goes ahead.
TEST_F(ClientReplacementTest, ASecondReplacementIsRefusedWhileOneIsUnderWay) {
  const auto make = [this] {
    return ClientReplacement(
        setupDir_, {L"QorClient"}, [](const std::wstring& f) { RemoveTree(f); }, [](const std::wstring&) {});
  };
  const qor::win::unique_handle started(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const qor::win::unique_handle finish(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread first([&] {
    ClientReplacement replacement = make();
    replacement.Stage(source_ + L"\\QorClient", L"QorClient");
    ::SetEvent(started.get());
    ::WaitForSingleObject(finish.get(), INFINITE);
  });
  ASSERT_EQ(::WaitForSingleObject(started.get(), 60000), WAIT_OBJECT_0);
  try {
    ClientReplacement second = make();
    ADD_FAILURE() << "a second replacement was made";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), ERROR_BUSY) << qor::win::WideToUtf8(e.Message());
  }
  EXPECT_TRUE(qor::test::DirectoryExists(setupDir_ + L"\\QorClient.QorInt-new")) << "the first one's staged copy";
  ::SetEvent(finish.get());
  first.join();
  EXPECT_NO_THROW(make().ClearLeftovers());
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
}

// The lock is the administrators' own: what an ordinary account can make
// first and hold (a mutex of the name the lock once had in the global
// namespace, a private namespace of the same name bound to everyone) does
// not block a replacement.
TEST_F(ClientReplacementTest, ASquattersMutexOfTheSameNameDoesNotBlock) {
  if (!qor::win::unique_boundary(::CreateBoundaryDescriptorW(L"probe", 0)))
    GTEST_SKIP() << "no private namespaces here (Wine): the lock has its global name";
  const qor::win::unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const qor::win::unique_handle finish(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread squatter([&] {
    const qor::win::unique_handle global(::CreateMutexW(nullptr, TRUE, L"Global\\QorInt.ClientReplacement"));
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
    HANDLE boundary = ::CreateBoundaryDescriptorW(L"QorInt", 0);
    ::AddSIDToBoundaryDescriptor(&boundary, everyone);
    const qor::win::unique_boundary ownedBoundary(boundary);
    const qor::win::unique_namespace space(::CreatePrivateNamespaceW(nullptr, boundary, L"QorInt"));
    const qor::win::unique_handle spaced(::CreateMutexW(nullptr, TRUE, L"QorInt\\ClientReplacement"));
    ::SetEvent(held.get());
    ::WaitForSingleObject(finish.get(), INFINITE);
  });
  ASSERT_EQ(::WaitForSingleObject(held.get(), 60000), WAIT_OBJECT_0);
  EXPECT_NO_THROW(
      ClientReplacement(
          setupDir_, {L"QorClient"}, [](const std::wstring& f) { RemoveTree(f); }, [](const std::wstring&) {})
          .ClearLeftovers());
  ::SetEvent(finish.get());
  squatter.join();
}

// Without a Commit, what was staged goes with the object.
TEST_F(ClientReplacementTest, AReplacementThatIsNotCommittedLeavesNothing) {
  {
    ClientReplacement replacement(
        setupDir_, {L"QorClient", L"Qorupdater.exe"}, [](const std::wstring& f) { RemoveTree(f); },
        [](const std::wstring&) {});
    replacement.Stage(source_ + L"\\QorClient", L"QorClient");
    replacement.Stage(source_ + L"\\Qorupdater.exe", L"Qorupdater.exe");
    ASSERT_TRUE(qor::test::DirectoryExists(setupDir_ + L"\\QorClient.QorInt-new"));
  }
  EXPECT_EQ(ReadTree(setupDir_), kOldInstallation);
}

// Long paths copy like any other; a missing source or an existing target
// fails with its code, never merges.
TEST(CopyTree, TakesLongPathsAndReportsFailure) {
  qor::test::TempDir dir;
  const std::wstring deep = dir.Path() + std::wstring(100, L'd') + L"\\" + std::wstring(60, L'e');
  ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, (deep + L"\\from\\sub").c_str(), nullptr) == ERROR_SUCCESS);
  qor::test::WriteFileBytes(deep + L"\\from\\sub\\f.txt", "copied");
  ASSERT_GT(deep.size(), 127u);
  qor::installer::CopyTree(deep + L"\\from", deep + L"\\to", {});
  EXPECT_EQ(qor::test::ReadFileBytes(deep + L"\\to\\sub\\f.txt"), "copied");
  const struct {
    std::wstring from, to;
    long code;
  } failures[] = {{deep + L"\\absent", deep + L"\\to2", ERROR_PATH_NOT_FOUND},
                  {deep + L"\\from", deep + L"\\to", ERROR_ALREADY_EXISTS}};
  for (const auto& f : failures) {
    try {
      qor::installer::CopyTree(f.from, f.to, {});
      ADD_FAILURE() << qor::win::WideToUtf8(f.from);
    } catch (const qor::win::Error& e) {
      EXPECT_EQ(e.Code(), f.code) << qor::win::WideToUtf8(e.Message());
    }
  }
  EXPECT_FALSE(qor::test::DirectoryExists(deep + L"\\to2"));
}

}  // namespace
