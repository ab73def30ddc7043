#include "ui/http_form.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/adapters/text.h"

Thttpform::Thttpform(const std::deque<std::string>& lines, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("httpform");
  setWindowTitle("HTTP server log");
  setGeometry(493, 332, 413, 386);
  // A hidden log window must never be what ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  serverLog = new QPlainTextEdit(this);
  serverLog->setObjectName("Memo1");
  serverLog->setReadOnly(true);
  // Every added and trimmed line would stay in the undo history: memory without end on a server
  // that runs for months.
  serverLog->setUndoRedoEnabled(false);
  serverLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  serverLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  serverLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 17, 413 - 20 - 372, 386 - 17 - 349);
  layout->addWidget(serverLog);

  QString text;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (it != lines.begin()) text += QLatin1Char('\n');
    text += ToQt(*it);
  }
  serverLog->setPlainText(text);
}

void Thttpform::ShowLog() {
  show();
  raise();
  activateWindow();
}

void Thttpform::closeEvent(QCloseEvent* event) {
  // The user's close only hides the log and the server goes on; a close the program asks for at
  // its end goes through.
  if (event->spontaneous()) {
    event->ignore();
    hide();
    return;
  }
  QWidget::closeEvent(event);
}

void Thttpform::ShowLogChange(const std::string& added, size_t dropped) {
  QScrollBar* bar = serverLog->verticalScrollBar();
  const bool at_bottom = bar->value() == bar->maximum();
  QTextCursor cursor(serverLog->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(ToQt(added));
  for (size_t i = 0; i < dropped; ++i) {
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  if (at_bottom) bar->setValue(bar->maximum());
}
