#include "mqtt/mqtt_retry.h"

#include <algorithm>

void MqttRetry::Connected(Clock::time_point now) {
  connected_at_ = now;
  ever_connected_ = true;
  connack_wait_ = kMqttFirstConnackWait;
}

MqttRetry::Next MqttRetry::Ended(MqttFailure seen, Clock::time_point now, bool no_answer) {
  Next next{seen, pause_};
  switch (seen) {
    case MqttFailure::Lost:
    case MqttFailure::IdInUse: {
      const Clock::duration lasted = now - connected_at_;
      if (lasted < kMqttShortSession)
        ++short_run_;
      else if (short_run_ < kMqttIdInUseRun || lasted >= kMqttSteadySession)
        short_run_ = 0;
      if (short_run_ >= kMqttIdInUseRun) next.failure = MqttFailure::IdInUse;
      // Only a connection that held brings the quick retry back: after one dropped at once,
      // retrying at once would just take the connection from the other client again.
      if (short_run_ == 0) pause_ = kMqttFirstPause;
      break;
    }
    case MqttFailure::Tls:
      short_run_ = 0;
      if (!ever_connected_) return {MqttFailure::Tls, kMqttTlsRetryPause};
      // These settings worked: a broker that goes away mid-handshake (killed, restarting).
      next.failure = MqttFailure::Unreachable;
      break;
    case MqttFailure::Unreachable:
    case MqttFailure::Refused:
      short_run_ = 0;
      if (no_answer) connack_wait_ = std::min(connack_wait_ * 2, kMqttLongestConnackWait);
      break;
  }
  next.pause = pause_;
  pause_ = std::min(pause_ * 2, kMqttLongestPause);
  return next;
}
