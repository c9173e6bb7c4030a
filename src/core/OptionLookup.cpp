/*
 * Builds the installer's option lookup command and, on the server side, recognises exactly that
 * statement and pulls out its key. RecogniseOptionLookup drives a Scanner over the text. It
 * expects the fixed tokens in order, then one quoted literal, then the end. The first mismatch
 * stops the scan and leaves its reason, with the offset, in the result. OptionLookupCommand
 * doubles quotes the way Scanner::Literal undoes them, so its output is recognised with the same
 * key.
 */
#include "core/OptionLookup.h"

#include <array>
#include <cctype>

namespace qor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Walks the command text token by token; every mismatch names what was
// expected and where, so an operator reading the 400 sees what was wrong.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Skips blanks; a comment is refused outright rather than skipped, since
  // nothing the installer sends carries one.
  bool SkipBlanks(std::string& reason) {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    if (text_.substr(pos_, 2) == "--" || text_.substr(pos_, 2) == "/*") {
      reason = "comments are not accepted (offset " + std::to_string(pos_) + ")";
      return false;
    }
    return true;
  }

  bool Expect(std::string_view token, std::string& reason) {
    if (!SkipBlanks(reason)) return false;
    // A word token must match a whole run of word characters, so "selectx" is refused rather than
    // read as "select" then "x". Punctuation is compared over its own length only, which lets
    // "with(nolock)" be written without blanks.
    const bool word = IsWordChar(token.front());
    size_t end = pos_;
    if (word) {
      while (end < text_.size() && IsWordChar(text_[end])) ++end;
    } else {
      end = pos_ + token.size() <= text_.size() ? pos_ + token.size() : text_.size();
    }
    if (!EqualsIgnoringCase(text_.substr(pos_, end - pos_), token)) {
      reason = "expected \"" + std::string(token) + "\" at offset " + std::to_string(pos_);
      return false;
    }
    pos_ = end;
    return true;
  }

  bool Literal(std::string& value, std::string& reason) {
    if (!SkipBlanks(reason)) return false;
    if (pos_ >= text_.size() || text_[pos_] != '\'') {
      reason = "expected a quoted key at offset " + std::to_string(pos_);
      return false;
    }
    const size_t start = pos_++;
    for (;;) {
      if (pos_ >= text_.size()) {
        reason = "the key literal opened at offset " + std::to_string(start) + " is not closed";
        return false;
      }
      const char c = text_[pos_++];
      // A doubled quote stands for one quote in the key and does not close the literal: 'a''b'
      // gives a'b.
      if (c != '\'') {
        value += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        value += '\'';
        ++pos_;
      } else {
        return true;
      }
    }
  }

  bool End(std::string& reason) {
    if (!SkipBlanks(reason)) return false;
    // Only blanks may follow the literal; a trailing ";" or a second statement is refused here.
    if (pos_ != text_.size()) {
      reason = "unexpected text after the key at offset " + std::to_string(pos_) + " (one statement only)";
      return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

constexpr std::array<std::string_view, 11> kTokens = {"select", "DataValue", "from",  "CROptionCode", "with", "(",
                                                      "nolock", ")",         "where", "CodeType",     "="};

}  // namespace

std::string OptionLookupCommand(std::string_view key) {
  std::string command(kOptionLookupText);
  // No blank is put between "=" and the opening quote; Literal skips blanks first, so this text
  // and a spaced one are both accepted.
  command += '\'';
  for (const char c : key) {
    command += c;
    // Doubling each quote keeps it inside the literal: the key a'b is written 'a''b'.
    if (c == '\'') command += '\'';
  }
  command += '\'';
  return command;
}

RecognisedLookup RecogniseOptionLookup(std::string_view command) {
  RecognisedLookup result;
  Scanner scanner(command);
  for (const std::string_view token : kTokens) {
    if (!scanner.Expect(token, result.reason)) return result;
  }
  std::string key;
  if (!scanner.Literal(key, result.reason) || !scanner.End(result.reason)) return result;
  result.ok = true;
  result.key = std::move(key);
  return result;
}

}  // namespace qor
