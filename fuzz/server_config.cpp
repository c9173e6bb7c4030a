// The config file reader on any text. It never crashes, refuses only with
// std::invalid_argument, and what it takes lies within the bounds the
// server is built around.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "server/config/ServerConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::server::ServerConfig config;
  try {
    qor::server::ApplyConfigText(text, "fuzz.conf", config);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (config.threads < 1 || config.threads > 256 || config.connections < 16 || config.connections > 65536 ||
      config.connectionsPerAddress < 1 || config.port < 0 || config.port > 65535 || config.cacheMaxAge < 0 ||
      config.cacheMaxAge > 3600 || config.metricsPort < -1 || config.metricsPort > 65535) {
    std::abort();
  }
  for (const auto& key : config.readable) {
    if (key.empty() || key.find(',') != std::string::npos) std::abort();
  }
  return 0;
}
