#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

/// Debian's mosquitto broker on a free 127.0.0.1 port with a configuration file of its own in
/// `dir`, killed with the object.
class Broker {
 public:
  /// `extra` is appended to the configuration (e.g. a password_file line).
  Broker(std::string dir, std::string extra = "allow_anonymous true\n");
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  /// Starts it (again, on the same port) and waits until it takes connections.
  void Start();
  /// Ends it with `sig` and waits for it.
  void Stop(int sig);
  int port() const { return port_; }
  /// Added to every mosquitto_sub command line (e.g. "--cafile ca.crt").
  std::string client_options;
  pid_t pid() const { return pid_; }

  /// The message the broker retains for `topic`, empty when none came within `wait`.
  std::string Retained(const std::string& topic, std::chrono::seconds wait = std::chrono::seconds(3)) const;
  /// Every retained message below `filter`, as "topic payload" lines.
  std::string RetainedLines(const std::string& filter) const;

 private:
  std::string dir_;
  int port_;
  pid_t pid_ = -1;
};

/// A password file for the broker, made with mosquitto_passwd.
void MakeBrokerPasswordFile(const std::string& path, const std::string& user, const std::string& password);
