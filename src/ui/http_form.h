#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "web/connection_policy.h"
#include "web/http_server.h"

class QCloseEvent;
class QPlainTextEdit;
class QTcpServer;
class QTcpSocket;
class QTimer;

/// The HTTP server and its log window. Listens at construction on the settings' HttpAddress (all
/// IPv4 interfaces when it is empty) and serves whether the window is shown or not; closing the
/// window only hides it. An address that does not parse fails like a taken port.
class Thttpform : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    uint64_t idle_ms = ConnectionPolicy::kIdleMs;  ///< a connection without a GET is closed after this
    size_t max_open = ConnectionPolicy::kMaxOpen;
    int receive_pause_ms = 10;  ///< the pause that ends every receive event
  };

  /// `port` outside 1..65535 fails like a taken port. The state `inputs` refers to must outlive
  /// the window.
  Thttpform(WebInputs inputs, int32_t port, QWidget* parent = nullptr);
  Thttpform(WebInputs inputs, int32_t port, Options options, QWidget* parent = nullptr);
  ~Thttpform() override;

  /// The "HTTP server" menu command.
  void ShowLog();

  bool IsListening() const;
  uint16_t ServerPort() const;
  HttpServer& Server() { return server_; }
  size_t OpenConnections() const { return connections_.size(); }
  /// The deepest nesting of receive handlers seen so far (1: never nested).
  int DeepestReceiveNesting() const { return deepest_receive_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Connection;

  void FormCreate(int32_t port);
  void tcpServerAccept();
  void tcpServerReceive(uint64_t id);
  /// Reads, logs and answers one receive event's data.
  void HandleData(uint64_t id, Connection& c);
  void tcpServerDisconnect(uint64_t id);
  void tcpServerError(uint64_t id, int error);
  void tcpServerCanSend(uint64_t id);
  void Memo1Change(const std::string& added, size_t dropped);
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
  QPlainTextEdit* Memo1 = nullptr;
  QTcpServer* tcpServer = nullptr;
  QTimer* idle_timer_ = nullptr;
  QTimer* pause_timer_ = nullptr;
  std::deque<uint64_t> waiting_;  ///< connections whose data arrived during the pause, oldest first
  uint64_t next_id_ = 1;
  int receive_depth_ = 0;
  int deepest_receive_ = 0;
  std::map<uint64_t, std::unique_ptr<Connection>> connections_;
};
