/*
 * Checks Sha256 against the standard digests of the empty input, "abc" and the 56-byte two-block
 * message. Feeding the last one byte at a time shows that split Update calls give the same
 * lower-case hex as one whole call.
 */
#include "installer/win/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, KnownDigestsWholeAndPieceByPiece) {
  qor::win::Sha256 empty;
  EXPECT_EQ(empty.FinishHex(), L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  qor::win::Sha256 whole;
  whole.Update("abc", 3);
  EXPECT_EQ(whole.FinishHex(), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  qor::win::Sha256 pieces;
  for (char c : text) pieces.Update(&c, 1);
  EXPECT_EQ(pieces.FinishHex(), L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
