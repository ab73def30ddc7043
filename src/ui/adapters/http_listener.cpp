#include "ui/adapters/http_listener.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "common/diagnostics.h"
#include "platform/platform.h"
#include "ui/adapters/text.h"
#include "web/request.h"

struct HttpListener::Connection {
  uint64_t id = 0;
  QPointer<QTcpSocket> socket;
  std::string local_address;  ///< this end, as the system reports it
  uint16_t client_port = 0;
  std::string peer_address;
  bool answered = false;     ///< its response was handed over
  bool half_closed = false;  ///< the response drained and our side sent its FIN
};

namespace {

std::string Dotted(const QHostAddress& address) {
  if (address.isNull()) return std::string();
  // On a server listening on "::" IPv4 clients arrive as ::ffff:a.b.c.d; the log shows a.b.c.d.
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol) return FromQt(QHostAddress(v4).toString());
  return FromQt(address.toString());
}

// HttpAddress: empty means every IPv4 address; "::" both IPv6 and IPv4, as users of a dual-stack
// system expect of it.
bool ListenAddress(const std::string& text, QHostAddress* address) {
  const QString trimmed = ToQt(text).trimmed();
  if (trimmed.isEmpty()) {
    *address = QHostAddress(QHostAddress::AnyIPv4);
    return true;
  }
  if (trimmed == QLatin1String("::")) {
    *address = QHostAddress(QHostAddress::Any);
    return true;
  }
  return address->setAddress(trimmed);
}

}  // namespace

HttpListener::HttpListener(WebInputs inputs, int32_t port, QObject* parent)
    : HttpListener(std::move(inputs), port, Options{}, parent) {}

HttpListener::HttpListener(WebInputs inputs, int32_t port, Options options, QObject* parent)
    : QObject(parent),
      clock_(inputs.clock),
      options_(options),
      server_(std::move(inputs)),
      policy_(clock_, options.idle_ms, options.max_open) {
  server_.Log().SetListener([this](const std::string& added, size_t dropped) { emit LogChanged(added, dropped); });

  idle_timer_ = new QTimer(this);
  idle_timer_->setInterval(static_cast<int>(std::min<uint64_t>(options_.idle_ms, 1000)));
  connect(idle_timer_, &QTimer::timeout, this, &HttpListener::CloseExpired);
  pause_timer_ = new QTimer(this);
  pause_timer_->setSingleShot(true);
  pause_timer_->setTimerType(Qt::PreciseTimer);
  connect(pause_timer_, &QTimer::timeout, this, &HttpListener::EndPause);

  Listen(port);
}

HttpListener::~HttpListener() {
  server_.Log().SetListener(nullptr);
  for (auto& [id, c] : connections_) {
    if (c->socket) {
      c->socket->disconnect(this);
      c->socket->abort();
      delete c->socket;
    }
  }
}

bool HttpListener::IsListening() const {
  return listener_->isListening();
}

uint16_t HttpListener::ServerPort() const {
  return listener_->serverPort();
}

void HttpListener::AddLogLine(std::string_view text) {
  server_.Log().AddTimed(text);
}

void HttpListener::Listen(int32_t port) {
  listener_ = new QTcpServer(this);
  connect(listener_, &QTcpServer::newConnection, this, &HttpListener::OnAccept);
  // On Linux Qt asks for SO_REUSEADDR, which there only allows binding over connections in
  // TIME_WAIT, never a port another socket holds; a taken port still fails here.
  QHostAddress address;
  const bool address_ok = ListenAddress(server_.Inputs().settings.HttpAddress, &address);
  const bool ok = address_ok && port >= 1 && port <= 65535 && listener_->listen(address, static_cast<quint16>(port));
  server_.Log().AddListen(ok, listener_->serverPort());
  if (!ok) {
    std::string why = port >= 1 && port <= 65535 ? FromQt(listener_->errorString()) : "no such port";
    // A host name is not looked up here: the server would bind to whatever it resolves to today.
    if (!address_ok)
      why = "HttpAddress " + server_.Inputs().settings.HttpAddress +
            " is not an IP address (for this machine alone write 127.0.0.1 or ::1)";
    WriteDiagnosticLine("Server listen Error: port " + std::to_string(port) + ": " + why +
                        "; the web server stays off until the program starts again");
  }
}

HttpListener::Connection* HttpListener::Find(uint64_t id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void HttpListener::OnAccept() {
  while (QTcpSocket* socket = listener_->nextPendingConnection()) {
    auto c = std::make_unique<Connection>();
    c->id = next_id_++;
    c->socket = socket;
    c->local_address = Dotted(socket->localAddress());
    c->client_port = socket->peerPort();
    c->peer_address = Dotted(socket->peerAddress());
    const uint64_t id = c->id;
    // Each event reads at most this much; the rest waits in the system until the next one.
    socket->setReadBufferSize(static_cast<qint64>(kMaxRequestBytes));
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { OnReceive(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { OnDisconnect(id); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, id](QAbstractSocket::SocketError error) { OnError(id, error); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] { OnCanSend(id); });
    server_.Log().AddEvent(kWordAccept, c->local_address, c->client_port);
    connections_[id] = std::move(c);

    if (auto evicted = policy_.Admit(id)) {
      if (Connection* old = Find(evicted->id)) {
        if (!evicted->answered) server_.Log().AddEvent(kWordDisconnect, old->local_address, old->client_port);
        Release(evicted->id);
      }
    }
    if (!idle_timer_->isActive()) idle_timer_->start();
  }
}

void HttpListener::OnReceive(uint64_t id) {
  Connection* c = Find(id);
  if (!c || !c->socket) return;
  if (c->answered) {
    // Answered connections take nothing more; reading keeps the system from resetting the
    // connection while the client still reads the response.
    c->socket->readAll();
    return;
  }
  // Every receive event costs a pause before the next one is handled. The pause leaves the thread
  // free: under a flood of clients the measurement timer still runs on time, the clients wait
  // their turn.
  if (pause_timer_->isActive()) {
    if (std::find(waiting_.begin(), waiting_.end(), id) == waiting_.end()) waiting_.push_back(id);
    return;
  }
  deepest_receive_ = std::max(deepest_receive_, ++receive_depth_);
  HandleData(id, *c);
  --receive_depth_;
  if (options_.receive_pause_ms > 0) pause_timer_->start(options_.receive_pause_ms);
}

void HttpListener::EndPause() {
  while (!waiting_.empty()) {
    const uint64_t id = waiting_.front();
    waiting_.pop_front();
    Connection* c = Find(id);
    if (c && c->socket && !c->answered && c->socket->bytesAvailable() > 0) {
      OnReceive(id);
      return;
    }
  }
}

void HttpListener::HandleData(uint64_t id, Connection& c) {
  const QByteArray data = c.socket->read(static_cast<qint64>(kMaxRequestBytes));
  std::optional<std::string> response =
      server_.Receive(std::string_view(data.constData(), static_cast<size_t>(data.size())), c.peer_address);
  if (response) {
    c.answered = true;
    policy_.Answered(id);
    const std::string peer = c.peer_address;
    QPointer<QTcpSocket> socket = c.socket;
    socket->write(response->data(), static_cast<qint64>(response->size()));
    // Hand it to the system now: Qt drops what it still holds when the client's end-of-stream
    // arrives first, as it does from clients that half-close after their request.
    socket->flush();
    server_.Log().AddEvent(kWordDataSent, peer, 0);
    // A failed write releases the connection inside flush().
    Connection* still = Find(id);
    if (still && still->socket && !still->half_closed && still->socket->bytesToWrite() == 0) HalfClose(*still);
  } else if (c.socket->bytesAvailable() > 0) {
    // More than one read's worth arrived: it is its own receive event.
    QTimer::singleShot(0, this, [this, id] {
      Connection* again = Find(id);
      if (again && again->socket && again->socket->bytesAvailable() > 0) OnReceive(id);
    });
  }
}

void HttpListener::OnCanSend(uint64_t id) {
  Connection* c = Find(id);
  if (!c || !c->socket || !c->answered) return;
  policy_.Progress(id);
  if (!c->half_closed && c->socket->bytesToWrite() == 0) HalfClose(*c);
}

void HttpListener::HalfClose(Connection& c) {
  // Everything is with the system now: send our FIN after it and wait for the client's, so
  // that no reset can overtake the response.
  c.half_closed = true;
  if (!c.socket || c.socket->socketDescriptor() < 0) return;
  platform::ShutdownSending(static_cast<intptr_t>(c.socket->socketDescriptor()));
}

void HttpListener::OnDisconnect(uint64_t id) {
  Connection* c = Find(id);
  if (!c) return;
  if (!c->answered) server_.Log().AddEvent(kWordDisconnect, c->local_address, c->client_port);
  Release(id);
}

void HttpListener::OnError(uint64_t id, int error) {
  // The remote close arrives as an error too; the disconnected signal that follows logs it.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  Connection* c = Find(id);
  if (!c) return;
  if (!c->answered) server_.Log().AddEvent(kWordError, c->local_address, c->client_port);
  Release(id);
}

void HttpListener::CloseExpired() {
  for (const ConnectionPolicy::Closing& e : policy_.Expired()) {
    Connection* c = Find(e.id);
    if (!c) continue;
    if (!e.answered) server_.Log().AddEvent(kWordDisconnect, c->local_address, c->client_port);
    Release(e.id);
  }
  if (connections_.empty()) idle_timer_->stop();
}

void HttpListener::Release(uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  std::unique_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  policy_.Forget(id);
  if (c->socket) {
    c->socket->disconnect(this);
    c->socket->abort();
    // Possibly inside one of its own signals: never delete it here.
    c->socket->deleteLater();
  }
}
