/*
 * Tests the process helpers against real sleeper processes, each started under a chosen executable
 * name in a temporary folder. FindProcessId must fold only the letters A to Z and compare every
 * other character exactly. KillTask must end every process that bears the name and leave processes
 * with other names running. Enabling a privilege must succeed in an elevated test process and fail
 * on a restricted token that lacks it.
 */
#include "installer/ProcessControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestSupport.h"

using qor::test::ChildProcess;
using qor::test::StartSleeperAs;
using qor::test::TempDir;

namespace {

TEST(FindProcessId, MatchesLettersAToZWithoutCaseOnly) {
  TempDir dir;
  auto child = StartSleeperAs(dir, L"QorProbeClient.exe");
  struct Case {
    const wchar_t* name;
    bool found;
  };
  // The three spellings differ only in ASCII case, so each finds the child. A missing or shortened
  // extension, a non-ASCII letter standing for O, or an unused name must give 0, which means no
  // process.
  const Case cases[] = {
      {L"QorProbeClient.exe", true},   {L"qorprobeclient.exe", true}, {L"QORPROBECLIENT.EXE", true},
      {L"QorProbeClient", false},      {L"QorProbeClient.ex", false}, {L"Q\u00d6rProbeClient.exe", false},
      {L"NobodyBearsThis.exe", false},
  };
  for (const auto& c : cases) {
    const DWORD id = FindProcessId(c.name);
    if (c.found) {
      EXPECT_EQ(id, child->Id()) << static_cast<int>(c.found);
    } else {
      EXPECT_EQ(id, 0u);
    }
  }
}

TEST(FindProcessId, NonAsciiLettersAreComparedUnchanged) {
  TempDir dir;
  auto child = StartSleeperAs(dir, L"\u00e9Probe.exe");  // é
  EXPECT_EQ(FindProcessId(L"\u00e9PROBE.EXE"), child->Id());
  // É is the upper case of é, yet it must not match. Only ASCII letters are folded, so the é
  // spelled as started is found while the rest of the name is matched in capitals.
  EXPECT_EQ(FindProcessId(L"\u00c9PROBE.EXE"), 0u);  // É is not é upper-cased here
}

TEST(KillTask, TerminatesEveryProcessOfTheNameAndAnswersTheLastAttempt) {
  TempDir dir1, dir2;
  auto first = StartSleeperAs(dir1, L"QorTwinProbe.exe");
  auto second = StartSleeperAs(dir2, L"QorTwinProbe.exe");
  auto bystander = StartSleeperAs(dir1, L"QorBystander.exe");
  // The two processes run from different folders but share a name, so matching goes by name alone.
  // The lower-case argument also exercises the case folding. A nonzero answer is expected, and the
  // bystander with another name must survive.
  EXPECT_NE(KillTask(L"qortwinprobe.exe"), 0);
  EXPECT_EQ(::WaitForSingleObject(first->Handle(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(second->Handle(), 5000), WAIT_OBJECT_0);
  // The code starts at 1 so that a failed GetExitCodeProcess, which leaves it unchanged, still
  // fails the check. Termination is expected to use exit code 0.
  DWORD code = 1;
  ::GetExitCodeProcess(first->Handle(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(bystander->Running());
}

TEST(KillTask, ANameNobodyBearsTerminatesNothing) {
  TempDir dir;
  auto bystander = StartSleeperAs(dir, L"QorBystander2.exe");
  // With no matching process there is no attempt to report, and the answer must be 0.
  EXPECT_EQ(KillTask(L"NobodyBearsThis.exe"), 0);
  EXPECT_TRUE(bystander->Running());
}

TEST(EnableDebugPrivilege, SucceedsForAnElevatedProcess) { EXPECT_TRUE(EnableDebugPrivilege()); }

TEST(EnablePrivilege, FailsForAPrivilegeTheTokenDoesNotHold) {
  // A restricted copy of our token without any privilege but change-notify.
  HANDLE process = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
  qor::win::unique_handle processToken(process);
  HANDLE restricted = nullptr;
  if (!::CreateRestrictedToken(processToken.get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                               &restricted)) {
    GTEST_SKIP() << "this Windows cannot build a restricted token";
  }
  qor::win::unique_handle token(restricted);
  LUID debug{};
  ASSERT_TRUE(::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug));
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  // The first GetTokenInformation call only asks for the size, so its failure is expected and not
  // checked.
  std::vector<BYTE> buffer(size);
  ASSERT_TRUE(::GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size));
  const auto* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  // If the restricted token still holds SeDebugPrivilege, the expected failure could not be shown
  // with it, so the test is skipped rather than failed.
  for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
    if (held->Privileges[i].Luid.LowPart == debug.LowPart && held->Privileges[i].Luid.HighPart == debug.HighPart)
      GTEST_SKIP() << "this Windows kept the debug privilege in the restricted token";
  }
  // The privilege is absent from this token, so EnablePrivilege must report false and not succeed
  // silently.
  EXPECT_FALSE(EnablePrivilege(token.get(), L"SeDebugPrivilege", true));
}

}  // namespace
