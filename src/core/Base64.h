#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor {

// Standard base64 with padding, as HTTP Basic credentials use it.
std::string Base64Encode(std::string_view data);
// Empty when the text is not canonical padded base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace qor
