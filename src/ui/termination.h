#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the user-interface thread, so the program
/// can end cleanly from its event loop.
class TerminationWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TerminationWatcher(QObject* parent = nullptr);
  ~TerminationWatcher() override;

 signals:
  void terminationRequested();

 private:
  void OnReadable();
  QSocketNotifier* notifier_ = nullptr;
};
