#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one crossing of texts between Qt and the program: inside the program every text is UTF-8,
// the system's code page having been left at the edges where files, the driver and the system
// hand texts in.
inline QString ToQt(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQt(const QString& text) {
  return text.toStdString();
}
