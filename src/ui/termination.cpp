#include "ui/termination.h"

#include <QSocketNotifier>

#include "platform/platform.h"

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent) {
  const int descriptor = platform::WatchTerminationRequests();
  if (descriptor < 0) return;
  notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::OnReadable);
}

TerminationWatcher::~TerminationWatcher() {
  platform::StopWatchingTerminationRequests();
}

void TerminationWatcher::OnReadable() {
  platform::TakeTerminationRequests(static_cast<int>(notifier_->socket()));
  emit terminationRequested();
}
