/*
 * Opens web addresses and local paths through Qt's desktop services and reports a refusal as
 * ENOENT.
 */
#include "ui/desktop_launcher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <cerrno>

#include "ui/adapters/text.h"

FileResult DesktopLauncher::OpenWithDesktop(const std::string& target) {
  const QString text = ToQt(target);
  // Parsed as a URL, a path like C:/a.html would get "c" as its scheme.
  const QUrl url = target.find("://") != std::string::npos ? QUrl(text) : QUrl::fromLocalFile(text);
  if (QDesktopServices::openUrl(url)) return AtPath({}, target);
  return AtPath({false, ENOENT, "no program to open it is installed (xdg-open)"}, target);
}
