#pragma once

#include <string>

namespace qor::test {

// What `openssl` says of a signature (DER bytes) of the text under the public
// key file; the files it needs go into dir.
bool OpensslVerifies(const std::string& publicKey, const std::string& text, const std::string& signature,
                     const std::string& dir);

}  // namespace qor::test
