#pragma once

#include <QWidget>
#include <cstddef>
#include <deque>
#include <string>

class QCloseEvent;
class QPlainTextEdit;

/// The HTTP server's log window: a view of the server log that follows its changes. It serves
/// nothing itself; closing it only hides it.
class Thttpform : public QWidget {
  Q_OBJECT
 public:
  /// Shows `lines`, the log as it stands, oldest first.
  explicit Thttpform(const std::deque<std::string>& lines, QWidget* parent = nullptr);

  /// The "HTTP server" menu command.
  void ShowLog();
  /// `added` arrived at the bottom of the log and `dropped` lines left its top.
  void ShowLogChange(const std::string& added, size_t dropped);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPlainTextEdit* serverLog = nullptr;
};
