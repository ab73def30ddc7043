// The probe seen from the cycle: its calls handed to the probe thread, and whether it still answers.
#include <algorithm>
#include <limits>
#include <memory>

#include "alarms/alarm_commands.h"
#include "common/diagnostics.h"
#include "core/reader.h"
#include "platform/platform.h"

namespace {

// The application title while the probe is lost: no values are current.
constexpr const char* kLostTitle = "-- / --";

// The driver's raw values; no number until the driver writes one, so a call that reports success
// without writing values is a failed reading, never the last values calibrated once more.
struct ProbeReading {
  int16_t result = 0;
  float temperature = std::numeric_limits<float>::quiet_NaN();
  float humidity = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace

void Reader::RequestReading() {
  reading_in_flight_ = true;
  auto reading = std::make_shared<ProbeReading>();
  ProbeDriver& driver = driver_;
  const int16_t handle = state_.probe.handle;
  probe_calls_.Submit(
      [&driver, handle, reading] {
        reading->result = driver.GetSingleValue(handle, &reading->temperature, &reading->humidity);
      },
      [this, reading] { TakeReading(reading->result, reading->temperature, reading->humidity); });
}

void Reader::WatchProbe() {
  ProbeStatus& p = state_.probe_status;
  const int32_t limit = state_.settings.ProbeLostSeconds;
  if (p.lost || limit <= 0) return;
  if (TickDiff(clock_.TickMs(), p.since_tick) < int64_t{limit} * 1000) return;
  p.lost = true;
  ProbeLost();
}

void Reader::ProbeLost() {
  const LocalDateTime now = clock_.Now();
  // An open that does not return while another copy reads a probe most likely waits for that
  // copy's device: no alarm for a probe that copy reads well.
  const std::string other = opening_ ? OtherCopyWithAProbe() : "";
  lost_commands_ran_ = other.empty();
  WriteDiagnosticLine(ProbeLabel() + " " + ProbeStatusText(state_.probe_status, state_.locale) +
                      ": no good reading for " + std::to_string(state_.settings.ProbeLostSeconds) + " seconds" +
                      (other.empty() ? ""
                                     : "; another copy" + other +
                                           " reads a probe with this configuration, so this copy runs no PROBE_LOST"));
  view_.SetAlarmIndicator(AlarmQuantity::Temperature, NoDataIndicator());
  view_.SetAlarmIndicator(AlarmQuantity::Humidity, NoDataIndicator());
  ShowProbeLine();
  ShowTitle();
  ShowAirLine();
  if (lost_commands_ran_) RunProbeCommands(AlarmKind::ProbeLost, now);
  OfferMqtt();
}

void Reader::ProbeBack(const LocalDateTime& now) {
  state_.probe_status.lost = false;
  WriteDiagnosticLine("Probe " + state_.probe.serial + " answers again");
  ShowCurrentIndicators();
  ShowProbeLine();
  if (lost_commands_ran_) RunProbeCommands(AlarmKind::ProbeOk, now);
  lost_commands_ran_ = false;
}

void Reader::ShowCurrentIndicators() {
  const Settings& s = state_.settings;
  const std::string& glyph = state_.cycle.ActivityGlyph;
  view_.SetAlarmIndicator(AlarmQuantity::Temperature,
                          CurrentAlarmIndicator(AlarmQuantity::Temperature, s.AlarmTempEnabled, state_.alarms, glyph));
  view_.SetAlarmIndicator(AlarmQuantity::Humidity,
                          CurrentAlarmIndicator(AlarmQuantity::Humidity, s.AlarmHumiEnabled, state_.alarms, glyph));
}

void Reader::RunProbeCommands(AlarmKind kind, const LocalDateTime& now) {
  // The last good values: 0 and 0 before the first one.
  const AlarmCommandContext context{
      state_.settings.ConfigDir,   state_.probe.serial, state_.cycle.PublishedTemp, state_.cycle.PublishedHumi, now,
      state_.locale.time_separator};
  StartAlarmScripts(BuildAlarmCommands(kind, context));
}

void Reader::ShowProbeLine() {
  const Settings& s = state_.settings;
  if (state_.probe_status.lost)
    view_.SetProbeLine((opening_ ? "Still opening" : state_.probe.serial) + " : probe " +
                       ProbeStatusText(state_.probe_status, state_.locale));
  else
    view_.SetProbeLine(state_.probe.serial + " : " + s.ProbeName + " - " + s.ProbeDescription);
}

std::string Reader::ProbeLabel() const {
  return opening_ ? "The probe (its open has not returned)" : "Probe " + state_.probe.serial;
}

void Reader::ShowTitle() {
  if (state_.probe_status.lost) {
    view_.SetApplicationTitle(kLostTitle);
    return;
  }
  // No value stands in the title before the first good reading: the start title stays until then,
  // whatever statistics a loaded chart gives.
  if (state_.cycle.counters.AnyGoodReading) view_.SetApplicationTitle(state_.stats.AppTitle);
}

void Reader::CloseProbeWithin(std::chrono::milliseconds limit) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + limit;
  const auto left = [&] {
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()));
  };
  bool closed = false;
  if (probe_calls_.WaitIdle(left())) {
    ProbeDriver& driver = driver_;
    const int16_t handle = state_.probe.handle;
    probe_calls_.Submit([&driver, handle] { CloseProbe(driver, handle); }, nullptr);
    closed = probe_calls_.WaitIdle(left());
  }
  if (closed) return;
  probe_abandoned_ = true;
  WriteDiagnosticLine("The probe driver has not returned for " + std::to_string(limit.count() / 1000) +
                      " seconds: the program ends without closing the probe");
}
