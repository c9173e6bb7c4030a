/*
 * Picks the passphrase source named on the command line: a descriptor number, a file readable by
 * its owner alone, or the terminal with echo off. Each source reads one line through ReadLine,
 * which stops at the line feed. NewPassphrase asks the terminal twice and compares the answers,
 * but reads a descriptor or file only once.
 */
#include "server/release/Passphrase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/ReleaseTerms.h"
#include "server/process/UniqueFd.h"

namespace qor::server {
namespace {

// The longest passphrase read; OpenSSL takes no more than 1023 bytes anyway.
constexpr std::size_t kMaxLine = 1024;

// One line from the descriptor, without its end; stops at the line feed or
// the end of the input, so nothing past the line is consumed.
std::string ReadLine(int fd, const std::string& from) {
  std::string line;
  char c = 0;
  for (;;) {
    // One byte per read, so no byte past the line feed is taken from a descriptor whose remaining
    // input belongs to something else.
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read the passphrase from " + from + ": " + std::strerror(errno));
    if (got == 0 || c == '\n') break;
    // Example: 1024 bytes and then a line feed are accepted, but a 1025th byte before the end
    // raises.
    if (line.size() == kMaxLine) throw std::runtime_error("the passphrase from " + from + " is too long");
    line += c;
  }
  // A CRLF line end leaves a carriage return, which is dropped here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string FromDescriptor(const std::string& text) {
  const auto fd = release::ParseDecimal(text);
  // Numbers above 2^20 (1048576) are refused as descriptor numbers.
  if (!fd || *fd > 1 << 20)
    throw std::invalid_argument("--passphrase-fd must be a descriptor number, not \"" + text + "\"");
  return ReadLine(static_cast<int>(*fd), "descriptor " + text);
}

std::string FromFile(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  struct stat status {};
  // Any group or other permission bit, as in mode 0640, refuses the file before anything is read
  // from it.
  if (::fstat(file.Get(), &status) != 0 || (status.st_mode & 077) != 0) {
    throw std::runtime_error(path + " must be readable by its owner alone (chmod 600) to hold a passphrase");
  }
  return ReadLine(file.Get(), path);
}

// The terminal's echo off for as long as it lives, so that an answer is
// neither shown nor left in a scrollback.
class EchoOff {
 public:
  // off_ records whether the settings were saved, so the destructor restores only what tcgetattr
  // actually read.
  explicit EchoOff(int tty) : tty_(tty), saved_(), off_(::tcgetattr(tty, &saved_) == 0) {
    if (!off_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (off_) ::tcsetattr(tty_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int tty_;
  termios saved_;
  bool off_;
};

std::string FromTerminal(const std::string& prompt) {
  // O_NOCTTY keeps /dev/tty from becoming the controlling terminal of a process that has none.
  const UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!tty) {
    throw std::runtime_error("no terminal to ask " + prompt + " on: give --passphrase-fd N or --passphrase-file FILE");
  }
  const std::string question = "Enter " + prompt + ": ";
  std::string answer;
  {
    // Echo stays off through the prompt and the read, and is restored when this scope ends, also
    // when ReadLine raises.
    const EchoOff quiet(tty.Get());
    [[maybe_unused]] const auto asked = ::write(tty.Get(), question.data(), question.size());
    answer = ReadLine(tty.Get(), "the terminal");
  }
  // The user's Enter was not echoed, so a line feed is written to end the prompt's line.
  [[maybe_unused]] const auto ended = ::write(tty.Get(), "\n", 1);
  return answer;
}

}  // namespace

PassphraseSource PassphraseFrom(const CommandLine& line) {
  const std::string fd = line.Option("passphrase-fd");
  const std::string file = line.Option("passphrase-file");
  if (!fd.empty() && !file.empty()) throw std::invalid_argument("give --passphrase-fd or --passphrase-file, not both");
  // The returned lambdas hold copies of the option values and ignore the prompt text they are
  // given.
  if (!fd.empty()) return [fd](const std::string&) { return FromDescriptor(fd); };
  if (!file.empty()) return [file](const std::string&) { return FromFile(file); };
  return [](const std::string& what) { return FromTerminal(what); };
}

std::string NewPassphrase(const CommandLine& line) {
  if (!line.Option("passphrase-fd").empty() || !line.Option("passphrase-file").empty()) {
    // A descriptor or file gives one line, with no second read to confirm it.
    return PassphraseFrom(line)("");
  }
  const std::string first = FromTerminal("a passphrase for the new release key");
  if (FromTerminal("the same passphrase again") != first) throw std::runtime_error("the two passphrases differ");
  return first;
}

}  // namespace qor::server
