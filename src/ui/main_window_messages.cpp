// What the main window says about what the program could not do as asked.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include "common/diagnostics.h"
#include "ui/adapters/text.h"
#include "ui/main_window.h"

void MainWindow::ShowStatusMessage(const std::string& text, const std::string& brief) {
  WriteDiagnosticLine(text);
  // The status bar's own text, which stays until the pointer reads the chart; the whole of it as
  // the text's hint.
  status_bar_->clearMessage();
  status_text_->setText(
      QFontMetrics(status_text_->font()).elidedText(ToQt(brief), Qt::ElideRight, status_text_->width()));
  status_text_->setToolTip(ToQt(text));
}

void MainWindow::ExitWithMessage(const std::string& text, int code) {
  WriteDiagnosticLine(text);
  // Nothing is saved at the end, whatever ends the program while the box waits.
  shut_down_ = true;
  closing_without_question_ = true;
  exit_status_ = code;
  if (isVisible()) {
    QMessageBox box(QMessageBox::NoIcon, QString(), ToQt(text), QMessageBox::Ok, this);
    box.setObjectName("ExitBox");
    box.exec();
  }
  QCoreApplication::exit(code);
}
