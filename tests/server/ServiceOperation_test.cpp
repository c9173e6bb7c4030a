// qor-settings as a service manager runs it: readiness reported to
// NOTIFY_SOCKET, the config read again on SIGHUP.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>

#include "RawConnection.h"
#include "ServerProcess.h"
#include "core/SettingsWire.h"
#include "server/process/UniqueFd.h"

namespace {

using qor::test::ServerProcess;

// The service manager's end: a datagram socket at a path, or at "@name" in
// the abstract namespace, named to the server through NOTIFY_SOCKET while
// the object lives.
class ServiceManagerSocket {
 public:
  explicit ServiceManagerSocket(const std::string& name) : name_(name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Only name's bytes are copied, and bind gets the family field's offset plus that length, so
    // sun_path needs no terminator.
    std::memcpy(address.sun_path, name.data(), name.size());
    // A leading '@' becomes a NUL byte, putting the socket in Linux's abstract namespace;
    // NOTIFY_SOCKET still carries the '@' form.
    if (name[0] == '@') address.sun_path[0] = '\0';
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // fd_ is created by its member initializer before this body runs; if it tests false or bind
    // fails, the constructor throws.
    if (!fd_ || bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0) {
      throw std::runtime_error("cannot bind the service manager's socket " + name);
    }
    // Spawn copies this process's environment, so a server started while this object lives is
    // given the socket's name.
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~ServiceManagerSocket() { unsetenv("NOTIFY_SOCKET"); }

  // The next message; empty when none comes within 20 s.
  std::string Next() const {
    pollfd wait{fd_.Get(), POLLIN, 0};
    // Waits up to 20000 ms for a datagram; a timeout or error gives an empty string.
    if (poll(&wait, 1, 20000) != 1) return "";
    char buffer[512];
    // One recv takes one datagram, cut at 512 bytes.
    const ssize_t n = recv(fd_.Get(), buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

 private:
  std::string name_;
  qor::server::UniqueFd fd_{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
};

// "STATUS rows" of a lookup, e.g. "200 2.1.0" or "401 ".
std::string Lookup(int port, const std::string& key, const std::string& password) {
  const auto answer = qor::test::Exchange(port, qor::test::LookupRequest(port, key, password));
  if (!answer) return "<no answer>";
  std::string rows;
  if (answer->status == 200) {
    // Rows are joined by commas; a body that does not decode shows as "<bad>", and a non-200
    // answer keeps rows empty, e.g. "401 ".
    for (const auto& row : qor::wire::DecodeRows(answer->body, nullptr).value_or(std::vector<std::string>{"<bad>"})) {
      rows += (rows.empty() ? "" : ",") + row;
    }
  }
  return std::to_string(answer->status) + " " + rows;
}

class ServiceOperation : public testing::Test {
 protected:
  void SetUp() override {
    // PsVersion answers under the first config; Extra is stored but becomes readable only when a
    // reloaded config names it.
    ASSERT_EQ(qor::test::RunSettingsCommand({"set", "PsVersion", "2.1.0", "--db", db_}).status, 0);
    ASSERT_EQ(qor::test::RunSettingsCommand({"set", "Extra", "more", "--db", db_}).status, 0);
    qor::test::WritePrivateText(config_, "password = first-Pass-1\n");
  }

  qor::test::ScratchDir dir_;
  std::string db_ = dir_.Path() + "/options.db";
  std::string config_ = dir_.Path() + "/qor-settings.conf";
};

TEST_F(ServiceOperation, ReadinessReloadAndStopAreReportedToTheServiceManager) {
  // Once with a filesystem path, once with an abstract name made unique by this test process's
  // pid.
  for (const std::string& name : {dir_.Path() + "/notify", "@qor-settings-test-" + std::to_string(getpid())}) {
    SCOPED_TRACE(name);
    // The manager's socket comes first so NOTIFY_SOCKET is set when the server is spawned.
    const ServiceManagerSocket manager(name);
    ServerProcess server(db_, config_);
    EXPECT_EQ(manager.Next(), "READY=1");
    // Ready means serving.
    EXPECT_EQ(Lookup(server.Port(), "PsVersion", "first-Pass-1"), "200 2.1.0");
    // On SIGHUP the server reports RELOADING=1 and then READY=1, in that order.
    kill(server.Pid(), SIGHUP);
    EXPECT_EQ(manager.Next(), "RELOADING=1");
    EXPECT_EQ(manager.Next(), "READY=1");
    // STOPPING=1 waits queued on the socket, so it is still read after the server has exited.
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(manager.Next(), "STOPPING=1");
  }
}

TEST_F(ServiceOperation, SighupAppliesPasswordReadableKeysAndLogFormatAndKeepsWhatNeedsARestart) {
  const ServiceManagerSocket manager(dir_.Path() + "/notify");
  ServerProcess server(db_, config_);
  ASSERT_EQ(manager.Next(), "READY=1");
  EXPECT_EQ(Lookup(server.Port(), "Extra", "first-Pass-1"), "200 ");

  // WriteText keeps the mode 0600 the file already has, because opening an existing file with
  // truncation leaves its permissions alone.
  qor::test::WriteText(config_,
                       "password = second-Pass-2\nreadable = Extra\nthreads = 3\nconnections = 64\n"
                       "connections_per_address = 8\ntrusted_proxies = 10.0.0.5\nmetrics_listen = 127.0.0.1:0\n"
                       "log_format = json\n");
  kill(server.Pid(), SIGHUP);
  ASSERT_EQ(manager.Next(), "RELOADING=1");
  ASSERT_EQ(manager.Next(), "READY=1");
  EXPECT_EQ(Lookup(server.Port(), "Extra", "second-Pass-2"), "200 more");
  // The first password is refused once the second is in force.
  EXPECT_EQ(Lookup(server.Port(), "PsVersion", "first-Pass-1"), "401 ");
  // The log format applies at once: the reload's own line is already JSON.
  EXPECT_NE(server.Errors().find("\"message\":\"reloaded the config; these keep their running values until a "
                                 "restart: threads, connections, connections_per_address, trusted_proxies, "
                                 "metrics_listen\"}"),
            std::string::npos)
      << server.Errors();

  // A config with an error changes nothing.
  qor::test::WriteText(config_, "password = third-Pass-3\nreadable\n");
  kill(server.Pid(), SIGHUP);
  ASSERT_EQ(manager.Next(), "RELOADING=1");
  ASSERT_EQ(manager.Next(), "READY=1");
  EXPECT_EQ(Lookup(server.Port(), "Extra", "second-Pass-2"), "200 more");
  // Neither line of the broken config took effect: the second password still works and the third
  // is refused.
  EXPECT_EQ(Lookup(server.Port(), "PsVersion", "third-Pass-3"), "401 ");
  EXPECT_NE(server.Errors().find("the config is not reloaded, the running one stays: " + config_ +
                                 ":2: expected name = value"),
            std::string::npos)
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
