/*
 * Checks GetProcessIsAdmin twice: it must report true in the elevated test process, and false
 * while the thread impersonates a restricted copy of the process token in which Administrators is
 * deny-only.
 */
#include "installer/publicUnit.h"

#include <gtest/gtest.h>

#include "installer/win/UniqueAny.h"

namespace {

// The test process must run elevated, or this expectation fails.
TEST(GetProcessIsAdmin, TrueForTheElevatedTestProcess) { EXPECT_TRUE(GetProcessIsAdmin()); }

// An unelevated administrator runs with Administrators marked deny-only; the
// answer must then be False. The test impersonates such a token on its thread.
TEST(GetProcessIsAdmin, FalseWhenAdministratorsIsDenyOnly) {
  qor::win::unique_handle processToken;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, processToken.put()));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  qor::win::unique_sid admins;
  ASSERT_TRUE(::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         admins.put()));
  SID_AND_ATTRIBUTES deny{admins.get(), 0};
  qor::win::unique_handle restricted;
  if (!::CreateRestrictedToken(processToken.get(), 0, 1, &deny, 0, nullptr, 0, nullptr, restricted.put()))
    GTEST_SKIP() << "this Windows cannot build a deny-only token";
  qor::win::unique_handle impersonation;
  // SetThreadToken takes an impersonation token, and CreateRestrictedToken yields a primary one,
  // so the token is duplicated first.
  ASSERT_TRUE(::DuplicateToken(restricted.get(), SecurityImpersonation, impersonation.put()));
  ASSERT_TRUE(::SetThreadToken(nullptr, impersonation.get()));
  // The answer is kept and the thread reverted before the expectation, so a failure never leaves
  // the thread impersonating.
  const bool answer = GetProcessIsAdmin();
  ::RevertToSelf();
  EXPECT_FALSE(answer);
}

}  // namespace
