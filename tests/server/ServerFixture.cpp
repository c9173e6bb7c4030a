/*
 * Writes the test server's private config, seeds a missing database with PsVersion = 2.1.0 through
 * the settings command, spawns the server, and sends it the installer's PsVersion lookup.
 */
#include "ServerFixture.h"

#include <filesystem>

namespace qor::test {

void WriteServerConfig(const std::string& path, const std::string& extraLines) {
  WritePrivateText(path, std::string("password = ") + kServerPassword + "\n" + extraLines);
}

void ServerFixture::StartServer(const std::string& extraConfig) {
  // The old process is stopped before its config is rewritten and a new one starts.
  server_.reset();
  if (!std::filesystem::exists(db_)) {
    const auto stored = RunSettingsCommand({"set", "PsVersion", "2.1.0", "--db", db_});
    ASSERT_EQ(stored.status, 0) << stored.err;
  }
  WriteServerConfig(config_, extraConfig);
  server_ = std::make_unique<ServerProcess>(db_, config_);
}

std::optional<RawAnswer> ServerFixture::Lookup(const char* from, std::chrono::milliseconds limit) {
  return Exchange(Port(), LookupRequest(Port(), "PsVersion", kServerPassword), limit, from);
}

}  // namespace qor::test
