// The settings server against clients that try to exhaust or confuse it: a
// real qor-settings process on loopback, spoken to over raw sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "RawConnection.h"
#include "ServerFixture.h"
#include "core/SettingsWire.h"
#include "fixtures/ZipFixture.h"
#include "server/service/LoginThrottle.h"

namespace {

using qor::test::BasicCredentials;
using qor::test::kPsVersionRows;
using qor::test::kServerPassword;
using qor::test::LookupRequest;
using qor::test::PostRequest;
using qor::test::RawAnswer;
using qor::test::RawConnection;
namespace wire = qor::wire;

// Kibibytes of the server's peak resident memory.
long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

constexpr size_t kBodySent = 5;

using HostileClientsTest = qor::test::ServerFixture;

TEST_F(HostileClientsTest, LookupsAreAnsweredWithinASecondWhile400IdleAnd64TricklingConnectionsAreOpen) {
  StartServer();
  std::vector<RawConnection> idle, trickling;
  // From 16 addresses, each within its bound of connections.
  const std::string from[] = {"127.0.1.1",  "127.0.1.2",  "127.0.1.3",  "127.0.1.4",  "127.0.1.5",  "127.0.1.6",
                              "127.0.1.7",  "127.0.1.8",  "127.0.1.9",  "127.0.1.10", "127.0.1.11", "127.0.1.12",
                              "127.0.1.13", "127.0.1.14", "127.0.1.15", "127.0.1.16"};
  for (int i = 0; i < 400; ++i) idle.emplace_back(Port(), from[i % 16].c_str());
  for (int i = 0; i < 64; ++i) trickling.emplace_back(Port(), from[i % 16].c_str());
  const std::string head = "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: x\r\n";
  for (size_t round = 0; round < 3; ++round) {
    for (auto& connection : trickling) connection.Send(head.substr(round, 1));
    const auto start = std::chrono::steady_clock::now();
    const auto answer = Lookup();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer) << "round " << round;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, kPsVersionRows);
    EXPECT_LT(took, std::chrono::seconds(1)) << "round " << round;
  }
}

// Room is made from connections that have not sent a whole head before any
// request in progress, however recent: the oldest request keeps its place.
TEST_F(HostileClientsTest, WhenTheBoundFillsAConnectionWithoutAHeadMakesRoomBeforeAnyRequestInProgress) {
  // One thread: an answer's end is recorded before the next connection is taken.
  StartServer("connections = 32\nthreads = 1\n");  // room for 28
  std::vector<RawConnection> inProgress;
  for (int i = 0; i < 27; ++i) inProgress.push_back(qor::test::LookupInProgress(Port(), kBodySent));
  // Kept alive after its answer, the newest of all, waiting for its next head.
  RawConnection kept(Port());
  ASSERT_TRUE(kept.Send(LookupRequest(Port(), "PsVersion", kServerPassword)));
  ASSERT_TRUE(kept.ReadAnswer());

  const auto answer = Lookup();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(kept.WaitForClose(std::chrono::seconds(5)));
  ASSERT_TRUE(inProgress.front().Send(qor::test::LookupBody("PsVersion").substr(kBodySent)));
  const auto oldest = inProgress.front().ReadAnswer();
  ASSERT_TRUE(oldest) << "the oldest request was stopped";
  EXPECT_EQ(oldest->body, kPsVersionRows);
}

// One address cannot hold more than its share: past connections_per_address
// a newcomer stops that address's connection without a head, and is itself
// stopped when all are in a request. Other addresses are not touched.
TEST_F(HostileClientsTest, OneAddressHoldsAtMostItsBoundAndItsRequestsInProgressKeepTheirPlace) {
  // One thread: an answer's end is recorded before the next connection is taken.
  StartServer("connections_per_address = 4\nthreads = 1\n");
  const char* kCrowd = "127.0.0.5";
  // A kept-alive connection whose request is answered: it waits for a head.
  RawConnection kept(Port(), kCrowd);
  ASSERT_TRUE(kept.Send(LookupRequest(Port(), "PsVersion", kServerPassword)));
  ASSERT_TRUE(kept.ReadAnswer());
  std::vector<RawConnection> inProgress;
  for (int i = 0; i < 3; ++i) inProgress.push_back(qor::test::LookupInProgress(Port(), kBodySent, kCrowd));

  // The fifth stops the one waiting for a head, and is served.
  inProgress.push_back(qor::test::LookupInProgress(Port(), kBodySent, kCrowd));
  EXPECT_TRUE(kept.WaitForClose(std::chrono::seconds(5)));
  // With four requests in progress, a sixth is stopped at once.
  RawConnection refused(Port(), kCrowd);
  EXPECT_TRUE(refused.WaitForClose(std::chrono::seconds(5)));
  const auto other = Lookup("127.0.0.6");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  // The requests in progress finish.
  const std::string rest = qor::test::LookupBody("PsVersion").substr(kBodySent);
  for (auto& connection : inProgress) {
    ASSERT_TRUE(connection.Send(rest));
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
}

// Each request's body could end in two places: the server would read one,
// a proxy in front perhaps the other, and the rest would pass as a request
// of its own. Each is refused from its head and the connection closes
// before anything more is read.
TEST_F(HostileClientsTest, ABodyThatCouldEndInTwoPlacesIs400AndNothingAfterItIsRead) {
  StartServer();
  const std::string body = qor::test::LookupBody("PsVersion");
  // What a front end reading the other end of the body would pass on as a request of its own.
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  char size[16];
  std::snprintf(size, sizeof(size), "%zx", body.size());
  const std::string chunked = size + ("\r\n" + body + "\r\n0\r\n\r\n");
  const std::string head =
      "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicCredentials() + "\r\n";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string lengthOfAll = "Content-Length: " + std::to_string(body.size() + smuggled.size()) + "\r\n";
  struct Case {
    const char* name;
    std::string request;
  };
  const Case cases[] = {
      {"Content-Length and chunked", head + lengthOfAll + "Transfer-Encoding: chunked\r\n\r\n" + chunked + smuggled},
      {"Content-Length and TE:\\tchunked",
       head + lengthOfAll + "Transfer-Encoding:\tchunked\r\n\r\n" + chunked + smuggled},
      {"chunked and Content-Length", head + "Transfer-Encoding: chunked\r\n" + length + "\r\n" + chunked + smuggled},
      {"two differing Content-Length", head + length + lengthOfAll + "\r\n" + body + smuggled},
      {"two equal Content-Length", head + length + length + "\r\n" + body + smuggled},
      {"Transfer-Encoding gzip, chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked + smuggled},
      {"Transfer-Encoding identity", head + "Transfer-Encoding: identity\r\n\r\n" + body + smuggled},
      {"Transfer-Encoding Chunked", head + "Transfer-Encoding: Chunked\r\n\r\n" + chunked + smuggled},
      {"two Transfer-Encoding fields",
       head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + smuggled},
      // Refused by the HTTP library itself, before the server sees the head.
      {"a list for Content-Length", head + "Content-Length: " + std::to_string(body.size()) + ", " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body + smuggled},
  };
  for (const auto& c : cases) {
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 400) << c.name << ": " << answer->body;
    EXPECT_TRUE(answer->Closes()) << c.name;
    std::string rest;
    EXPECT_TRUE(connection.WaitForClose(std::chrono::seconds(5), &rest)) << c.name;
    // The library's own refusal repeats its status line before its page:
    // whatever comes after the first answer, none is to the smuggled request.
    EXPECT_EQ(rest.find("ok\n"), std::string::npos) << c.name << ": the rest was read as a request";
    EXPECT_EQ(rest.find(" 200 "), std::string::npos) << c.name << ": the rest was read as a request";
  }
  // One framing only: a plain chunked body is served, and so is the request
  // after it on the kept-alive connection.
  RawConnection connection(Port());
  ASSERT_TRUE(connection.Send(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked + smuggled));
  const auto first = connection.ReadAnswer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, kPsVersionRows);
  const auto second = connection.ReadAnswer();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "ok\n");
}

TEST_F(HostileClientsTest, AKeptAliveConnectionServesAThousandLookupsThenCloses) {
  StartServer();
  RawConnection connection(Port());
  const std::string request = LookupRequest(Port(), "PsVersion", kServerPassword);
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
  StartServer();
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
  StartServer();
  const std::string smuggled = LookupRequest(Port(), "PsVersion", kServerPassword);
  struct Case {
    const char* name;
    std::string request;
    int status;
    bool waitsForBody;
  };
  const Case cases[] = {
      {"wrong password", PostRequest(Port(), "wrong", smuggled), 401, true},
      {"unknown content-coding", PostRequest(Port(), kServerPassword, smuggled, "Content-Encoding: gzip\r\n"), 415,
       true},
      {"body over the bound", PostRequest(Port(), kServerPassword, smuggled, "", wire::kMaxBodyBytes + 1), 413, false},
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
  StartServer();
  const std::string lookup = wire::EncodeRequest("select DataValue from CROptionCode with(nolock) where CodeType ='x'");
  const std::string packed = wire::Deflate(lookup);
  const std::string deflate = "Content-Encoding: deflate\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"complete deflate", PostRequest(Port(), kServerPassword, packed, deflate), 200},
      {"cut deflate", PostRequest(Port(), kServerPassword, packed.substr(0, packed.size() - 3), deflate), 400},
      {"trailing bytes", PostRequest(Port(), kServerPassword, packed + "{}", deflate), 400},
      {"gzip labelled deflate", PostRequest(Port(), kServerPassword, qor::zipfixture::Gzip(lookup), deflate), 400},
      {"deflate that inflates past 1 MiB",
       PostRequest(Port(), kServerPassword, wire::Deflate(std::string(wire::kMaxBodyBytes + 1, ' ')), deflate), 413},
      {"plain body past 1 MiB, chunked",
       "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicCredentials() +
           "\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + std::string(wire::kMaxBodyBytes + 1, ' ') +
           "\r\n0\r\n\r\n",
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
  StartServer();
  RawConnection connection(Port());
  connection.Send("GET /x%0aqor-settings:%20forged%1b[2J HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(connection.ReadAnswer());
  EXPECT_EQ(server_->Stop(), 0);
  const std::string log = server_->Errors();
  EXPECT_NE(log.find("GET /x\\x0aqor-settings: forged\\x1b[2J -> 404"), std::string::npos) << log;
  EXPECT_EQ(log.find("\nqor-settings: forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

// The wrong passwords of one address, each on a fresh connection from a
// trusted proxy naming that client when `forwardedFor` is given: how many
// were answered 401 before the first 429, and that 429.
struct Guesses {
  int wrong = 0;
  std::optional<RawAnswer> refusal;
};
Guesses GuessUntilRefused(int port, const char* from, const std::string& forwardedFor = "") {
  Guesses guesses;
  std::string request = LookupRequest(port, "PsVersion", "wrong");
  if (!forwardedFor.empty()) request.insert(request.find("\r\n") + 2, "X-Forwarded-For: " + forwardedFor + "\r\n");
  for (int i = 0; i < 20 && !guesses.refusal; ++i) {
    auto answer = qor::test::Exchange(port, request, std::chrono::seconds(10), from);
    if (!answer) break;
    if (answer->status == 401) {
      ++guesses.wrong;
    } else {
      guesses.refusal = std::move(answer);
    }
  }
  return guesses;
}

TEST_F(HostileClientsTest, WrongPasswordsSlowTheirAddressDownWhileTheRightOneIsAlwaysServed) {
  StartServer();
  // The free failures, then one more: checked, wrong, and the start of a wait.
  const Guesses guesses = GuessUntilRefused(Port(), "127.0.0.1");
  EXPECT_EQ(guesses.wrong, qor::server::LoginThrottle::kFreeFailures + 1);
  ASSERT_TRUE(guesses.refusal);
  EXPECT_EQ(guesses.refusal->status, 429);
  EXPECT_NE(guesses.refusal->head.find("Retry-After: "), std::string::npos) << guesses.refusal->head;
  // While that address waits, its right password is served, from it and
  // from any other; and the wait goes on for its wrong ones.
  for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
    const auto answer = Lookup(from);
    ASSERT_TRUE(answer) << from;
    EXPECT_EQ(answer->status, 200) << from;
    EXPECT_EQ(answer->body, kPsVersionRows) << from;
  }
  const auto again = qor::test::Exchange(Port(), LookupRequest(Port(), "PsVersion", "wrong"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 429);
}

// Behind a load balancer every client arrives from its address: the back-off
// and the log must see the client it names, and only when it is trusted.
TEST_F(HostileClientsTest, BehindATrustedProxyTheClientItNamesIsSlowedDownNotTheProxy) {
  StartServer("trusted_proxies = 127.0.0.9, 192.168.0.0/16\nconnections_per_address = 2\n");
  const char* kProxy = "127.0.0.9";
  // Entries left of the right-most untrusted one are the client's own claims.
  const Guesses guesses = GuessUntilRefused(Port(), kProxy, "10.0.0.2, 10.0.0.1");
  EXPECT_EQ(guesses.wrong, qor::server::LoginThrottle::kFreeFailures + 1);
  ASSERT_TRUE(guesses.refusal);
  EXPECT_NE(guesses.refusal->body.find("from 10.0.0.1;"), std::string::npos) << guesses.refusal->body;

  struct Case {
    const char* name;
    const char* from;
    std::string forwardedFor;
    int status;
  };
  const Case cases[] = {
      {"the same client through a second trusted hop", kProxy, "10.0.0.1, 192.168.4.4", 429},
      {"the same client claiming another address further left", kProxy, "10.0.0.1, 10.0.0.1", 429},
      {"another client of the proxy", kProxy, "10.0.0.3", 401},
      {"an untrusted peer naming the waiting client", "127.0.0.10", "10.0.0.1", 401},
  };
  for (const auto& c : cases) {
    std::string request = LookupRequest(Port(), "PsVersion", "wrong");
    request.insert(request.find("\r\n") + 2, "X-Forwarded-For: " + c.forwardedFor + "\r\n");
    const auto answer = qor::test::Exchange(Port(), request, std::chrono::seconds(10), c.from);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
  }
  // The proxy carries every client's connections: no per-address bound for it.
  std::vector<RawConnection> kept;
  for (int i = 0; i < 3; ++i) {
    kept.emplace_back(Port(), kProxy);
    ASSERT_TRUE(kept.back().Send(LookupRequest(Port(), "PsVersion", kServerPassword)));
    const auto answer = kept.back().ReadAnswer();
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->status, 200) << i;
  }
  EXPECT_FALSE(kept.front().ClosedByServer());
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_NE(server_->Errors().find("qor-settings: 10.0.0.1 POST "), std::string::npos) << server_->Errors();
}

}  // namespace
