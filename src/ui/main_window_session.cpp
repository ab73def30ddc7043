// What the main window does when the desktop session ends.
#include <QByteArray>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "ui/main_window.h"

bool MainWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
#ifdef Q_OS_WIN
  // Windows may end the process as soon as the session's end has been answered, whether a box is
  // open or not: the whole orderly end runs before the answer. A cancelled end (wParam 0) changes
  // nothing.
  const MSG* msg = static_cast<const MSG*>(message);
  if (type == "windows_generic_MSG" && msg->message == WM_ENDSESSION && msg->wParam) EndSession();
#endif
  return QMainWindow::nativeEvent(type, message, result);
}
