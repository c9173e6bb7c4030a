/*
 * Splits a command's arguments into positional words and --name value pairs, and gives each
 * command its checks and lookups on them.
 */
#include "server/config/CommandLine.h"

#include <algorithm>
#include <stdexcept>

namespace qor::server {

std::string CommandLine::Option(const std::string& name, const std::string& fallback) const {
  std::string value = fallback;
  for (const auto& [n, v] : options) {
    // No break: the scan runs to the end so a later option overrides an earlier one, e.g. --db a
    // --db b gives b.
    if (n == name) value = v;
  }
  return value;
}

void CommandLine::AllowOnly(std::initializer_list<std::string_view> names) const {
  for (const auto& [name, value] : options) {
    if (std::find(names.begin(), names.end(), name) == names.end()) throw std::invalid_argument("unexpected --" + name);
  }
}

void CommandLine::ExpectWords(size_t count, const std::string& message) const {
  if (words.size() != count) throw std::invalid_argument(message);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    // rfind at position 0 is a prefix test; anything not starting with "--", "-x" included, is a
    // word.
    if (args[i].rfind("--", 0) != 0) {
      line.words.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
    line.options.emplace_back(args[i].substr(2), args[i + 1]);
    ++i;
  }
  return line;
}

}  // namespace qor::server
