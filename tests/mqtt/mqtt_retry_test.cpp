#include "mqtt/mqtt_retry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = MqttRetry::Clock;
using F = MqttFailure;

// One thing the network thread sees, at `at` after the start; an end expects `failure` and `pause`.
struct Step {
  enum Kind { Connect, Lost, Unreachable, Refused, Tls, NoAnswer } kind;
  std::chrono::milliseconds at;
  F failure = F::Lost;
  std::chrono::seconds pause{0};
};

struct RetryCase {
  const char* name;
  std::vector<Step> steps;
};

const Clock::time_point kStart = Clock::time_point{} + 1000h;

class MqttRetryCases : public ::testing::TestWithParam<RetryCase> {};

TEST_P(MqttRetryCases, PauseAndWhatIsReported) {
  MqttRetry retry;
  int n = 0;
  for (const Step& s : GetParam().steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << " at " << s.at.count() << " ms");
    const Clock::time_point now = kStart + s.at;
    MqttRetry::Next next{};
    switch (s.kind) {
      case Step::Connect:
        retry.Connected(now);
        continue;
      case Step::Lost:
        next = retry.Ended(F::Lost, now);
        break;
      case Step::Unreachable:
        next = retry.Ended(F::Unreachable, now);
        break;
      case Step::Refused:
        next = retry.Ended(F::Refused, now);
        break;
      case Step::Tls:
        next = retry.Ended(F::Tls, now);
        break;
      case Step::NoAnswer:
        next = retry.Ended(F::Unreachable, now, true);
        break;
    }
    EXPECT_EQ(next.failure, s.failure);
    EXPECT_EQ(next.pause, s.pause);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, MqttRetryCases,
                         ::testing::Values(
                             // A broker restart after a connection that held: back after a second, then the pause
                             // grows while the broker stays away, up to 30 s.
                             RetryCase{"RestartAfterAConnectionThatHeld",
                                       {{Step::Connect, 0ms},
                                        {Step::Lost, 600000ms, F::Lost, 1s},
                                        {Step::Unreachable, 601000ms, F::Unreachable, 2s},
                                        {Step::Refused, 603000ms, F::Refused, 4s},
                                        {Step::Unreachable, 607000ms, F::Unreachable, 8s},
                                        {Step::Unreachable, 615000ms, F::Unreachable, 16s},
                                        {Step::Unreachable, 631000ms, F::Unreachable, 30s},
                                        {Step::Unreachable, 661000ms, F::Unreachable, 30s},
                                        {Step::Connect, 691000ms},
                                        {Step::Lost, 751000ms, F::Lost, 1s}}},
                             // Two clients with one id: each connect is dropped within seconds and nothing fails in
                             // between. The third in a row names it, the pause keeps growing meanwhile, and only a
                             // connection that holds a minute ends it.
                             RetryCase{"DroppedAtOnceAgainAndAgain",
                                       {{Step::Connect, 0ms},
                                        {Step::Lost, 1000ms, F::Lost, 1s},
                                        {Step::Connect, 2000ms},
                                        {Step::Lost, 3500ms, F::Lost, 2s},
                                        {Step::Connect, 5500ms},
                                        {Step::Lost, 9000ms, F::IdInUse, 4s},
                                        {Step::Connect, 13000ms},
                                        {Step::Lost, 21000ms, F::IdInUse, 8s},
                                        {Step::Connect, 29000ms},
                                        {Step::Lost, 59000ms, F::IdInUse, 16s},
                                        {Step::Connect, 75000ms},
                                        {Step::Lost, 105000ms, F::IdInUse, 30s},
                                        {Step::Connect, 135000ms},
                                        {Step::Lost, 195000ms, F::Lost, 1s}}},
                             // The edge of "at once": 5 s is no longer short, and outside a run it brings the quick
                             // retry back.
                             RetryCase{"AConnectionOfFiveSecondsHeld",
                                       {{Step::Connect, 0ms},
                                        {Step::Lost, 4999ms, F::Lost, 1s},
                                        {Step::Connect, 6000ms},
                                        {Step::Lost, 11000ms, F::Lost, 1s},
                                        {Step::Connect, 12000ms},
                                        {Step::Lost, 13000ms, F::Lost, 2s},
                                        {Step::Connect, 15000ms},
                                        {Step::Lost, 16000ms, F::Lost, 4s}}},
                             // A broker that comes and goes (restarted again and again) fails attempts in between:
                             // not another client, but the pause still grows after connections dropped at once.
                             RetryCase{"AFailedAttemptBetweenEndsTheRun",
                                       {{Step::Connect, 0ms},
                                        {Step::Lost, 1000ms, F::Lost, 1s},
                                        {Step::Connect, 2000ms},
                                        {Step::Lost, 3000ms, F::Lost, 2s},
                                        {Step::Unreachable, 5000ms, F::Unreachable, 4s},
                                        {Step::Connect, 9000ms},
                                        {Step::Lost, 10000ms, F::Lost, 8s},
                                        {Step::Connect, 18000ms},
                                        {Step::Lost, 19000ms, F::Lost, 16s}}},
                             // A TLS set-up that never worked is the settings' fault: tried every 10 minutes. Once the
                             // broker took a connection, a TLS error is a lost connection or a failed attempt.
                             RetryCase{"TlsBeforeAndAfterAConnection",
                                       {{Step::Tls, 100ms, F::Tls, 600s},
                                        {Step::Tls, 600200ms, F::Tls, 600s},
                                        {Step::Unreachable, 1200300ms, F::Unreachable, 1s},
                                        {Step::Connect, 1201400ms},
                                        {Step::Lost, 1800000ms, F::Lost, 1s},
                                        {Step::Tls, 1801000ms, F::Unreachable, 2s},
                                        {Step::Tls, 1803000ms, F::Unreachable, 4s},
                                        {Step::Connect, 1807000ms},
                                        {Step::Lost, 1900000ms, F::Lost, 1s}}}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// An attempt given up without an answer lets the next one wait longer (a slow link must still get
// through); a connect brings the short wait back. Other failures leave it alone.
TEST(MqttRetry, TheWaitForAnAnswerGrowsOnlyAfterAttemptsNobodyAnswered) {
  MqttRetry retry;
  EXPECT_EQ(retry.ConnackWait(), 10s);
  retry.Ended(F::Unreachable, kStart, true);
  EXPECT_EQ(retry.ConnackWait(), 20s);
  retry.Ended(F::Unreachable, kStart + 1s);
  retry.Ended(F::Refused, kStart + 2s);
  EXPECT_EQ(retry.ConnackWait(), 20s);
  retry.Ended(F::Unreachable, kStart + 3s, true);
  retry.Ended(F::Unreachable, kStart + 4s, true);
  EXPECT_EQ(retry.ConnackWait(), 30s) << "no longer than the keep-alive";
  retry.Connected(kStart + 5s);
  EXPECT_EQ(retry.ConnackWait(), 10s);
}

// Two machines connect with one client id to a broker that drops the older connection for the
// newer. Played for ten minutes: both name the cause, and the broker soon drops a connection only
// about twice a minute, where a retry after a second each time would make it once a second.
TEST(MqttRetry, TwoClientsWithOneIdSettleAndBothSaySo) {
  struct Client {
    MqttRetry retry;
    Clock::time_point next;
    bool connected = false;
    int id_in_use = 0;
  };
  Client c[2];
  c[0].next = kStart;
  c[1].next = kStart + 500ms;
  std::vector<Clock::time_point> drops;
  const Clock::time_point end = kStart + 10min;
  while (true) {
    const int i = c[0].next <= c[1].next ? 0 : 1;
    Client& self = c[i];
    Client& other = c[1 - i];
    const Clock::time_point now = self.next;
    if (now >= end) break;
    self.connected = true;
    self.next = Clock::time_point::max();
    self.retry.Connected(now);
    if (other.connected) {
      other.connected = false;
      drops.push_back(now);
      const MqttRetry::Next next = other.retry.Ended(F::Lost, now);
      other.id_in_use += next.failure == F::IdInUse;
      other.next = now + next.pause;
    }
  }
  EXPECT_GT(c[0].id_in_use, 0);
  EXPECT_GT(c[1].id_in_use, 0);
  auto drops_between = [&](std::chrono::seconds from, std::chrono::seconds to) {
    int n = 0;
    for (Clock::time_point t : drops)
      n += t >= kStart + from && t < kStart + to;
    return n;
  };
  EXPECT_LE(drops_between(0s, 60s), 12);
  EXPECT_LE(drops_between(60s, 600s), 9 * 2 + 1);
  EXPECT_GE(drops_between(60s, 600s), 9 * 2 - 1) << "each still gets its turn";
}

}  // namespace
