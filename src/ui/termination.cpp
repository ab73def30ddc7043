#include "ui/termination.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signal_fds[2] = {-1, -1};

void OnSignal(int) {
  char one = 1;
  // Only async-signal-safe work here: wake the event loop.
  [[maybe_unused]] auto n = ::write(g_signal_fds[0], &one, 1);
}
}  // namespace
#endif

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent) {
#ifndef _WIN32
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0) return;
  notifier_ = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::OnReadable);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    sigaction(sig, &sa, nullptr);
#endif
}

TerminationWatcher::~TerminationWatcher() {
#ifndef _WIN32
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    sigaction(sig, &sa, nullptr);
#endif
}

void TerminationWatcher::OnReadable() {
#ifndef _WIN32
  char buf[16];
  [[maybe_unused]] auto n = ::read(g_signal_fds[1], buf, sizeof buf);
#endif
  emit terminationRequested();
}
