#include <mosquitto.h>
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "mqtt/mqtt_transport.h"

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLongestRetrySeconds = 30;

std::once_flag library_once;

std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

// libmosquitto's own network thread calls back into us; a cancellation (the forced stop of a
// thread stuck in a connect) must never strike while we hold a lock there.
class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
  ~NoCancel() { pthread_setcancelstate(old_, nullptr); }

 private:
  int old_ = 0;
};

class MosquittoTransport : public MqttTransport {
 public:
  ~MosquittoTransport() override { Stop(); }

  bool Start(const MqttEndpoint& endpoint, MqttTransportEvents& events, std::string* error) override {
    std::call_once(library_once, [] { mosquitto_lib_init(); });
    events_ = &events;
    mosq_ = mosquitto_new(endpoint.client_id.c_str(), true, this);
    if (!mosq_) {
      *error = std::string("cannot create the client: ") + std::strerror(errno);
      return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_log_callback_set(mosq_, OnLog);
    mosquitto_reconnect_delay_set(mosq_, kFirstRetrySeconds, kLongestRetrySeconds, true);
    const std::string offline = "offline";
    int rc = mosquitto_will_set(mosq_, endpoint.will_topic.c_str(), static_cast<int>(offline.size()), offline.data(), 1,
                                true);
    if (rc == MOSQ_ERR_SUCCESS && !endpoint.username.empty())
      rc = mosquitto_username_pw_set(mosq_, endpoint.username.c_str(),
                                     endpoint.has_password ? endpoint.password.c_str() : nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !endpoint.ca_file.empty())
      rc = mosquitto_tls_set(mosq_, endpoint.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = "the connection settings were not accepted: " + ErrorText(rc);
      mosquitto_destroy(mosq_);
      mosq_ = nullptr;
      return false;
    }
    // The first attempt happens here, on the caller's thread; the network thread retries.
    rc = mosquitto_connect_async(mosq_, endpoint.host.c_str(), endpoint.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) events.Failed(MqttFailure::Unreachable, ErrorText(rc));
    rc = mosquitto_loop_start(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = "cannot start the network thread: " + ErrorText(rc);
      mosquitto_destroy(mosq_);
      mosq_ = nullptr;
      return false;
    }
    return true;
  }

  bool Publish(const std::string& topic, const std::string& payload) override {
    if (!mosq_) return false;
    int mid = 0;
    const int rc =
        mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The acknowledgement may have come before the mid was known here.
    if (!acked_early_.erase(mid)) unacked_.insert(mid);
    return true;
  }

  bool Flush(std::chrono::milliseconds timeout) override {
    std::unique_lock<std::mutex> lock(mutex_);
    return acked_.wait_for(lock, timeout, [this] { return unacked_.empty(); });
  }

  void Stop() override {
    if (!mosq_) return;
    bool connected;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connected = connected_;
      stopping_ = true;
    }
    mosquitto_disconnect(mosq_);
    // A thread that is not connected may sit in a connect to a silent host for minutes.
    mosquitto_loop_stop(mosq_, !connected);
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
  }

 private:
  static MosquittoTransport& Self(void* obj) { return *static_cast<MosquittoTransport*>(obj); }

  static void OnConnect(mosquitto*, void* obj, int rc) {
    NoCancel no_cancel;
    MosquittoTransport& self = Self(obj);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (self.stopping_) return;
      self.connected_ = rc == 0;
      self.refused_ = rc != 0;
    }
    if (rc == 0)
      self.events_->Connected();
    else
      self.events_->Failed(MqttFailure::Refused, mosquitto_connack_string(rc));
  }

  static void OnDisconnect(mosquitto*, void* obj, int rc) {
    NoCancel no_cancel;
    const std::string reason = ErrorText(rc);
    MosquittoTransport& self = Self(obj);
    bool was_connected, after_refusal;
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (self.stopping_ || rc == MOSQ_ERR_SUCCESS) return;
      was_connected = self.connected_;
      after_refusal = self.refused_;
      self.connected_ = false;
      self.refused_ = false;
      // Messages not yet acknowledged are gone with the session; nobody waits for them.
      self.unacked_.clear();
      self.acked_early_.clear();
    }
    self.acked_.notify_all();
    // The broker closes the connection after refusing it; that refusal was the news.
    if (after_refusal) return;
    self.events_->Failed(was_connected ? MqttFailure::Lost : MqttFailure::Unreachable, reason);
  }

  // A failed TLS handshake (an unknown CA, a wrong host name) reaches no other callback; the
  // library's error log line is the only word of it, and its network thread ends after it.
  static void OnLog(mosquitto*, void* obj, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    NoCancel no_cancel;
    MosquittoTransport& self = Self(obj);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (self.stopping_) return;
    }
    self.events_->Failed(MqttFailure::Tls, text);
  }

  static void OnPublish(mosquitto*, void* obj, int mid) {
    NoCancel no_cancel;
    MosquittoTransport& self = Self(obj);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (!self.unacked_.erase(mid)) self.acked_early_.insert(mid);
    }
    self.acked_.notify_all();
  }

  mosquitto* mosq_ = nullptr;
  MqttTransportEvents* events_ = nullptr;
  std::mutex mutex_;
  std::condition_variable acked_;
  std::set<int> unacked_;
  std::set<int> acked_early_;
  bool connected_ = false;
  bool refused_ = false;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<MqttTransport> MakeMqttTransport() {
  return std::make_unique<MosquittoTransport>();
}
