#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mqtt/mqtt_messages.h"

/// The topics of the discovery configs published last, read from `path`. Nothing (nullopt) when the
/// file is missing, unreadable, too large or not such a file (a line that is no discovery config
/// topic of this program): then nothing counts as published before.
std::optional<std::vector<std::string>> ReadMqttDiscoveryState(const std::string& path);

/// Replaces the file at `path` as a whole with `topics`, trying again for a moment when the replace
/// fails. False when it could not be written. Waits: call it off the user-interface thread.
bool WriteMqttDiscoveryState(const std::string& path, const std::vector<std::string>& topics);

/// The config topics to clear: those published before that `current` does not carry again.
std::vector<std::string> MqttGhostTopics(const std::vector<std::string>& before,
                                         const std::vector<MqttMessage>& current);
