#include "installer/win/Error.h"

#include <gtest/gtest.h>

#include <functional>

#include "installer/win/Strings.h"
#include "installer/win/WinHttp.h"

namespace {

using qor::win::Error;

// Every way a failure text is made, with the exact text, cause and code the
// merchant and the caller get. The system's own texts are read from the
// system, so the table does not depend on its language.
TEST(FailureText, EveryFailureReadsWhatThenTheCauseWithItsCode) {
  const std::wstring denied = qor::win::SystemMessage(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(denied.empty());
  // CNG's codes have a text on some systems only.
  const std::wstring ntText = qor::win::SystemMessage(0xC000A000);
  const std::wstring invalidSignature = ntText.empty() ? L"错误" : ntText;
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::wstring message;
    std::wstring cause;
    long code;
  };
  const Case cases[] = {
      {"a Win32 code", [] { qor::win::ThrowWin32(L"无法打开文件夹 C:\\Qor", ERROR_ACCESS_DENIED); },
       L"无法打开文件夹 C:\\Qor：" + denied + L" (5)", denied + L" (5)", ERROR_ACCESS_DENIED},
      {"the last error",
       [] {
         ::SetLastError(ERROR_ACCESS_DENIED);
         qor::win::ThrowLastError(L"无法写入");
       },
       L"无法写入：" + denied + L" (5)", denied + L" (5)", ERROR_ACCESS_DENIED},
      {"a code the system has no text for", [] { qor::win::ThrowWin32(L"无法读取", 0x2000FFFF); },
       L"无法读取：错误 (536936447)", L"错误 (536936447)", 0x2000FFFF},
      {"an HRESULT, in hex", [] { qor::win::ThrowIfFailed(E_ACCESSDENIED, L"无法创建对象"); },
       L"无法创建对象：" + denied + L" (0x80070005)", denied + L" (0x80070005)", E_ACCESSDENIED},
      {"an NTSTATUS, in hex", [] { qor::win::ThrowIfNtFailed(static_cast<long>(0xC000A000), L"无法校验签名"); },
       L"无法校验签名：" + invalidSignature + L" (0xC000A000)", invalidSignature + L" (0xC000A000)",
       static_cast<long>(0xC000A000)},
      {"a WinHTTP code, spelled out", [] { qor::win::ThrowWinHttp(L"应答无法读取", ERROR_WINHTTP_CONNECTION_ERROR); },
       L"应答无法读取：连接被重置或关闭 (WinHTTP 错误 12030)", L"连接被重置或关闭 (WinHTTP 错误 12030)",
       ERROR_WINHTTP_CONNECTION_ERROR},
      {"the installer's own finding, no system cause", [] { throw Error(L"应答超过 10 字节"); }, L"应答超过 10 字节",
       L"应答超过 10 字节", 0},
  };
  for (const auto& c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.name << ": nothing raised";
    } catch (const Error& e) {
      EXPECT_EQ(e.Message(), c.message) << c.name << ": " << e.what();
      EXPECT_EQ(e.Cause(), c.cause) << c.name;
      EXPECT_EQ(e.Code(), c.code) << c.name;
      EXPECT_EQ(e.what(), qor::win::WideToUtf8(c.message)) << c.name;
    }
  }
}

// A caller that knows more puts its own what in front of the cause: one
// colon, one cause, the code kept.
TEST(FailureText, AWrapperReplacesTheWhatAndKeepsTheCause) {
  try {
    qor::win::ThrowWinHttp(L"应答无法读取", ERROR_WINHTTP_TIMEOUT);
    ADD_FAILURE() << "nothing raised";
  } catch (const Error& e) {
    const Error wrapped(L"设置服务器 http://h:1/ 的应答无法读取", e.Cause(), e.Code());
    EXPECT_EQ(wrapped.Message(), L"设置服务器 http://h:1/ 的应答无法读取：操作超时 (WinHTTP 错误 12002)");
    EXPECT_EQ(wrapped.Code(), ERROR_WINHTTP_TIMEOUT);
  }
  EXPECT_EQ(qor::win::FailureText(L"设置资源无效", L"\"port\" 必须是 1 到 65535 之间的数"),
            L"设置资源无效：\"port\" 必须是 1 到 65535 之间的数");
  EXPECT_EQ(qor::win::CauseText(L"", L"HTTP 302"), L"错误 (HTTP 302)");
}

}  // namespace
