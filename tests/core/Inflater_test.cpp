/*
 * Checks Inflater, which takes a raw deflate stream in pieces through Feed and reports through
 * Current whether it is complete, incomplete, malformed or over its output bound, with the output
 * so far in Output.
 */
#include "core/Inflater.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZipFixture.h"
#include "core/SettingsWire.h"

namespace {

using qor::wire::Deflate;
using qor::wire::Inflater;
using State = Inflater::State;

// Splits data into one-byte strings so the stream is fed a byte at a time.
std::vector<std::string> Bytewise(const std::string& data) {
  std::vector<std::string> pieces;
  for (const char c : data) pieces.emplace_back(1, c);
  return pieces;
}

TEST(Inflater, PiecesOfAStreamInflateToTheDataOrSayWhyNot) {
  const std::string data(100000, 'z');
  const std::string packed = Deflate(data);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    size_t maxBytes;
    State state;
  };
  // 100000 'z' bytes compress to a short stream. A bound one byte below the data size gives
  // kTooLarge, and once past the bound of 10 the state stays kTooLarge after the second piece.
  const Case cases[] = {
      {"one piece", {packed}, data.size(), State::kComplete},
      {"byte by byte", Bytewise(packed), data.size(), State::kComplete},
      {"empty pieces between", {"", packed.substr(0, 5), "", packed.substr(5)}, data.size(), State::kComplete},
      {"cut short", {packed.substr(0, packed.size() - 1)}, data.size(), State::kIncomplete},
      {"nothing", {}, data.size(), State::kIncomplete},
      {"trailing byte in the last piece", {packed + "x"}, data.size(), State::kMalformed},
      {"a piece after the end", {packed, "x"}, data.size(), State::kMalformed},
      {"gzip labelled deflate", {qor::zipfixture::Gzip(data)}, data.size(), State::kMalformed},
      {"not compressed at all", {"{\"commandText\": \"x\"}"}, data.size(), State::kMalformed},
      {"one byte over the bound", {packed}, data.size() - 1, State::kTooLarge},
      {"over the bound stays so",
       {packed.substr(0, packed.size() / 2), packed.substr(packed.size() / 2)},
       10,
       State::kTooLarge},
  };
  // Each case gets a new inflater with its own bound.
  for (const auto& c : cases) {
    Inflater inflater(c.maxBytes);
    for (const auto& piece : c.pieces) inflater.Feed(piece);
    EXPECT_EQ(inflater.Current(), c.state) << c.name;
    if (c.state == State::kComplete) {
      EXPECT_EQ(inflater.Output(), data) << c.name;
    }
    // For every case, whatever the state, the output never grows past the bound.
    EXPECT_LE(inflater.Output().size(), c.maxBytes) << c.name;
  }
}

}  // namespace
