#include "OpensslVerify.h"

#include <cstdlib>

#include "ServerProcess.h"

namespace qor::test {

bool OpensslVerifies(const std::string& publicKey, const std::string& text, const std::string& signature,
                     const std::string& dir) {
  WriteText(dir + "/statement", text);
  WriteText(dir + "/signature", signature);
  const std::string command = "openssl dgst -sha256 -verify '" + publicKey + "' -signature '" + dir + "/signature' '" +
                              dir + "/statement' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace qor::test
