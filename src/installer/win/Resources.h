#pragma once

#include <string_view>

namespace qor::win {

// The bytes of an RCDATA resource of the running executable. Resources stay
// mapped as long as the module, so the view never dangles. Throws Error
// "<what> is missing" or "<what> cannot be loaded", with the system's text.
std::string_view ResourceData(int id, std::wstring_view what);

}  // namespace qor::win
