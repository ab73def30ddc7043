// The main window's menus.
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "chart/chart_cursor.h"
#include "chart/chart_draw.h"
#include "chart/chart_statistics.h"
#include "chart/chart_store.h"
#include "common/datetime.h"
#include "common/diagnostics.h"
#include "mqtt/mqtt_link.h"
#include "platform/pictograms.h"
#include "ui/adapters/text.h"
#include "ui/air_line_view.h"
#include "ui/alarm_window.h"
#include "ui/main_window.h"
#include "ui/main_window_parts.h"
#include "ui/menu_bar_label.h"
#include "ui/probe_info_window.h"
#include "ui/qpainter_surface.h"
#include "ui/queued_poster.h"

namespace {

// Builds the menu bar and connects its items, most of which simply forward to the Reader core,
// while two check items write straight into state_.menu. Items connected to triggered react to the
// user only; those connected to toggled also react when code changes the mark, and the setters at
// the end rely on this difference. BuildMenu needs the readout label to exist, and the setters
// need the items that BuildMenu creates. Chart intervals are numbered from 1 to 9 towards the
// Reader, one more than their index in the tables here.
const char* const kIntervalCaptions[9] = {"2 sec.",  "10 sec.", "30 sec.", "1 min.",  "5 min.",
                                          "10 min.", "15 min.", "30 min.", "One hour"};
// Runs parallel to kIntervalCaptions: the same index must mean the same item in both. Index 8, for
// example, is "One hour" with the name MenuItem30, and is passed on as choice 9.
const char* const kIntervalNames[9] = {"MenuItem4", "MenuItem5",  "MenuItem6",  "MenuItem7", "MenuItem8",
                                       "MenuItem9", "MenuItem28", "MenuItem29", "MenuItem30"};

}  // namespace

// The menus own their actions, so local pointers are enough for items that are not touched again.
// The handlers look up reader_ and the windows only when they run, not while the menu is built.
void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  file_menu_ = bar->addMenu("&File");
  file_menu_->setObjectName("MenuItem1");
  file_menu_->setToolTipsVisible(false);
  QAction* random = file_menu_->addAction("random");
  random->setObjectName("random");
  random->setVisible(false);
  connect(random, &QAction::triggered, this, [this] { reader_->FillChartRandom(); });
  QAction* alarm = file_menu_->addAction("Alarm");
  alarm->setObjectName("alarmenami");
  connect(alarm, &QAction::triggered, this, [this] {
    alarm_window_->show();
    // show() does nothing for a window that is already open, so raise() is needed to bring it up
    // from behind others.
    alarm_window_->raise();
  });
  QAction* probe_info = file_menu_->addAction("Probe info");
  probe_info->setObjectName("MenuItem13");
  probe_info->setStatusTip(" probe information and name ");
  connect(probe_info, &QAction::triggered, this, [this] {
    probe_info_window_->show();
    probe_info_window_->raise();
  });
  http_item_ = file_menu_->addAction("HTTP server");
  http_item_->setObjectName("MenuItem25");
  http_item_->setStatusTip(" show HTTP server log");
  http_item_->setEnabled(false);
  file_menu_->addSeparator();
  chartvmi_ = file_menu_->addAction("Chart visible");
  chartvmi_->setObjectName("chartvmi");
  chartvmi_->setCheckable(true);
  chartvmi_->setChecked(true);
  // Connected to triggered, which setChecked() does not emit, so ApplyChartVisible can set the
  // mark without starting another toggle. A click has already flipped the mark when this runs;
  // ApplyChartVisible sets it to the state it is given.
  connect(chartvmi_, &QAction::triggered, this, [this] { reader_->ToggleChartVisible(); });
  storeallmi_ = file_menu_->addAction("Store all measured values to file");
  storeallmi_->setObjectName("storeallmi");
  storeallmi_->setCheckable(true);
  storeallmi_->setStatusTip("stoore");
  // Connected to toggled, so the flag follows the mark whether the user or SetStoreAllChecked
  // changed it.
  connect(storeallmi_, &QAction::toggled, this, [this](bool on) { state_.menu.store_all = on; });
  QAction* open_folder = file_menu_->addAction("Open folder with stored data");
  open_folder->setObjectName("MenuItem20");
  open_folder->setStatusTip(" open folder with stored data ");
  connect(open_folder, &QAction::triggered, this, [this] { reader_->OpenDataFolder(); });
  file_menu_->addSeparator();
  QAction* save = file_menu_->addAction("Save configuration to file");
  save->setObjectName("MenuItem10");
  // The window position is read at the click, so the place where the window stands now is what
  // gets passed on.
  connect(save, &QAction::triggered, this, [this] { reader_->SaveConfiguration(x(), y()); });
  file_menu_->addSeparator();
  QAction* exit = file_menu_->addAction("E&xit");
  exit->setObjectName("itemexit");
  // Goes through close(), and so through closeEvent, the same way as the window's own close
  // button.
  connect(exit, &QAction::triggered, this, [this] { close(); });

  chart_menu_ = bar->addMenu("Chart &update");
  chart_menu_->setObjectName("chartumi");
  interval_group_ = new QActionGroup(this);
  interval_group_->setExclusive(true);
  for (int i = 0; i < 9; ++i) {
    QAction* a = chart_menu_->addAction(kIntervalCaptions[i]);
    a->setObjectName(kIntervalNames[i]);
    a->setCheckable(true);
    interval_group_->addAction(a);
    interval_items_.push_back(a);
    // The index is captured by value, as the loop variable is gone when the handler runs. Index 3,
    // "1 min.", is reported as choice 4.
    connect(a, &QAction::triggered, this, [this, i] { reader_->ChooseChartInterval(i + 1); });
  }
  // Marks "1 min." at the start without calling ChooseChartInterval, since setChecked() emits no
  // triggered signal.
  interval_items_[3]->setChecked(true);
  chart_menu_->addSeparator();
  QAction* clear = chart_menu_->addAction("Clear chart");
  clear->setObjectName("MenuItem22");
  QAction* force_save = chart_menu_->addAction("Force save chart");
  force_save->setObjectName("MenuItem24");
  force_save->setStatusTip(" save chart to binary file for load on start ");
  connect(clear, &QAction::triggered, this, [this] { reader_->ClearChart(); });
  connect(force_save, &QAction::triggered, this, [this] { reader_->ForceSaveChart(); });
  log_every_ = chart_menu_->addAction("Log every measurement");
  log_every_->setObjectName("LogEveryM");
  log_every_->setCheckable(true);
  // As with the store-all item, a change made by code reaches state_.menu too.
  connect(log_every_, &QAction::toggled, this, [this](bool on) { state_.menu.log_every = on; });
  // The first function handles a request to switch the air line. The second sets the readout again
  // from display_text_, the text before wrapping, so that it is fitted anew to the label's current
  // area; using the label's own text would keep the old line breaks.
  air_line_ = std::make_unique<AirLineView>(
      maindisplayst_, chart_menu_, [this] { reader_->ToggleAirLine(); }, [this] { SetMainDisplay(display_text_); });
  chart_menu_->addSeparator();
  QAction* history = chart_menu_->addAction("History...");
  history->setObjectName("historymi");
  history->setStatusTip(" the long-term history: day, week, month, year ");
  connect(history, &QAction::triggered, this, [this] { ShowHistory(); });

  QMenu* help = bar->addMenu("Hel&p");
  help->setObjectName("MenuItem11");
  QAction* help_item = help->addAction("Help");
  help_item->setObjectName("helpmenu");
  help_item->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(help_item);  // F1 works while the menu is closed
  connect(help_item, &QAction::triggered, this, [this] { reader_->OpenHelp(); });
  help->setDefaultAction(help_item);
  help->addSeparator();
  QAction* variables = help->addAction("HTML variables");
  variables->setObjectName("MenuItem26");
  connect(variables, &QAction::triggered, this, [this] { reader_->ShowHtmlVariables(); });
  QAction* force_log = help->addAction("Force write to log file");
  force_log->setObjectName("MenuItem14");
  connect(force_log, &QAction::triggered, this, [this] { reader_->ForceWriteLog(); });
  QAction* paths = help->addAction("Show program paths");
  paths->setObjectName("MenuItem18");
  connect(paths, &QAction::triggered, this, [this] { reader_->ShowProgramPaths(); });
  QAction* read = help->addAction("Read configuration from file");
  read->setObjectName("MenuItem2");
  connect(read, &QAction::triggered, this, [this] { reader_->ReadConfiguration(); });
  QAction* recreate = help->addAction("Recreate alarm batch files");
  recreate->setObjectName("MenuItem23");
  connect(recreate, &QAction::triggered, this, [this] { reader_->RecreateAlarmBatchFiles(); });

  // An entry without text or handler, disabled so that it cannot be chosen.
  QAction* empty = bar->addAction(QString());
  empty->setObjectName("emptym");
  empty->setEnabled(false);

  // Right-aligned items: the maker's page and the countdown.
  auto* corner = new QWidget(bar);
  auto* row = new QHBoxLayout(corner);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(4);
  web_item_ = new QToolButton(corner);
  web_item_->setObjectName("quarvennweb");
  web_item_->setAutoRaise(true);
  web_item_->setText(ToQt(kMakerWebCaption));
  SetHint(web_item_, "open web page");
  connect(web_item_, &QToolButton::clicked, this, [this] { reader_->OpenMakerPage(); });
  countd_ = new MenuBarLabel(QStringLiteral("1.0.0.0"), corner, bar);
  countd_->setObjectName("countd");
  countd_->setEnabled(false);
  // The countdown changes five times a second: at a fixed size a new text does not lay out the
  // menu bar again.
  const QFontMetrics countd_metrics(countd_->font());
  // Room for nine characters such as "-8888.88s", the margin on both sides and 4 pixels to spare;
  // a sample 60 pixels wide with no margin gives 64. A longer text would be cut off, as the label
  // no longer grows.
  countd_->setFixedSize(countd_metrics.horizontalAdvance(QStringLiteral("-8888.88s")) + 2 * countd_->margin() + 4,
                        countd_->sizeHint().height());
  // Spare room stays on the left, so the end of the text keeps its place when the number of digits
  // changes.
  countd_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(web_item_);
  row->addWidget(countd_);
  bar->setCornerWidget(corner, Qt::TopRightCorner);
}

// Choices 1 to 9 mark the item one index lower, so 4 marks "1 min."; any other value, such as 0,
// clears all marks. Only the marks change: no triggered signal is emitted, so the Reader is not
// called back.
void MainWindow::SetIntervalItemChecked(int choice) {
  if (choice >= 1 && choice <= 9) {
    interval_items_[choice - 1]->setChecked(true);
    return;
  }
  // No item checked: the exclusive group only allows that while it is not exclusive.
  interval_group_->setExclusive(false);
  for (QAction* a : interval_items_)
    a->setChecked(false);
  // Must be switched back on, or later clicks would leave several intervals marked at once.
  interval_group_->setExclusive(true);
}

void MainWindow::SetStoreAllChecked(bool checked) {
  // A real change also runs the toggled handler from BuildMenu and so updates
  // state_.menu.store_all; setting the value it already has emits nothing.
  storeallmi_->setChecked(checked);
}
