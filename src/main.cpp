#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "probe/probe.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tavrel");
  QApplication::setOrganizationName("Quarvenn");
  QApplication::setDesktopFileName("tavrel");

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);

  platform::SystemClock clock;
  platform::SystemLauncher launcher;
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
  return QApplication::exec();
}
