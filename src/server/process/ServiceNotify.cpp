/*
 * Sends a state to the service manager as a single datagram over a fresh unix socket. It returns
 * quietly when NOTIFY_SOCKET is unset or empty, and logs every other failure.
 */
#include "server/process/ServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/process/LogText.h"
#include "server/process/UniqueFd.h"

namespace qor::server {

void NotifyServiceManager(std::string_view state) {
  const char* variable = std::getenv("NOTIFY_SOCKET");
  if (!variable || !*variable) return;
  const std::string path = variable;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Only an absolute path or an @name is accepted, and a name as long as sun_path or longer is
  // refused, so the memcpy below never overruns it.
  if ((path[0] != '/' && path[0] != '@') || path.size() >= sizeof(address.sun_path)) {
    LogLine("cannot tell the service manager " + std::string(state) + ": NOTIFY_SOCKET is not a socket path");
    return;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // "@name" is the abstract namespace, which starts with a zero byte.
  if (path[0] == '@') address.sun_path[0] = '\0';
  // The length counts only the path's bytes, with no terminating zero. For an abstract name, every
  // byte after the leading zero is part of the name.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
  if (!fd || sendto(fd.Get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                    size) < 0) {
    LogLine("cannot tell the service manager " + std::string(state) + ": " + std::strerror(errno));
  }
}

}  // namespace qor::server
