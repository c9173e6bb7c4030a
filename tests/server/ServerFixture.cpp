#include "ServerFixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace qor::test {

void WriteServerConfig(const std::string& path, const std::string& extraLines) {
  WriteText(path, std::string("password = ") + kServerPassword + "\n" + extraLines);
  chmod(path.c_str(), 0600);
}

void ServerFixture::StartServer(const std::string& extraConfig) {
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
