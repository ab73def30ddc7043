// The yardsticks for the idle cost of a visible window: bare Qt Widgets windows with a timer that
// fires five times a second, as the main window's does.
// Usage: tavrel_bare_window [X Y [MODE]]
//   label (default): one label's text changes on every tick, as the countdown does;
//   rect: a small rectangle changes colour on every tick, with no text to lay out;
//   idle: the timer fires and nothing is drawn: what waking alone costs.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

class Rectangle : public QWidget {
 public:
  explicit Rectangle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void Step() {
    ++count_;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), count_ % 2 ? Qt::darkGray : Qt::lightGray);
  }

 private:
  int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = argc >= 4 ? QString(argv[3]) : QStringLiteral("label");
  QLabel label;
  label.setWindowTitle("bare Qt window");
  label.setMinimumSize(300, 80);
  label.setAlignment(Qt::AlignCenter);
  if (argc >= 3) label.move(QString(argv[1]).toInt(), QString(argv[2]).toInt());
  auto* rectangle = new Rectangle(&label);
  rectangle->setGeometry(10, 10, 60, 16);
  rectangle->setVisible(mode == QLatin1String("rect"));
  QTimer timer;
  int count = 0;
  QObject::connect(&timer, &QTimer::timeout, &label, [&] {
    if (mode == QLatin1String("rect"))
      rectangle->Step();
    else if (mode == QLatin1String("label"))
      label.setText(QString::number(++count) + "  " + QTime::currentTime().toString("HH:mm:ss.zzz"));
  });
  timer.start(200);
  label.show();
  return QApplication::exec();
}
