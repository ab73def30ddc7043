#include <ctime>

#include "core/reader.h"
#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_link.h"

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
  const std::string& name = state_.settings.ProbeName;
  const MqttDevice device{probe.serial, name.empty() ? probe.serial : name,
                          probe.variant.empty() ? std::string("Tavrel probe") : probe.variant, TAVREL_VERSION};
  mqtt_->Configure(ReadMqttConfig(SettingsFile(), probe.file_serial), device);
}

void Reader::OfferMqtt() {
  if (!mqtt_) return;
  const Settings& s = state_.settings;
  const AlarmState& a = state_.alarms;
  MqttReading reading;
  reading.temperature = state_.cycle.PublishedTemp;
  reading.humidity = state_.cycle.PublishedHumi;
  reading.alarm_temperature = MqttAlarmOf(s.AlarmTempEnabled, a.TempAlarmActive, a.TempAlarmStart, s.AlarmTempLow);
  reading.alarm_humidity = MqttAlarmOf(s.AlarmHumiEnabled, a.HumiAlarmActive, a.HumiAlarmStart, s.AlarmHumiLow);
  reading.unix_seconds = static_cast<int64_t>(std::time(nullptr));
  mqtt_->Offer(reading, state_.cycle.LastReadTick);
}
