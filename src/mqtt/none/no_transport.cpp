#include "mqtt/mqtt_transport.h"

// Built where libmosquitto is missing: MQTT stays off and says so.
std::unique_ptr<MqttTransport> MakeMqttTransport() {
  return nullptr;
}
