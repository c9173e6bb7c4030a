#pragma once

#include <string_view>

namespace qor::win {

// The bytes of an RCDATA resource of the running executable. Resources stay
// mapped as long as the module, so the view never dangles. Throws when the
// resource is missing.
std::string_view ResourceData(int id);

}  // namespace qor::win
