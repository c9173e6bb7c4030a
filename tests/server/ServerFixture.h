#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "RawConnection.h"
#include "ServerProcess.h"

namespace qor::test {

// What a lookup of PsVersion answers on a fixture's server.
inline constexpr char kPsVersionRows[] = "{\"rows\":[{\"DataValue\":\"2.1.0\"}]}";

// The config file of a test server: the password, then the extra lines. The
// file is its owner's alone, as the server requires of one with a password.
void WriteServerConfig(const std::string& path, const std::string& extraLines = "");

// A real qor-settings process over a fresh SQLite database of the test's own
// that holds PsVersion = 2.1.0 (unless the test stored rows first).
class ServerFixture : public testing::Test {
 protected:
  // Starts the server (stopping one started before) with the config's extra lines.
  void StartServer(const std::string& extraConfig = "");
  int Port() const { return server_->Port(); }
  // One lookup of PsVersion on a fresh connection from that address, as an installer makes it.
  std::optional<RawAnswer> Lookup(const char* from = "127.0.0.1",
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

  ScratchDir dir_;
  const std::string db_ = dir_.Path() + "/options.db";
  const std::string config_ = dir_.Path() + "/qor-settings.conf";
  std::unique_ptr<ServerProcess> server_;
};

}  // namespace qor::test
