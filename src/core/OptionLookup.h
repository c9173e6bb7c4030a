#pragma once

#include <string>
#include <string_view>

namespace qor {

// The one statement the settings server answers: the installer's option
// lookup. The text is fixed; only the key varies, as a single-quoted literal
// with each quote inside doubled. Both sides work on UTF-8.
inline constexpr std::string_view kOptionLookupText =
    "select DataValue from CROptionCode with(nolock) where CodeType =";

// The command text for a key: the fixed text followed directly by the quoted key.
std::string OptionLookupCommand(std::string_view key);

// What the server made of a command text: the key when it is the lookup
// statement, otherwise the reason it was refused. A refused text is never run.
struct RecognisedLookup {
  bool ok = false;
  std::string key;     // unquoted, when ok
  std::string reason;  // when not ok
};

// Accepts the lookup statement with keywords and names in any case and any
// blanks between its words; refuses everything else: other columns or tables,
// comments, a second statement, text after the literal, an unterminated or
// missing literal.
RecognisedLookup RecogniseOptionLookup(std::string_view command);

}  // namespace qor
