// The yardstick for the idle cost of a visible window: a bare Qt Widgets window whose one label
// changes five times a second, as the countdown of the main window does.
// Usage: tavrel_bare_window [X Y]
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label;
  label.setWindowTitle("bare Qt window");
  label.setMinimumSize(300, 80);
  label.setAlignment(Qt::AlignCenter);
  if (argc >= 3) label.move(QString(argv[1]).toInt(), QString(argv[2]).toInt());
  QTimer timer;
  int count = 0;
  QObject::connect(&timer, &QTimer::timeout, &label, [&] {
    label.setText(QString::number(++count) + "  " + QTime::currentTime().toString("HH:mm:ss.zzz"));
  });
  timer.start(200);
  label.show();
  return QApplication::exec();
}
