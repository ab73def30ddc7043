#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "web/connection_policy.h"
#include "web/http_server.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

/// The HTTP server's sockets on the event loop of the thread the object lives on: listens at
/// construction on the settings' HttpAddress (all IPv4 interfaces when it is empty), accepts,
/// reads, answers through HttpServer and closes. An address that does not parse fails like a
/// taken port. Its only ties to the rest of the program are the WebInputs it is made with and
/// LogChanged; no window is needed for it to serve.
class HttpListener : public QObject {
  Q_OBJECT
 public:
  struct Options {
    uint64_t idle_ms = ConnectionPolicy::kIdleMs;  ///< a connection without a GET is closed after this
    size_t max_open = ConnectionPolicy::kMaxOpen;
    int receive_pause_ms = 10;  ///< the pause that ends every receive event
  };

  /// `port` outside 1..65535 fails like a taken port. The state `inputs` refers to must outlive
  /// the listener.
  HttpListener(WebInputs inputs, int32_t port, QObject* parent = nullptr);
  HttpListener(WebInputs inputs, int32_t port, Options options, QObject* parent = nullptr);
  ~HttpListener() override;

  bool IsListening() const;
  uint16_t ServerPort() const;
  HttpServer& Server() { return server_; }
  /// The server log as it stands, oldest line first; LogChanged tells what follows.
  const std::deque<std::string>& LogLines() const { return server_.Log().Lines(); }
  /// Adds a time-stamped line of another part of the program to the server log. Called on the
  /// listener's thread.
  void AddLogLine(std::string_view text);
  size_t OpenConnections() const { return connections_.size(); }
  /// The deepest nesting of receive handlers seen so far (1: never nested).
  int DeepestReceiveNesting() const { return deepest_receive_; }

 signals:
  /// One line was added at the bottom of the server log and `dropped` lines left its top.
  void LogChanged(const std::string& added, size_t dropped);

 private:
  struct Connection;

  void Listen(int32_t port);
  void OnAccept();
  void OnReceive(uint64_t id);
  /// Reads, logs and answers one receive event's data.
  void HandleData(uint64_t id, Connection& c);
  void OnDisconnect(uint64_t id);
  void OnError(uint64_t id, int error);
  void OnCanSend(uint64_t id);
  void CloseExpired();
  /// The pause after a receive event is over: the longest-waiting connection's data is next.
  void EndPause();
  void HalfClose(Connection& c);
  /// Forgets the connection and closes its socket; its handlers never run for it again.
  void Release(uint64_t id);
  Connection* Find(uint64_t id);

  const Clock& clock_;
  Options options_;
  HttpServer server_;
  ConnectionPolicy policy_;
  QTcpServer* listener_ = nullptr;
  QTimer* idle_timer_ = nullptr;
  QTimer* pause_timer_ = nullptr;
  std::deque<uint64_t> waiting_;  ///< connections whose data arrived during the pause, oldest first
  uint64_t next_id_ = 1;
  int receive_depth_ = 0;
  int deepest_receive_ = 0;
  std::map<uint64_t, std::unique_ptr<Connection>> connections_;
};
