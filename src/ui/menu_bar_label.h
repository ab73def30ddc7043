#pragma once

#include <QLabel>

class QMenuBar;

/// A label inside a menu bar whose text changes several times a second. It paints the bar's
/// background under itself, so a new text repaints the label alone rather than the bar beneath
/// it; what it paints is what a plain label there paints.
class MenuBarLabel : public QLabel {
 public:
  MenuBarLabel(const QString& text, QWidget* parent, QMenuBar* bar);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMenuBar* bar_;
};
