// The countdown's label in the menu bar: what it paints is what a plain label there paints, and a
// new text repaints the label alone, never the menu bar beneath it.
#include "ui/menu_bar_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenuBar>
#include <QPaintEvent>
#include <QTest>

namespace {

// A menu bar as the main window has it: menus on the left, a label in the right-hand corner.
struct Bar {
  QMenuBar bar;
  QLabel* label;

  explicit Bar(bool ours) {
    bar.addMenu("&File");
    bar.addMenu("Chart &update");
    auto* corner = new QWidget(&bar);
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 4, 0);
    label = ours ? new MenuBarLabel(QString(), corner, &bar) : new QLabel(corner);
    label->setFixedSize(70, label->sizeHint().height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    bar.setCornerWidget(corner, Qt::TopRightCorner);
    bar.resize(400, bar.sizeHint().height());
    bar.show();
  }
};

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(MenuBarLabel, PaintsWhatAPlainLabelPaints) {
  Bar ours(true);
  Bar plain(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours.bar));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.bar));
  // Countdowns of every shape and the version caption it starts with, enabled and disabled.
  const char* const texts[] = {" 27.40s", "-12,35s", "-8888.88s", "1.0.0.0", ""};
  for (bool enabled : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + (enabled ? " enabled" : " disabled"));
      for (Bar* b : {&ours, &plain}) {
        b->label->setEnabled(enabled);
        b->label->setText(QString::fromUtf8(text));
      }
      const QImage a = ours.bar.grab().toImage();
      const QImage b = plain.bar.grab().toImage();
      ASSERT_EQ(a.size(), b.size());
      EXPECT_TRUE(a == b) << "the label's pixels differ from a plain label's";
    }
  }
  // The texts were drawn at all: a countdown changes the pixels.
  ours.label->setText(" 27.40s");
  const QImage before = ours.bar.grab().toImage();
  ours.label->setText(" 21.40s");
  EXPECT_FALSE(before == ours.bar.grab().toImage());
}

TEST(MenuBarLabel, NewTextRepaintsTheLabelAlone) {
  Bar ours(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours.bar));
  ours.label->setEnabled(false);
  ours.label->setText(" 10.00s");
  QCoreApplication::processEvents();
  PaintCounter bar_paints, label_paints;
  ours.bar.installEventFilter(&bar_paints);
  ours.label->installEventFilter(&label_paints);
  for (int i = 0; i < 5; ++i) {
    ours.label->setText(QString::asprintf("%6.2fs", 9.8 - 0.2 * i));
    ours.label->repaint();
  }
  EXPECT_EQ(label_paints.paints, 5);
  EXPECT_EQ(bar_paints.paints, 0) << "the menu bar was painted again under the label";
}

}  // namespace
