#pragma once

#include <QHostAddress>
#include <QTcpServer>

/// A TCP port on 127.0.0.1 that nobody listens on right now, as Qt's server finds one.
inline int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}
