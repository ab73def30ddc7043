// The driver's calls leave the user-interface thread. While one is out the cycle goes on and asks
// for nothing twice; when its result arrives it is handled as a reading always was; the close waits
// for the driver only so long.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fakes.h"
#include "core/reader.h"

namespace {

const std::vector<std::string> kStartCalls = {"info 0 h=0", "open",       "info 4 h=1", "info 5 h=1", "info 3 h=1",
                                              "info 2 h=1", "info 1 h=1", "info 7 h=1", "read"};

}  // namespace

TEST(ProbeHandOver, StartUpShowsWaitingUntilTheIdentityArrivesThenRunsInItsOrder) {
  ReaderFixture f;
  f.calls.hold = true;
  f.Start();
  EXPECT_EQ(f.view.caption, "Waiting...");
  EXPECT_TRUE(f.driver.calls.empty()) << "no driver call on this thread";
  EXPECT_TRUE(f.view.timer_running) << "it watches for a probe that never opens";
  EXPECT_EQ(f.view.http_port, 0) << "the rest of start-up waits for the identity";
  EXPECT_FALSE(f.view.started);
  ASSERT_EQ(f.calls.held.size(), 1u);

  const uint64_t start = f.clock.tick;
  f.clock.Advance(5000);  // a slow open
  f.calls.Release();
  EXPECT_EQ(f.driver.calls, kStartCalls);
  EXPECT_EQ(f.view.caption, " Tavrel readout by Quarvenn");
  EXPECT_EQ(f.view.main_display, "Status\n  info7");
  EXPECT_EQ(f.view.probe_line, "AB/12 :  - ");
  EXPECT_TRUE(f.view.timer_running);
  EXPECT_GT(f.view.http_port, 0);
  EXPECT_TRUE(f.view.started);
  EXPECT_EQ(f.state.cycle.LastReadTick, f.clock.tick) << "the first reading counts from the end of start-up";
  EXPECT_EQ(f.state.probe_status.since_tick, start) << "the probe's silence counts from the start, open included";
}

TEST(ProbeHandOver, AReadingOnItsWayIsNotAskedForAgainAndTheCycleGoesOn) {
  ReaderFixture f;
  f.Start();
  f.calls.hold = true;
  f.clock.Advance(2003);
  f.reader.Timer1Timer();
  ASSERT_EQ(f.calls.held.size(), 1u);
  const std::string display = f.view.main_display;
  const size_t countdowns = f.view.countdowns.size();
  for (int i = 0; i < 25; ++i) {  // five seconds of a call that does not return
    f.clock.Advance(200);
    f.reader.Timer1Timer();
  }
  EXPECT_EQ(f.calls.held.size(), 1u) << "never doubled";
  EXPECT_EQ(f.view.countdowns.size(), countdowns + 25);
  EXPECT_NE(f.view.countdowns.back(), f.view.countdowns[countdowns]) << "the countdown keeps changing";
  EXPECT_EQ(f.view.main_display, display);
  EXPECT_EQ(f.state.cycle.counters.ReadingsTotal, 0u);

  f.calls.hold = false;
  f.calls.Release();
  EXPECT_EQ(f.view.main_display, " 21.50°C\n 45.25%RH");
  EXPECT_EQ(f.state.cycle.log.LogCount, 1);
  EXPECT_EQ(f.state.cycle.counters.ReadingsTotal, 1u);
  EXPECT_EQ(f.state.cycle.LastReadTick, f.clock.tick) << "the gate counts from the return";
  const long reads = f.driver.Reads();
  f.clock.Advance(2002);
  f.reader.Timer1Timer();
  EXPECT_EQ(f.driver.Reads(), reads);
  f.clock.Advance(1);
  f.reader.Timer1Timer();
  EXPECT_EQ(f.driver.Reads(), reads + 1);
}

// The values a driver leaves alone on a failed reading stay what they were, as when it wrote into
// the cycle's own variables.
TEST(ProbeHandOver, AFailedReadingKeepsWhatTheDriverDidNotWrite) {
  ReaderFixture f;
  f.Start();
  f.clock.Advance(2003);
  f.reader.Timer1Timer();
  f.driver.writes_values = false;
  f.driver.read_result = -110;
  f.clock.Advance(2003);
  f.reader.Timer1Timer();
  EXPECT_EQ(f.view.main_display, "Error -110");
  EXPECT_EQ(f.state.cycle.MeasuredTemp, 21.5f);
  EXPECT_EQ(f.state.cycle.MeasuredHumi, 45.25f);
}

TEST(ProbeHandOver, CloseWaitsForTheDriverOnlySoLongAndStillSavesTheChart) {
  struct Case {
    const char* name;
    bool hang_at_open;
  };
  for (const Case c : {Case{"a reading hangs", false}, Case{"the open hangs", true}}) {
    SCOPED_TRACE(c.name);
    ReaderFixture f;
    f.calls.hold = c.hang_at_open;
    f.Start();
    if (!c.hang_at_open) {
      f.calls.hold = true;
      f.clock.Advance(2003);
      f.reader.Timer1Timer();
    }
    const std::vector<std::string> before = f.driver.calls;
    testing::internal::CaptureStderr();
    f.reader.FormClose();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f.reader.ProbeAbandoned());
    EXPECT_NE(said.find("The probe driver has not returned for 3 seconds: the program ends without closing the probe"),
              std::string::npos)
        << said;
    EXPECT_FALSE(f.view.timer_running);
    EXPECT_EQ(f.calls.held.size(), 1u) << "no close queued behind the hanging call";
    // A chart is saved when the configuration had been read (the open came back) as it says.
    EXPECT_EQ(std::filesystem::exists(ChartFile(f)), !c.hang_at_open);

    // The call returns after all: nothing of it is taken any more.
    const std::string display = f.view.main_display;
    f.calls.Release();
    EXPECT_EQ(f.view.main_display, display);
    EXPECT_EQ(f.driver.calls.size(), before.size() + (c.hang_at_open ? kStartCalls.size() : 1));
    if (c.hang_at_open) {
      EXPECT_EQ(f.view.http_port, 0) << "start-up does not go on after the close";
    }
  }
}

TEST(ProbeHandOver, CloseWhenTheDriverIsIdleClosesTwiceWithoutComplaint) {
  ReaderFixture f;
  f.Start();
  f.driver.calls.clear();
  testing::internal::CaptureStderr();
  f.reader.FormClose();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"close h=1", "close h=1"}));
  EXPECT_FALSE(f.reader.ProbeAbandoned());
}
