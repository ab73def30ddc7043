#include <cmath>
#include <ctime>

#include "core/reader.h"
#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_link.h"
#include "platform/platform.h"

#ifndef TAVREL_VERSION
#define TAVREL_VERSION "0"
#endif

void Reader::ConfigureMqtt() {
  if (!mqtt_) return;
  const ProbeIdentity& probe = state_.probe;
  // Without a probe there is nothing to announce; the program is counting down to its end.
  if (probe.handle < 1) {
    mqtt_->Configure(MqttConfig{}, MqttDevice{});
    return;
  }
  MqttConfig config = ReadMqttConfig(SettingsFile(), probe.file_serial, platform::HostName());
  config.probe_lost_s = state_.settings.ProbeLostSeconds;
  // Beside the chart file: what was announced belongs to this probe's data, not to the settings.
  const std::string chart = ChartFile();
  config.discovery_state_file = chart.substr(0, chart.rfind('.')) + ".mqtt-discovery";
  const MqttDevice device{probe.serial, state_.settings.ProbeName,
                          probe.variant.empty() ? std::string("Tavrel probe") : probe.variant, TAVREL_VERSION,
                          config.node};
  mqtt_->Configure(config, device);
}

void Reader::OfferMqtt() {
  if (!mqtt_) return;
  const Settings& s = state_.settings;
  const AlarmState& a = state_.alarms;
  const ReadingCounters& counters = state_.cycle.counters;
  const ProbeStatus& probe = state_.probe_status;
  MqttReading reading;
  // A probe lost before it ever answered has no values to give: null, not 0.
  reading.temperature = counters.AnyGoodReading ? state_.cycle.PublishedTemp : NAN;
  reading.humidity = counters.AnyGoodReading ? state_.cycle.PublishedHumi : NAN;
  reading.alarm_temperature = MqttAlarmOf(s.AlarmTempEnabled, a.TempAlarmActive, a.TempAlarmStart, s.AlarmTempLow);
  reading.alarm_humidity = MqttAlarmOf(s.AlarmHumiEnabled, a.HumiAlarmActive, a.HumiAlarmStart, s.AlarmHumiLow);
  // The time the values belong to.
  reading.unix_seconds =
      counters.AnyGoodReading ? counters.LastGoodReadingUnixMs / 1000 : static_cast<int64_t>(std::time(nullptr));
  reading.probe_lost = probe.lost;
  reading.age_s = ProbeAgeSeconds(probe, clock_.TickMs());
  mqtt_->Offer(reading, clock_.TickMs());
}
