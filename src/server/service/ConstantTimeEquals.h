#pragma once

#include <string_view>

namespace qor::server {

// Byte comparison whose time depends neither on where the texts differ nor
// on the length received: for secrets a client presents.
bool ConstantTimeEquals(std::string_view received, std::string_view expected);

}  // namespace qor::server
