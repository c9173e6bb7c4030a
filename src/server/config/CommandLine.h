#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::server {

// The arguments of one command (after its name): positional words, and
// "--name value" pairs in the order given. Every "--name" takes the next
// argument as its value, whatever it looks like.
struct CommandLine {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> options;

  // The value of the last --name given (the last one wins), or `fallback`.
  std::string Option(const std::string& name, const std::string& fallback = "") const;
  // Raises std::invalid_argument for an option not among `names`.
  void AllowOnly(std::initializer_list<std::string_view> names) const;
  // Raises std::invalid_argument with `message` unless there are exactly `count` words.
  void ExpectWords(size_t count, const std::string& message) const;
};

// Raises std::invalid_argument when a "--name" comes last, without its value.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace qor::server
