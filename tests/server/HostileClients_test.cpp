// The settings server against clients that try to exhaust or confuse it: a
// real qor-settings process on loopback, spoken to over raw sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "RawConnection.h"
#include "ServerProcess.h"
#include "core/Base64.h"
#include "core/SettingsWire.h"
#include "fixtures/ZipFixture.h"

namespace {

using qor::test::LookupRequest;
using qor::test::PostRequest;
using qor::test::RawAnswer;
using qor::test::RawConnection;
using qor::test::ServerProcess;
namespace wire = qor::wire;

constexpr char kPassword[] = "s3cret-480917";
constexpr char kLookup[] = "{\"rows\":[{\"DataValue\":\"2.1.0\"}]}";

// Kibibytes of the server's peak resident memory.
long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class HostileClientsTest : public testing::Test {
 protected:
  // A server whose table holds PsVersion, with extra config lines.
  void Start(const std::string& extraConfig = "") {
    db_ = dir_.Path() + "/options.db";
    ASSERT_EQ(qor::test::RunSettingsCommand({"set", "PsVersion", "2.1.0", "--db", db_}).status, 0);
    const std::string config = dir_.Path() + "/qor-settings.conf";
    qor::test::WriteText(config, std::string("password = ") + kPassword + "\n" + extraConfig);
    server_ = std::make_unique<ServerProcess>(db_, config);
  }

  int Port() const { return server_->Port(); }

  // One lookup on a fresh connection, as an installer makes it.
  std::optional<RawAnswer> Lookup(const char* from = "127.0.0.1") {
    return qor::test::Exchange(Port(), LookupRequest(Port(), "PsVersion", kPassword), std::chrono::seconds(10), from);
  }

  qor::test::ScratchDir dir_;
  std::string db_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HostileClientsTest, LookupsAreAnsweredWithinASecondWhile400IdleAnd64TricklingConnectionsAreOpen) {
  Start();
  std::vector<RawConnection> idle, trickling;
  for (int i = 0; i < 400; ++i) idle.emplace_back(Port());
  for (int i = 0; i < 64; ++i) trickling.emplace_back(Port());
  const std::string head = "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: x\r\n";
  for (size_t round = 0; round < 3; ++round) {
    for (auto& connection : trickling) connection.Send(head.substr(round, 1));
    const auto start = std::chrono::steady_clock::now();
    const auto answer = Lookup();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer) << "round " << round;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, kLookup);
    EXPECT_LT(took, std::chrono::seconds(1)) << "round " << round;
  }
}

TEST_F(HostileClientsTest, WhenTheBoundFillsWithIdleConnectionsTheOldestMakeRoomForNewClients) {
  Start("connections = 32\n");
  std::vector<RawConnection> idle;
  // The first one is the oldest beyond doubt: the server's threads accept
  // the others in an order of their own.
  idle.emplace_back(Port());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 1; i < 32; ++i) idle.emplace_back(Port());
  for (int i = 0; i < 8; ++i) {
    const auto answer = Lookup();
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->status, 200) << i;
  }
  // The first ones opened went first; the newest are still open.
  EXPECT_TRUE(idle.front().WaitForClose(std::chrono::seconds(5)));
  EXPECT_FALSE(idle.back().ClosedByServer());
}

TEST_F(HostileClientsTest, AKeptAliveConnectionServesAThousandLookupsThenCloses) {
  Start();
  RawConnection connection(Port());
  const std::string request = LookupRequest(Port(), "PsVersion", kPassword);
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_TRUE(connection.Send(request)) << i;
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->status, 200) << i;
    ASSERT_EQ(answer->Closes(), i == 1000) << i;
  }
  EXPECT_TRUE(connection.WaitForClose(std::chrono::seconds(5)));
}

TEST_F(HostileClientsTest, HeadsPastTheirBoundsAreRefusedBeforeTheServerGrows) {
  Start();
  const std::string requestLine = "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\n";
  std::string manyFields = requestLine;
  for (int i = 0; i < 65; ++i) manyFields += "X-" + std::to_string(i) + ": a\r\n";
  std::string endlessFields = requestLine;
  for (int i = 0; i < 100000; ++i) endlessFields += "X-" + std::to_string(i) + ": a\r\n";
  struct Case {
    const char* name;
    std::string start;  // sent first
    size_t fill;        // then this many 'a's, as long as the server takes them
  };
  const Case cases[] = {
      {"a 64 MiB header line", requestLine + "X-Long: ", 64u << 20},
      {"a 64 MiB request line", "POST /", 64u << 20},
      {"header lines without end", endlessFields, 0},
      {"65 header fields", manyFields + "\r\n", 0},
  };
  for (const auto& c : cases) {
    RawConnection connection(Port());
    connection.Send(c.start);
    connection.SendRepeated('a', c.fill);
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(answer->status == 431 || answer->status == 414) << c.name << ": " << answer->head;
    EXPECT_TRUE(connection.WaitForClose(std::chrono::seconds(5))) << c.name;
  }
  EXPECT_LT(PeakResidentKiB(server_->Pid()), 64 * 1024);
  EXPECT_EQ(Lookup()->status, 200);
}

// A refusal decided from the head closes the connection, so the body is never
// taken for a request. A client that sends its body after the head, as
// WinHTTP does, must still read the refusal: answered before that body
// arrived, the close would reset the connection under it. So a small
// announced body is waited for and dropped; a body past the bound is not.
TEST_F(HostileClientsTest, ARefusalFromTheHeadWaitsForASmallBodyThenClosesSoTheBodyIsNeverARequest) {
  Start();
  const std::string smuggled = LookupRequest(Port(), "PsVersion", kPassword);
  struct Case {
    const char* name;
    std::string request;
    int status;
    bool waitsForBody;
  };
  const Case cases[] = {
      {"wrong password", PostRequest(Port(), "wrong", smuggled), 401, true},
      {"unknown content-coding", PostRequest(Port(), kPassword, smuggled, "Content-Encoding: gzip\r\n"), 415, true},
      {"body over the bound", PostRequest(Port(), kPassword, smuggled, "", wire::kMaxBodyBytes + 1), 413, false},
  };
  for (const auto& c : cases) {
    const size_t headEnd = c.request.find("\r\n\r\n") + 4;
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(c.request.substr(0, headEnd))) << c.name;
    auto answer = connection.ReadAnswer(std::chrono::milliseconds(500));
    EXPECT_EQ(answer.has_value(), !c.waitsForBody) << c.name << ": answered before the body";
    // Refused at once, the server may have closed already: the send may fail.
    const bool sent = connection.Send(c.request.substr(headEnd));
    if (c.waitsForBody) {
      ASSERT_TRUE(sent) << c.name;
      answer = connection.ReadAnswer();
    }
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_TRUE(answer->Closes()) << c.name;
    std::string rest;
    EXPECT_TRUE(connection.WaitForClose(std::chrono::seconds(5), &rest)) << c.name;
    EXPECT_EQ(rest, "") << c.name << ": the body was taken for a request";
  }
}

TEST_F(HostileClientsTest, BodiesThatFailToDecodeAre400Or413) {
  Start();
  const std::string lookup = wire::EncodeRequest("select DataValue from CROptionCode with(nolock) where CodeType ='x'");
  const std::string packed = wire::Deflate(lookup);
  const std::string deflate = "Content-Encoding: deflate\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"complete deflate", PostRequest(Port(), kPassword, packed, deflate), 200},
      {"cut deflate", PostRequest(Port(), kPassword, packed.substr(0, packed.size() - 3), deflate), 400},
      {"trailing bytes", PostRequest(Port(), kPassword, packed + "{}", deflate), 400},
      {"gzip labelled deflate", PostRequest(Port(), kPassword, qor::zipfixture::Gzip(lookup), deflate), 400},
      {"deflate that inflates past 1 MiB",
       PostRequest(Port(), kPassword, wire::Deflate(std::string(wire::kMaxBodyBytes + 1, ' ')), deflate), 413},
      {"plain body past 1 MiB, chunked",
       "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " +
           qor::Base64Encode(std::string("system:") + kPassword) + "\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" +
           std::string(wire::kMaxBodyBytes + 1, ' ') + "\r\n0\r\n\r\n",
       413},
  };
  for (const auto& c : cases) {
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
  }
}

TEST_F(HostileClientsTest, ControlCharactersFromClientsReachTheLogEscaped) {
  Start();
  RawConnection connection(Port());
  connection.Send("GET /x%0aqor-settings:%20forged%1b[2J HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(connection.ReadAnswer());
  EXPECT_EQ(server_->Stop(), 0);
  const std::string log = server_->Errors();
  EXPECT_NE(log.find("GET /x\\x0aqor-settings: forged\\x1b[2J -> 404"), std::string::npos) << log;
  EXPECT_EQ(log.find("\nqor-settings: forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST_F(HostileClientsTest, RepeatedWrongPasswordsSlowThatAddressDownAndNoOther) {
  Start();
  // The free attempts, then one more: checked, wrong, and the start of a wait.
  int wrong = 0;
  std::optional<RawAnswer> answer;
  for (int i = 0; i < 20; ++i) {
    RawConnection connection(Port());
    connection.Send(LookupRequest(Port(), "PsVersion", "wrong"));
    answer = connection.ReadAnswer();
    ASSERT_TRUE(answer);
    if (answer->status != 401) break;
    ++wrong;
  }
  EXPECT_GT(wrong, 1);
  EXPECT_EQ(answer->status, 429);
  EXPECT_NE(answer->head.find("Retry-After: "), std::string::npos) << answer->head;
  // While it waits, even the right password from that address is not checked;
  // another address is served at once.
  EXPECT_EQ(Lookup("127.0.0.1")->status, 429);
  const auto other = Lookup("127.0.0.2");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(other->body, kLookup);
}

}  // namespace
