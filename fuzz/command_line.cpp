// The server's command line on any arguments (separated by 0x00), read as
// `serve` reads them. It never crashes and refuses only with
// std::invalid_argument; every argument lands in one place, and an option
// given twice has its last value. The config file is not opened here: a
// --config is left out of what serve is given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/config/CommandLine.h"
#include "server/config/ServerConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As the service runs: the password from the environment.
  setenv("QOR_SETTINGS_PASSWORD", "fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  while (!bytes.empty()) {
    const auto end = std::min(bytes.find('\0'), bytes.size());
    args.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  qor::server::CommandLine line;
  try {
    line = qor::server::ParseCommandLine(args);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (line.words.size() + 2 * line.options.size() != args.size()) std::abort();
  for (const auto& [name, value] : line.options) {
    const auto last = std::find_if(line.options.rbegin(), line.options.rend(),
                                   [&name = name](const auto& option) { return option.first == name; });
    if (line.Option(name) != last->second) std::abort();
  }
  std::erase_if(line.options, [](const auto& option) { return option.first == "config"; });
  try {
    const qor::server::ServerConfig config = qor::server::ParseServeArguments(line);
    if (config.password != "fuzz" || config.threads < 1 || config.port < 0 || config.port > 65535) std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
