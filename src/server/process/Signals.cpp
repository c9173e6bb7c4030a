/*
 * The handler only writes the signal number into a pipe, and WaitForSignal reads one byte from it,
 * so the work a signal causes runs on the waiting thread rather than inside the handler.
 * CatchSignals must run before WaitForSignal.
 */
#include "server/process/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qor::server {
namespace {

int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  // A signal number fits in one byte. A single one-byte write is all the handler does, and write
  // may be called inside a handler.
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(gStopPipe[1], &byte, 1);
}

}  // namespace

void CatchSignals() {
  if (pipe2(gStopPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the stop pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int WaitForSignal() {
  char byte = 0;
  // A read interrupted by a signal is retried. End of input or any other failure leaves byte at 0,
  // which is returned.
  while (read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  return byte;
}

}  // namespace qor::server
