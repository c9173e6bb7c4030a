/*
 * Checks how RequestBody shares a LargeBodySlots pool of one. A plain or deflated body past
 * kSmallBytes finishes as kNoSlot and keeps nothing, while the first large body holds the slot,
 * and a body of exactly kSmallBytes needs none. Destroying the holder frees the slot for the next
 * large body.
 */
#include "server/service/RequestBody.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/SettingsWire.h"

namespace {

using qor::server::LargeBodySlots;
using qor::server::RequestBody;
using Outcome = RequestBody::Outcome;

// One byte past the small size: the smallest body that needs a slot.
constexpr size_t kLarge = LargeBodySlots::kSmallBytes + 1;

TEST(RequestBody, BodiesPastTheSmallSizeNeedASlotAndGiveItBackWhenDone) {
  LargeBodySlots slots(1);
  auto first = std::make_unique<RequestBody>(false, slots);
  first->Take(std::string(kLarge, 'a'));

  RequestBody plain(false, slots);
  plain.Take(std::string(kLarge, 'b'));
  EXPECT_EQ(plain.Finish(), Outcome::kNoSlot);
  EXPECT_EQ(plain.Text(), "") << "nothing kept without a slot";
  RequestBody deflated(true, slots);
  deflated.Take(qor::wire::Deflate(std::string(kLarge, 'c')));
  EXPECT_EQ(deflated.Finish(), Outcome::kNoSlot);
  RequestBody small(false, slots);
  small.Take(std::string(LargeBodySlots::kSmallBytes, 'd'));
  EXPECT_EQ(small.Finish(), Outcome::kComplete);

  EXPECT_EQ(first->Finish(), Outcome::kComplete);
  EXPECT_EQ(first->Text(), std::string(kLarge, 'a'));
  first.reset();
  RequestBody next(true, slots);
  next.Take(qor::wire::Deflate(std::string(kLarge, 'e')));
  EXPECT_EQ(next.Finish(), Outcome::kComplete);
  EXPECT_EQ(next.Text(), std::string(kLarge, 'e'));
}

}  // namespace
