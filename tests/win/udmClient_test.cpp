/*
 * Tests the settings client. Each case builds connection settings for a local address, runs
 * DataModuleCreate or a single option lookup, and checks either the message of the error raised or
 * the option fields that were filled. Local fake servers stand in for a closed port, a listener
 * that never answers, and canned HTTP answers. The fixture at the end reaches real servers whose
 * ports and passwords come from environment variables. Every failing case also checks that install
 * logging ends up on and that no option field was written.
 */
#include "installer/udmClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "FakeHttpServer.h"
#include "core/SettingsWire.h"
#include "installer/InstallLog.h"
#include "installer/win/Error.h"

namespace {

using qor::installer::ConnectionSettings;

// Only the port, password and receive timeout vary between tests. Everything else is fixed, so the
// timeout test can shorten just the wait for an answer.
ConnectionSettings LocalSettings(WORD port, const std::wstring& password, DWORD receiveTimeoutMs = 10000) {
  ConnectionSettings s;
  s.host = L"127.0.0.1";
  s.port = port;
  s.protocol = L"http";
  s.context = L"datasnap/";
  s.user = L"system";
  s.password = password;
  s.connectTimeoutMs = 5000;
  s.sendTimeoutMs = 5000;
  s.receiveTimeoutMs = receiveTimeoutMs;
  return s;
}

// The message DataModuleCreate raised, or "" when it raised nothing. The
// install log is off before, as at start-up.
std::wstring CreateFailure(TdmClient& client) {
  // Logging is switched off first so that ExpectNothingRead can show DataModuleCreate turned it
  // back on, even when it failed.
  qor::installer::SetInstallLogging(false);
  try {
    client.DataModuleCreate();
  } catch (const qor::win::Error& e) {
    return e.Message();
  }
  return {};
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

void ExpectNothingRead(const TdmClient& client) {
  EXPECT_TRUE(qor::installer::InstallLogging()) << "logging is on whatever failed";
  EXPECT_EQ(client.FTepVersion, L"");
  EXPECT_EQ(client.FTepVersionNewURL, L"");
  EXPECT_EQ(client.FVerMust, 0);
  EXPECT_EQ(client.FTepVersionSHA256, L"");
}

TEST(dmClient, ServerDownRaisesSayingItCannotBeReachedAndReadsNothing) {
  TdmClient client(LocalSettings(qor::test::ClosedPort(), L"x"));
  const std::wstring failure = CreateFailure(client);
  // The message must name the server's address as well as the WinHTTP code, so a reader can tell
  // which server was unreachable.
  EXPECT_TRUE(Contains(failure, L"设置服务器 http://127.0.0.1:")) << failure;
  EXPECT_TRUE(Contains(failure, L"无法连接服务器 (WinHTTP 错误 12029)")) << failure;
  ExpectNothingRead(client);
}

TEST(dmClient, ServerThatNeverAnswersEndsAfterTheReceiveTimeout) {
  qor::test::Listener silent;  // accepts the connection in the kernel, never answers
  TdmClient client(LocalSettings(silent.Port(), L"x", /*receiveTimeoutMs=*/1000));
  const DWORD start = ::GetTickCount();
  const std::wstring failure = CreateFailure(client);
  const DWORD elapsed = ::GetTickCount() - start;
  EXPECT_TRUE(Contains(failure, L"没有应答：操作超时 (WinHTTP 错误 12002)")) << failure;
  // The 1000 ms receive timeout is checked from both sides. At least 900 ms allows for the coarse
  // tick count, and under 10000 ms shows the default 10 s was not used.
  EXPECT_GE(elapsed, 900u);
  EXPECT_LT(elapsed, 10000u);
  ExpectNothingRead(client);
}

// Content-Length is computed from the body, so a body of "{}" gives "Content-Length: 2".
// extraHeaders goes straight before "Connection: close" and must end in CRLF.
std::string Response(const char* status, const std::string& body, const char* extraHeaders = "") {
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extraHeaders + "Connection: close\r\n\r\n" + body;
}

TEST(dmClient, EveryKindOfRefusalOrBrokenAnswerSaysWhatFailed) {
  struct Case {
    std::string response;
    std::wstring message;
  };
  // The first 100 bytes of this long row are plain, uncompressed text. Labelled as deflate, they
  // give the corrupted-compressed-content case.
  const std::string big = qor::wire::EncodeRows({std::string(2000, 'v')});
  const Case cases[] = {
      {Response("401 Unauthorized", qor::wire::EncodeError("wrong user or password")),
       L"拒绝了登录凭据 (HTTP 401)：wrong user or password"},
      {Response("400 Bad Request", qor::wire::EncodeError("only the option lookup is accepted: x")),
       L"拒绝了查询 (HTTP 400)：only the option lookup is accepted: x"},
      {Response("500 Internal Server Error", "<html>oops</html>"), L"返回了错误 (HTTP 500)：<html>oops"},
      {Response("302 Found", "", "Location: http://elsewhere/\r\n"), L"返回了错误 (HTTP 302)"},
      {Response("200 OK", "<html>"), L"的应答格式错误：应答不是 JSON 对象"},
      {Response("200 OK", "{\"rows\": [{}]}"), L"的应答格式错误：有一行没有字符串 \"DataValue\""},
      {Response("200 OK", big.substr(0, 100), "Content-Encoding: deflate\r\n"), L"的应答格式错误：压缩的内容已损坏"},
      {Response("200 OK", "{}", "Content-Encoding: br\r\n"), L"的应答格式错误：未知的内容编码 \"br\""},
      {"garbage\r\n\r\n", L"没有应答"},
  };
  // Each case gets its own server and client, so no answer carries over to the next case.
  for (const auto& c : cases) {
    qor::test::CannedHttpServer server(c.response);
    TdmClient client(LocalSettings(server.Port(), L"x"));
    const std::wstring failure = CreateFailure(client);
    EXPECT_TRUE(Contains(failure, c.message)) << failure;
    ExpectNothingRead(client);
  }
}

TEST(dmClient, CompressedAnswerIsInflated) {
  const std::string value(3000, 'v');
  // The 3000-character value is sent deflated, so the lookup returns it whole only if the client
  // inflates the body.
  qor::test::CannedHttpServer server(
      Response("200 OK", qor::wire::Deflate(qor::wire::EncodeRows({value})), "Content-Encoding: deflate\r\n"));
  TdmClient client(LocalSettings(server.Port(), L"x"));
  EXPECT_EQ(client.GstOptionCode(L"PsVersion"), std::wstring(value.begin(), value.end()));
}

TEST(dmClient, DisconnectClosesTheConnectionAndALookupReopensIt) {
  qor::test::CannedHttpServer server(Response("200 OK", qor::wire::EncodeRows({"1"})));
  TdmClient client(LocalSettings(server.Port(), L"x"));
  // Constructing the client opens no connection; DataModuleCreate does. FVerMust of 1 shows the
  // canned row answered its lookup.
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(CreateFailure(client), L"");
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(client.FVerMust, 1);
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  client.Disconnect();  // a second disconnect does nothing
  // After Disconnect, a lookup connects again, and the canned server answers "1" to any key.
  EXPECT_EQ(client.GstOptionCode(L"x"), L"1");
}

// Against real qor-settings servers, started by tests/server/win_client.sh
// which passes their ports; not part of the Wine-only test run.
class dmClientServer : public testing::Test {
 protected:
  static ConnectionSettings Server(const char* portVariable, const char* passwordVariable) {
    const char* port = std::getenv(portVariable);
    const char* password = std::getenv(passwordVariable);
    // Throws when a variable is missing, so these tests fail instead of running against nothing.
    if (!port || !password) throw std::runtime_error("started without the servers of win_client.sh");
    // The password is widened byte by byte, which matches only for ASCII. atoi turns a non-numeric
    // port into 0.
    return LocalSettings(static_cast<WORD>(std::atoi(port)), std::wstring(password, password + std::strlen(password)));
  }
  static ConnectionSettings Good() { return Server("QOR_TEST_SETTINGS_PORT", "QOR_TEST_SETTINGS_PASSWORD"); }
};

TEST_F(dmClientServer, CreateReadsTheOptionsInOrder) {
  TdmClient client(Good());
  EXPECT_EQ(CreateFailure(client), L"");
  EXPECT_TRUE(qor::installer::InstallLogging());
  EXPECT_EQ(client.FTepVersion, L"2.1.0");
  EXPECT_EQ(client.FTepVersionNewURL, L"http://127.0.0.1:1/包/QorClient.zip");
  EXPECT_EQ(client.FVerMust, 1);
  EXPECT_EQ(client.FTepVersionSHA256, L"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  EXPECT_EQ(client.FTepVersionHandURL, L"");
  EXPECT_TRUE(client.Connected());
}

TEST_F(dmClientServer, KeysWithQuotesRoundTripMissingKeysAreEmptyTheFirstRowWins) {
  TdmClient client(Good());
  EXPECT_EQ(client.GstOptionCode(L"it's"), L"引号's");
  EXPECT_EQ(client.GstOptionCode(L"no such key"), L"");
  // A key shaped to widen a quoted match must still find nothing, while a key holding a quote
  // finds its own row.
  EXPECT_EQ(client.GstOptionCode(L"x' or '1'='1"), L"");
  EXPECT_EQ(client.GstOptionCode(L"twice"), L"first");
}

TEST_F(dmClientServer, WrongPasswordIsRefusedWithTheServersMessage) {
  ConnectionSettings settings = Good();
  settings.password += L"x";
  TdmClient client(settings);
  const std::wstring failure = CreateFailure(client);
  EXPECT_TRUE(Contains(failure, L"拒绝了登录凭据 (HTTP 401)：wrong user or password")) << failure;
  // The wrong password must appear nowhere in the message shown.
  EXPECT_FALSE(Contains(failure, settings.password)) << "the password is never shown";
  ExpectNothingRead(client);
}

TEST_F(dmClientServer, MustThatIsNotANumberRaisesTheConversionErrorAndKeepsWhatWasRead) {
  TdmClient client(Server("QOR_TEST_SETTINGS_BADMUST_PORT", "QOR_TEST_SETTINGS_BADMUST_PASSWORD"));
  // The failure is the text of the integer conversion. Fields read before it stay set, while
  // FVerMust stays 0.
  EXPECT_EQ(CreateFailure(client), L"'abc' is not a valid integer value");
  EXPECT_TRUE(qor::installer::InstallLogging());
  EXPECT_EQ(client.FTepVersion, L"2.1.0");
  EXPECT_EQ(client.FTepVersionNewURL, L"http://127.0.0.1:1/QorClient.zip");
  EXPECT_EQ(client.FTepVersionSHA256, L"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824")
      << "the digest is read with the address, before the failing conversion";
  EXPECT_EQ(client.FVerMust, 0);
}

}  // namespace
