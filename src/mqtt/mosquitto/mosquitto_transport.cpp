#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "mqtt/mqtt_retry.h"
#include "mqtt/mqtt_transport.h"
#include "platform/platform.h"

namespace {

constexpr int kKeepAliveSeconds = 30;
// A call of the library's loop returns at least this often, for its keep-alive.
constexpr int kLoopMs = 1000;

std::once_flag library_once;

std::string ErrorText(int rc, int error_number) {
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      return std::strerror(error_number);
    case MOSQ_ERR_KEEPALIVE:
      return "no answer from the broker within " + std::to_string(kKeepAliveSeconds) + " s";
    case MOSQ_ERR_EAI:
      return "the broker's name cannot be looked up";
    default:
      return mosquitto_strerror(rc);
  }
}

// The network work runs on a thread of our own rather than the library's: it can be told to end
// without a forced cancellation, and it decides itself when to try again. Only one call can make
// it wait long, a name lookup; whoever stops the transport waits for that, so the program stops
// it off its user-interface thread.
class MosquittoTransport : public MqttTransport {
 public:
  ~MosquittoTransport() override { Stop(); }

  bool Start(const MqttEndpoint& endpoint, MqttTransportEvents& events, std::string* error) override {
    std::call_once(library_once, [] { mosquitto_lib_init(); });
    events_ = &events;
    host_ = endpoint.host;
    port_ = endpoint.port;
    errno = 0;
    mosq_ = mosquitto_new(endpoint.client_id.c_str(), true, this);
    if (!mosq_) {
      *error = errno == EINVAL ? "the client id is not accepted"
                               : std::string("cannot create the client: ") + std::strerror(errno);
      return false;
    }
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_log_callback_set(mosq_, OnLog);
    const std::string offline = "offline";
    int rc = mosquitto_will_set(mosq_, endpoint.will_topic.c_str(), static_cast<int>(offline.size()), offline.data(), 1,
                                true);
    if (rc == MOSQ_ERR_SUCCESS && !endpoint.username.empty())
      rc = mosquitto_username_pw_set(mosq_, endpoint.username.c_str(),
                                     endpoint.has_password ? endpoint.password.c_str() : nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !endpoint.ca_file.empty())
      rc = mosquitto_tls_set(mosq_, endpoint.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = "the connection settings were not accepted: " + ErrorText(rc, errno);
      mosquitto_destroy(mosq_);
      mosq_ = nullptr;
      return false;
    }
    thread_ = std::thread([this] { Run(); });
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
    const bool done = wake_.wait_for(lock, timeout, [this] { return unacked_.empty(); });
    // Messages a lost connection took with it were not acknowledged.
    const bool all = done && !dropped_;
    dropped_ = false;
    return all;
  }

  void Stop() override {
    if (!mosq_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Sends DISCONNECT when connected (the broker then keeps its last will to itself) and wakes the
    // thread's wait on the socket.
    mosquitto_disconnect(mosq_);
    if (thread_.joinable()) thread_.join();
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
  }

 private:
  static MosquittoTransport& Self(void* obj) { return *static_cast<MosquittoTransport*>(obj); }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  void Run() {
    platform::NameThisThread("tavrel-mqtt-net");
    bool first = true;
    while (!Stopping()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        log_error_.clear();
        disconnect_errno_ = 0;
      }
      errno = 0;
      int rc = first ? mosquitto_connect_async(mosq_, host_.c_str(), port_, kKeepAliveSeconds)
                     : mosquitto_reconnect_async(mosq_);
      int error_number = errno;
      first = false;
      // Why an attempt the broker did not answer was given up; empty while none was.
      std::string given_up;
      bool no_answer = false;
      if (rc == MOSQ_ERR_SUCCESS) {
        const auto started = std::chrono::steady_clock::now();
        const auto connack_wait = retry_.ConnackWait();
        // Once told to stop, a few more rounds let the DISCONNECT go out.
        int rounds_after_stop = 0;
        while (rc == MOSQ_ERR_SUCCESS) {
          rc = mosquitto_loop(mosq_, kLoopMs, 1);
          bool answered;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ && (!connected_ || ++rounds_after_stop >= 3)) break;
            answered = connected_ || refused_;
          }
          if (rc != MOSQ_ERR_SUCCESS || answered) continue;
          given_up = Unanswered(started, connack_wait, error_number, &no_answer);
          if (!given_up.empty()) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_number = disconnect_errno_ ? disconnect_errno_ : errno;
      }
      if (Stopping()) break;

      bool was_connected, refused;
      std::string log_error;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        was_connected = connected_;
        refused = refused_;
        log_error = log_error_;
        connected_ = false;
        refused_ = false;
        // Messages not yet acknowledged are gone with the session.
        if (!unacked_.empty()) dropped_ = true;
        unacked_.clear();
        acked_early_.clear();
      }
      wake_.notify_all();
      const bool tls = given_up.empty() && (rc == MOSQ_ERR_TLS || error_number == EPROTO);
      const MqttFailure seen = was_connected ? MqttFailure::Lost
                               : tls         ? MqttFailure::Tls
                               : refused     ? MqttFailure::Refused
                                             : MqttFailure::Unreachable;
      const MqttRetry::Next next = retry_.Ended(seen, std::chrono::steady_clock::now(), no_answer);
      // The broker closes the connection after refusing it; that refusal was the news.
      if (!refused) {
        std::string reason = given_up;
        if (reason.empty()) reason = tls && !log_error.empty() ? log_error : ErrorText(rc, error_number);
        events_->Failed(next.failure, reason);
      }
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, next.pause, [this] { return stopping_; });
    }
  }

  // Until the broker answers the connect: why the attempt is given up, or empty while it may still
  // be answered. The library takes a failed connect under TLS for a handshake still under way, and
  // a broker that took the connection may never answer (one that is going down): either would
  // hold the attempt until the keep-alive runs out.
  std::string Unanswered(std::chrono::steady_clock::time_point started, std::chrono::seconds wait, int connect_errno,
                         bool* no_answer) {
    const int socket = mosquitto_socket(mosq_);
    int error = 0;
    if (socket >= 0 && platform::SocketConnectionEnded(socket, &error)) {
      // The library's handshake has mostly taken the connect's error off the socket already; the
      // errno its connect call left still tells it.
      if (!error && (connect_errno == ECONNREFUSED || connect_errno == ECONNRESET || connect_errno == EHOSTUNREACH ||
                     connect_errno == ENETUNREACH || connect_errno == ETIMEDOUT))
        error = connect_errno;
      return error ? std::strerror(error) : "the connection ended before the broker answered";
    }
    if (std::chrono::steady_clock::now() - started < wait) return "";
    *no_answer = true;
    return "no answer from the broker within " + std::to_string(wait.count()) + " s";
  }

  static void OnConnect(mosquitto*, void* obj, int rc) {
    MosquittoTransport& self = Self(obj);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (self.stopping_) return;
      self.connected_ = rc == 0;
      self.refused_ = rc != 0;
    }
    if (rc == 0) {
      self.retry_.Connected(std::chrono::steady_clock::now());
      self.events_->Connected();
    } else {
      self.events_->Failed(MqttFailure::Refused, mosquitto_connack_string(rc));
    }
  }

  static void OnDisconnect(mosquitto*, void* obj, int) {
    const int error_number = errno;
    MosquittoTransport& self = Self(obj);
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.disconnect_errno_ = error_number;
  }

  // A failed TLS handshake names its cause only in the library's error log.
  static void OnLog(mosquitto*, void* obj, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    MosquittoTransport& self = Self(obj);
    std::lock_guard<std::mutex> lock(self.mutex_);
    if (self.log_error_.empty()) self.log_error_ = text;
  }

  static void OnPublish(mosquitto*, void* obj, int mid) {
    MosquittoTransport& self = Self(obj);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      if (!self.unacked_.erase(mid)) self.acked_early_.insert(mid);
    }
    self.wake_.notify_all();
  }

  mosquitto* mosq_ = nullptr;
  MqttTransportEvents* events_ = nullptr;
  std::string host_;
  int port_ = 0;
  std::thread thread_;
  MqttRetry retry_;  ///< only the network thread touches it

  std::mutex mutex_;
  std::condition_variable wake_;  ///< acknowledgements, a lost session, the stop
  std::set<int> unacked_;
  std::set<int> acked_early_;
  bool dropped_ = false;
  bool connected_ = false;
  bool refused_ = false;
  bool stopping_ = false;
  int disconnect_errno_ = 0;
  std::string log_error_;
};

}  // namespace

std::unique_ptr<MqttTransport> MakeMqttTransport() {
  return std::make_unique<MosquittoTransport>();
}
