// The X-Forwarded-For walk on any text: the first line is the trusted
// networks, the second the peer, the rest the field. It never crashes; the
// client it names is the peer or an address of the field, and it is one of
// the field's only when the peer is a trusted proxy.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/http/TrustedProxies.h"

namespace {

std::string_view Line(std::string_view& text) {
  const auto end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qor::server::TrustedProxies proxies;
  try {
    proxies.Add(Line(text));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const std::string_view peer = Line(text);
  const std::string client = proxies.ClientOf(peer, text);
  if (client == peer) return 0;
  if (!proxies.Contains(peer) || text.find(client) == std::string_view::npos) std::abort();
  if (client.empty() || client.find(',') != std::string::npos) std::abort();
  return 0;
}
