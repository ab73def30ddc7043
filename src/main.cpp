#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "probe/probe.h"
#include "ui/desktop_launcher.h"
#include "ui/locale_adapter.h"
#include "ui/main_window.h"
#include "ui/termination.h"

namespace {

class SystemFolders : public FolderSource {
 public:
  std::string AppDataFolder() const override { return platform::AppDataFolder(); }
  std::string DocumentsFolder() const override { return platform::DocumentsFolder(); }
  std::string ProgramFolder() const override { return platform::ExecutableFolder(); }
};

bool g_offscreen = false;
QtMessageHandler g_qt_handler = nullptr;

// Offscreen (hidden runs, services) Qt notes at start-up what that platform lacks and where the
// runtime folder is; that is noise in the journal. Everything else still goes out.
void QuietOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_offscreen && (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) &&
      (text.startsWith(QLatin1String("This plugin does not support")) ||
       text.startsWith(QLatin1String("QStandardPaths: ")))) {
    return;
  }
  if (g_qt_handler) g_qt_handler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  g_offscreen = qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen"));
  g_qt_handler = qInstallMessageHandler(QuietOffscreenNoise);
  QApplication app(argc, argv);
  g_offscreen = g_offscreen || QGuiApplication::platformName() == QLatin1String("offscreen");
  QApplication::setApplicationName("Tavrel");
  QApplication::setOrganizationName("Quarvenn");
  QApplication::setDesktopFileName("tavrel");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);

  platform::SystemClock clock;
  DesktopLauncher launcher;
  SystemFolders folders;
  std::unique_ptr<ProbeDriver> driver = LoadProbeDriver();

  MainWindow window({driver.get(), &clock, &launcher, &folders}, args);
  LocaleFacts locale = LocaleFactsFrom(QLocale::system());
  window.state().locale = locale;
  window.state().decimal_separator = locale.decimal_separator;

  TerminationWatcher termination;
  QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                   [&window] { window.EndWithoutQuestion(); });

  window.Launch();
  const int code = QApplication::exec();
  // A failed save at the end shows in the status, whatever ended the event loop.
  const int status = code != 0 ? code : window.ExitStatus();
  if (window.ProbeAbandoned()) {
    // A driver call still runs inside the library: end before anything is unloaded under it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
