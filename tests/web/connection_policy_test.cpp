/*
 * Drives ConnectionPolicy with a clock moved by hand to pin which connections are given up, and
 * when. A connection goes either because it was silent for the idle time or because a new one
 * arrives at the cap. Admit starts its wait, Answered and Progress restart it, and the flag in a
 * Closing is true once it was answered.
 */
#include "web/connection_policy.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using Closing = ConnectionPolicy::Closing;

TEST(ConnectionPolicy, IdleWithoutGetExpiresAtTheIdleTime) {
  FakeClock clock;
  ConnectionPolicy p(clock);
  p.Admit(1);
  clock.Advance(10000);
  p.Admit(2);
  clock.Advance(19999);
  // Connection 1 has waited 29999 ms here; at exactly 30000 it expires.
  EXPECT_TRUE(p.Expired().empty());
  clock.Advance(1);
  EXPECT_EQ(p.Expired(), (std::vector<Closing>{{1, false}}));
  clock.Advance(10000);
  EXPECT_EQ(p.Expired(), (std::vector<Closing>{{2, false}}));
  EXPECT_EQ(p.OpenCount(), 0u);
}

TEST(ConnectionPolicy, AnsweredDrainExpiresOnlyWhenStalled) {
  FakeClock clock;
  ConnectionPolicy p(clock);
  p.Admit(1);
  clock.Advance(29000);
  p.Answered(1);
  clock.Advance(29000);
  p.Progress(1);
  clock.Advance(29000);
  // The last progress was at 58000, so the wait is 29000 here and reaches 30000 at 88000.
  EXPECT_TRUE(p.Expired().empty());
  clock.Advance(1000);
  EXPECT_EQ(p.Expired(), (std::vector<Closing>{{1, true}}));
}

TEST(ConnectionPolicy, ForgottenConnectionsNeverExpire) {
  FakeClock clock;
  ConnectionPolicy p(clock);
  p.Admit(1);
  p.Forget(1);
  clock.Advance(60000);
  EXPECT_TRUE(p.Expired().empty());
}

TEST(ConnectionPolicy, AtTheCapTheLongestWaitingWithoutGetMakesRoom) {
  FakeClock clock;
  ConnectionPolicy p(clock, 30000, 3);
  EXPECT_FALSE(p.Admit(1));
  clock.Advance(1);
  EXPECT_FALSE(p.Admit(2));
  clock.Advance(1);
  EXPECT_FALSE(p.Admit(3));
  p.Answered(1);  // the oldest, but it sent its GET
  EXPECT_EQ(p.Admit(4), (Closing{2, false}));
  // 3 and 4 were admitted at the same tick; the earlier admission goes first.
  EXPECT_EQ(p.Admit(5), (Closing{3, false}));
  EXPECT_EQ(p.OpenCount(), 3u);
}

TEST(ConnectionPolicy, AtTheCapWithAllAnsweredTheQuietestGoes) {
  FakeClock clock;
  ConnectionPolicy p(clock, 30000, 2);
  p.Admit(1);
  p.Admit(2);
  p.Answered(1);
  clock.Advance(5);
  p.Answered(2);
  clock.Advance(5);
  p.Progress(1);
  // 2 was last active at 5, but 1 at 10.
  EXPECT_EQ(p.Admit(3), (Closing{2, true}));
}

TEST(ConnectionPolicy, FloodOfIdleSocketsNeverGrowsPastTheCap) {
  FakeClock clock;
  ConnectionPolicy p(clock);
  for (uint64_t id = 1; id <= 1000; ++id) {
    auto evicted = p.Admit(id);
    if (id > ConnectionPolicy::kMaxOpen) {
      ASSERT_TRUE(evicted);
      EXPECT_EQ(evicted->id, id - ConnectionPolicy::kMaxOpen);
    }
    clock.Advance(1);
  }
  EXPECT_EQ(p.OpenCount(), ConnectionPolicy::kMaxOpen);
}

}  // namespace
