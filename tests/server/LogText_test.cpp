/*
 * Checks that EscapeForLog writes control bytes, DEL, backslashes and non-ASCII bytes as \xNN
 * escapes, keeps plain text as it is, and cuts text past a length.
 */
#include "server/process/LogText.h"

#include <gtest/gtest.h>

namespace {

using qor::server::EscapeForLog;

TEST(LogText, ClientTextReachesTheLogWithEveryControlCharacterEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"/datasnap/TSvrMethodCommon/dspCommandSQL", "/datasnap/TSvrMethodCommon/dspCommandSQL"},
      {"/x\nqor-settings: forged line", "/x\\x0aqor-settings: forged line"},
      {"/x\r\x1b[2J\x7f", "/x\\x0d\\x1b[2J\\x7f"},
      {std::string("/a\0b", 4), "/a\\x00b"},
      {"/\\x0a", "/\\x5cx0a"},  // a backslash the client sent cannot pass for an escape
      {"/包", "/\\xe5\\x8c\\x85"},
  };
  for (const auto& [text, logged] : cases) EXPECT_EQ(EscapeForLog(text), logged);
}

TEST(LogText, LongTextIsCut) {
  // Past a limit of 4, the text keeps 4 characters and gains "..."; at exactly 4 it is left whole.
  EXPECT_EQ(EscapeForLog(std::string(300, 'a'), 4), "aaaa...");
  EXPECT_EQ(EscapeForLog("aaaa", 4), "aaaa");
}

}  // namespace
