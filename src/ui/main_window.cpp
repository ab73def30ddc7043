#include "ui/main_window.h"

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
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "chart/chart_cursor.h"
#include "chart/chart_draw.h"
#include "chart/chart_statistics.h"
#include "chart/chart_store.h"
#include "common/datetime.h"
#include "common/diagnostics.h"
#include "common/utf8.h"
#include "mqtt/mqtt_link.h"
#include "ui/alarm_window.h"
#include "ui/http_form.h"
#include "ui/menu_bar_label.h"
#include "ui/probe_info_window.h"
#include "ui/qpainter_surface.h"
#include "ui/queued_poster.h"

namespace {

// The logic's own texts are UTF-8; paths, system messages and INI texts arrive in the system's
// code page, which on Windows is the ANSI one. A text that is not UTF-8 is taken as the latter.
QString Q(const std::string& s) {
  if (IsUtf8(s)) return QString::fromStdString(s);
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

void SetHint(QWidget* w, const QString& hint) {
  w->setToolTip(hint);
  w->setStatusTip(hint);
}

// The platform's colour of grey text, from the application's palette: a label's own palette
// keeps the last alarm colour in every colour group.
QColor GreyText(const QWidget* w) {
  return QApplication::palette(w).color(QPalette::Disabled, QPalette::WindowText);
}

// The largest font, no larger than `font`, in which every sample fits `width` pixels: a narrower
// face of the same family first, then smaller sizes.
QFont FittingFont(QFont font, const QStringList& samples, int width) {
  auto fits = [&](const QFont& f) {
    const QFontMetrics metrics(f);
    for (const QString& s : samples) {
      if (metrics.horizontalAdvance(s) > width) return false;
    }
    return true;
  };
  for (int px = QFontInfo(font).pixelSize(); px >= 6; --px) {
    for (int stretch : {100, int(QFont::SemiCondensed), int(QFont::Condensed)}) {
      QFont f = font;
      f.setPixelSize(px);
      f.setStretch(stretch);
      if (fits(f)) return f;
    }
  }
  font.setPixelSize(6);
  font.setStretch(QFont::Condensed);
  return font;
}

// `text` with line breaks added so that no line is wider than `width`: at a blank where one
// is near, otherwise (a long path) inside the word.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList out;
  for (QString line : text.split('\n')) {
    while (metrics.horizontalAdvance(line) > width) {
      int fit = 1;
      while (fit < line.size() && metrics.horizontalAdvance(line.left(fit + 1)) <= width)
        ++fit;
      const int blank = line.lastIndexOf(' ', fit);
      const int cut = blank > fit / 2 ? blank : fit;
      out << line.left(cut);
      line = line.mid(blank == cut ? cut + 1 : cut);
    }
    out << line;
  }
  return out.join('\n');
}

// The widest readout: negative temperatures and full humidity, six characters each.
QStringList WidestReadouts(char sep, const LocaleFacts& locale) {
  const double stamp = ToOleDate({2028, 12, 28, 20, 28, 28, 0});
  const ChartPoint negative{-40, -40, 100, 100, -40, 100, stamp};
  const ChartPoint wide{-48.88f, 100, 100, 100, -48.88f, 100, stamp};
  return {QString::fromStdString(ChartReadout(negative, sep, locale)),
          QString::fromStdString(ChartReadout(wide, sep, locale))};
}

// The widest statistics lines: negative temperatures, spreads of three digits, humidity at 100.
QStringList WidestStatistics(char sep) {
  QStringList out;
  const ChartPoint ranges[][2] = {{{-40, -10, 0, 100, -20, 50, 1000}, {-40, -10, 0, 100, -20, 50, 1000}},
                                  {{-48.88f, 100, 10, 100, 20, 50, 1000}, {-48.88f, 100, 10, 100, 20, 50, 1000}}};
  for (const auto& range : ranges) {
    ChartState chart;
    chart.ChartDepth = 1;
    chart.ChartStore[3999] = range[0];
    chart.ChartStore[4000] = range[1];
    out << QString::fromStdString(UpdateChartStatistics(chart, -40, 100, sep).StatisticsLine);
  }
  return out;
}

const char* const kIntervalCaptions[9] = {"2 sec.",  "10 sec.", "30 sec.", "1 min.",  "5 min.",
                                          "10 min.", "15 min.", "30 min.", "One hour"};
const char* const kIntervalNames[9] = {"MenuItem4", "MenuItem5",  "MenuItem6",  "MenuItem7", "MenuItem8",
                                       "MenuItem9", "MenuItem28", "MenuItem29", "MenuItem30"};

}  // namespace

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& ClientArea::image() {
  if (image_.size() != size()) {
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(palette().color(QPalette::Window));
  }
  return image_;
}

void ClientArea::resizeEvent(QResizeEvent*) {
  image();
}

void ClientArea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawImage(event->rect(), image(), event->rect());
}

void ClientArea::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit mouseMoved(pos.x(), pos.y());
}

void ClientArea::mousePressEvent(QMouseEvent*) {
  emit clicked();
}

MainWindow::MainWindow(Services services, std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent), services_(services), args_(std::move(args)) {
  setObjectName("ReriZirif");
  setWindowIcon(QIcon::fromTheme("tavrel", QIcon(QApplication::applicationDirPath() + "/tavrel.png")));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  if (!services_.probe_calls) {
    poster_ = std::make_unique<QueuedPoster>(this);
    probe_thread_ = std::make_unique<ProbeThread>(*poster_);
    services_.probe_calls = probe_thread_.get();
  }
  reader_ = std::make_unique<Reader>(state_, *this, *this, *services_.driver, *services_.probe_calls, *services_.clock,
                                     *services_.launcher, *services_.folders);
  mqtt_ = std::make_unique<MqttLink>(MakeMqttTransport, [this](const std::string& line) { ReportMqtt(line); });
  reader_->SetMqttLink(mqtt_.get());
  BuildControls();
  BuildMenu();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  SetClientSize(400, 286);
  SetHint(this, " Red - Temperature, Blue - Humidity ");

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(200);
  connect(timer1_, &QTimer::timeout, this, [this] { reader_->Timer1Timer(); });
  endtimer_ = new QTimer(this);
  endtimer_->setObjectName("endtimer");
  endtimer_->setInterval(500);
  connect(endtimer_, &QTimer::timeout, this, [this] { reader_->EndTimerTick(); });

  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { CommitSessionData(); });
  qApp->installEventFilter(this);
  FitFonts();
  reader_->FormCreate();
}

MainWindow::~MainWindow() {
  // Its threads report to this window; they end first.
  probe_thread_.reset();
  reader_->SetMqttLink(nullptr);
  mqtt_.reset();
  // The secondary windows refer to the state; they go before it does.
  delete http_form_;
  delete probe_info_window_;
  delete alarm_window_;
}

void MainWindow::BuildControls() {
  client_ = new ClientArea(this);
  client_->setObjectName("ClientArea");
  setCentralWidget(client_);
  connect(client_, &ClientArea::clicked, this, [this] { RedrawChart(); });
  connect(client_, &ClientArea::mouseMoved, this, [this](int x, int y) { ShowChartCursor(x, y); });

  maindisplayst_ = new QLabel(client_);
  maindisplayst_->setObjectName("maindisplayst");
  maindisplayst_->setGeometry(42, 17, 232, 80);
  maindisplayst_->setFixedSize(232, 80);  // a new text then asks for no layout
#ifdef _WIN32
  QFont big("Lucida Console");
#else
  QFont big("DejaVu Sans Mono");
#endif
  big.setPixelSize(35);
  big.setBold(true);
  display_font_ = big;
  maindisplayst_->setFont(big);
  maindisplayst_->setStyleSheet("color: black");
  maindisplayst_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetHint(maindisplayst_, " last measurement ");
  maindisplayst_->installEventFilter(this);

  static_text2_ = new QLabel(client_);
  static_text2_->setObjectName("StaticText2");
  static_text2_->setGeometry(9, 96, 369, 17);
  static_text2_->setFixedSize(369, 17);
  static_text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  static_text2_->setStyleSheet("color: black");
  SetHint(static_text2_, " probe serial number and info ");

  static_text3_ = new QLabel("Chart Statistic", client_);
  static_text3_->setObjectName("StaticText3");
  static_text3_->setGeometry(8, 232, 384, 22);
  static_text3_->setFixedSize(384, 22);
  static_text3_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont small = static_text3_->font();
  small.setPixelSize(11);
  static_text3_->setFont(small);
  SetHint(static_text3_, " statistic of chart data ");

  status_bar_ = new QStatusBar(client_);
  status_bar_->setObjectName("StatusBar1");
  status_bar_->setGeometry(8, 258, 384, 20);
  status_bar_->setSizeGripEnabled(false);
  status_text_ = new QLabel("Tavrel", status_bar_);
  status_text_->setObjectName("StatusBar1Text");
  status_bar_->addWidget(status_text_, 1);

  temptoggle_ = new QPushButton("&Temperature", client_);
  temptoggle_->setObjectName("temptoggle");
  temptoggle_->setGeometry(296, 24, 82, 23);
  humitoggle_ = new QPushButton("&Humidity", client_);
  humitoggle_->setObjectName("humitoggle");
  humitoggle_->setGeometry(296, 56, 82, 23);
  for (QPushButton* b : {temptoggle_, humitoggle_}) {
    b->setCheckable(true);
    b->setChecked(true);
    b->setFocusPolicy(Qt::TabFocus);
  }
  connect(temptoggle_, &QPushButton::toggled, this, [this](bool down) {
    state_.menu.temp_down = down;
    RedrawChart();
  });
  connect(humitoggle_, &QPushButton::toggled, this, [this](bool down) {
    state_.menu.humi_down = down;
    RedrawChart();
  });

  QFont symbol(kIndicatorFont);
  symbol.setPixelSize(20);
  symbol.setBold(true);
  tempalarmst_ = new QLabel(client_);
  tempalarmst_->setObjectName("tempalarmst");
  tempalarmst_->move(20, 22);
  humialarmst_ = new QLabel(client_);
  humialarmst_->setObjectName("humialarmst");
  humialarmst_->move(20, 59);
  for (QLabel* l : {tempalarmst_, humialarmst_}) {
    l->setFont(symbol);
    QPalette grey = l->palette();
    grey.setColor(QPalette::WindowText, GreyText(l));
    l->setPalette(grey);
    SetHint(l, " alarm High or Low ");
  }
  tempalarmst_->setText(QString::fromUtf8(kHighAlarmSymbol));
  humialarmst_->setText(QString::fromUtf8(kLowAlarmSymbol));
  tempalarmst_->adjustSize();
  humialarmst_->adjustSize();

  alarm_window_ = new AlarmWindow(state_.settings, this);
  connect(alarm_window_, &AlarmWindow::visibilityChanged, this, [this](bool) { RedrawChart(); });
  probe_info_window_ = new ProbeInfoWindow(
      state_.probe, state_.settings,
      {[this] { return state_.decimal_separator; }, [this] { return reader_->SettingsFile(); }, {}}, this);
  // While the probe is lost its line says so; the new name shows when it is back.
  connect(probe_info_window_, &ProbeInfoWindow::probeLineChanged, this, [this](const QString& text) {
    if (!state_.probe_status.lost) static_text2_->setText(text);
  });
}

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
  connect(chartvmi_, &QAction::triggered, this, [this] { reader_->ToggleChartVisible(); });
  storeallmi_ = file_menu_->addAction("Store all measured values to file");
  storeallmi_->setObjectName("storeallmi");
  storeallmi_->setCheckable(true);
  storeallmi_->setStatusTip("stoore");
  connect(storeallmi_, &QAction::toggled, this, [this](bool on) { state_.menu.store_all = on; });
  QAction* open_folder = file_menu_->addAction("Open folder with stored data");
  open_folder->setObjectName("MenuItem20");
  open_folder->setStatusTip(" open folder with stored data ");
  connect(open_folder, &QAction::triggered, this, [this] { reader_->OpenDataFolder(); });
  file_menu_->addSeparator();
  QAction* save = file_menu_->addAction("Save configuration to file");
  save->setObjectName("MenuItem10");
  connect(save, &QAction::triggered, this, [this] { reader_->SaveConfiguration(x(), y()); });
  file_menu_->addSeparator();
  QAction* exit = file_menu_->addAction("E&xit");
  exit->setObjectName("itemexit");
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
    connect(a, &QAction::triggered, this, [this, i] { reader_->ChooseChartInterval(i + 1); });
  }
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
  connect(log_every_, &QAction::toggled, this, [this](bool on) { state_.menu.log_every = on; });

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
  web_item_->setText(QString::fromUtf8(kMakerWebCaption));
  SetHint(web_item_, "open web page");
  connect(web_item_, &QToolButton::clicked, this, [this] { reader_->OpenMakerPage(); });
  countd_ = new MenuBarLabel(QStringLiteral("1.0.0.0"), corner, bar);
  countd_->setObjectName("countd");
  countd_->setEnabled(false);
  // The countdown changes five times a second: at a fixed size a new text does not lay out the
  // menu bar again.
  const QFontMetrics countd_metrics(countd_->font());
  countd_->setFixedSize(countd_metrics.horizontalAdvance(QStringLiteral("-8888.88s")) + 2 * countd_->margin() + 4,
                        countd_->sizeHint().height());
  countd_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(web_item_);
  row->addWidget(countd_);
  bar->setCornerWidget(corner, Qt::TopRightCorner);
}

void MainWindow::SetClientSize(int width, int height) {
  client_->setFixedSize(width, height);
  adjustSize();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (started_) return;
  started_ = true;
  // Start-up runs once the window is on the screen, from the event loop.
  QMetaObject::invokeMethod(
      this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void MainWindow::StartUp() {
  // Until the probe's identity is in, nothing of the configuration is known: a save or a file
  // command would work on empty settings and paths.
  menuBar()->setEnabled(false);
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  reader_->FormShow(args_, screen.width(), screen.height());
}

void MainWindow::Launch() {
  for (Switch s : ParseSwitches(args_)) {
    if (s != Switch::Hide) continue;
    // Never mapped, not even for a moment: start-up runs without the first showing.
    hidden_by_switch_ = true;
    started_ = true;
    QMetaObject::invokeMethod(
        this, [this] { StartUp(); }, Qt::QueuedConnection);
    return;
  }
  show();
}

void MainWindow::CommitSessionData() {
  reader_->SessionEnding();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closing_without_question_ && !shut_down_ && !reader_->ConfirmClose()) {
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  in_shutdown_ = true;
  reader_->FormClose();
  in_shutdown_ = false;
}

void MainWindow::EndWithoutQuestion() {
  closing_without_question_ = true;
  Shutdown();
  QCoreApplication::quit();
}

bool MainWindow::event(QEvent* event) {
  // A hint covers the readout until the pointer leaves its control or moves over the chart.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (tip.isEmpty())
      status_bar_->clearMessage();
    else
      status_bar_->showMessage(tip);
    return true;
  }
  return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == maindisplayst_ && event->type() == QEvent::MouseButtonDblClick) {
    reader_->ToggleChartVisible();
    return true;
  }
  // An exposed window is painted from the store and the statistics as they are now.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) RedrawChart();
  // The session's quit after a log-off that went ahead; a cancelled log-off never sends it.
  if (watched == qApp && event->type() == QEvent::Quit) closing_without_question_ = true;
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SetMainDisplay(const std::string& text) {
  // The values fit the large type; a longer text (the reason a start failed) is wrapped in the
  // largest type that shows it whole.
  const QString t = Q(text);
  const QSize box = maindisplayst_->contentsRect().size();
  QFont font = display_font_;
  QString shown = t;
  for (int px = display_font_.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    const QFontMetrics metrics(font);
    shown = WrapToWidth(t, metrics, box.width());
    if (metrics.boundingRect(QRect(QPoint(), box), Qt::AlignLeft | Qt::AlignTop, shown).height() <= box.height()) break;
  }
  maindisplayst_->setFont(font);
  maindisplayst_->setText(shown);
}
void MainWindow::SetProbeLine(const std::string& text) {
  static_text2_->setText(Q(text));
}
void MainWindow::SetStatisticsLine(const std::string& text) {
  static_text3_->setText(Q(text));
}
void MainWindow::SetApplicationTitle(const std::string& text) {
  application_title_ = Q(text);
  UpdateTitle();
}

void MainWindow::SetWindowCaption(const std::string& text) {
  caption_ = Q(text);
  UpdateTitle();
}

void MainWindow::UpdateTitle() {
  // The taskbar shows the main window's title: the application title (the values) comes first,
  // then the window's caption. No other window carries the values.
  // A caption that already names the application stands alone.
  QString title = application_title_.trimmed();
  const QString caption = caption_.trimmed();
  if (caption.contains(title))
    title = caption;
  else if (!caption.isEmpty())
    title += QStringLiteral(" - ") + caption;
  setWindowTitle(title);
}

void MainWindow::FitFonts() {
  const LocaleFacts& locale = state_.locale;
  QFont readout = status_text_->font();
  // The status bar's label: its width less the status bar's margins and the frame of the label.
  const int readout_width = status_bar_->width() - 12;
  status_text_->setFont(FittingFont(readout, WidestReadouts(state_.decimal_separator, locale), readout_width));
  static_text3_->setFont(FittingFont(static_text3_->font(), WidestStatistics(state_.decimal_separator),
                                     static_text3_->width() - 2 * static_text3_->margin()));
}
void MainWindow::SetCountdownCaption(const std::string& text) {
  countd_->setText(Q(text));
}

void MainWindow::SetIntervalItemChecked(int choice) {
  if (choice >= 1 && choice <= 9) {
    interval_items_[choice - 1]->setChecked(true);
    return;
  }
  // No item checked: the exclusive group only allows that while it is not exclusive.
  interval_group_->setExclusive(false);
  for (QAction* a : interval_items_)
    a->setChecked(false);
  interval_group_->setExclusive(true);
}

void MainWindow::SetStoreAllChecked(bool checked) {
  storeallmi_->setChecked(checked);
}

void MainWindow::ApplyChartVisible(bool visible, int client_width, int client_height) {
  chartvmi_->setChecked(visible);
  for (QWidget* w : std::initializer_list<QWidget*>{temptoggle_, humitoggle_, static_text2_, static_text3_})
    w->setVisible(visible);
  chart_menu_->menuAction()->setVisible(visible);
  countd_->setVisible(visible);
  SetClientSize(client_width, client_height);
  RedrawChart();
}

void MainWindow::SetAlarmIndicator(AlarmQuantity quantity, const AlarmIndicator& indicator) {
  QLabel* label = quantity == AlarmQuantity::Temperature ? tempalarmst_ : humialarmst_;
  label->setText(QString::fromStdString(indicator.text));
  QPalette palette = label->palette();
  switch (indicator.colour) {
    case IndicatorColour::GreyText:
      palette.setColor(QPalette::WindowText, GreyText(label));
      break;
    case IndicatorColour::Red:
      palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
      break;
    case IndicatorColour::Blue:
      palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
      break;
  }
  label->setPalette(palette);
  label->adjustSize();
}

void MainWindow::StartMeasurementTimer() {
  timer1_->start();
}
void MainWindow::StopMeasurementTimer() {
  timer1_->stop();
}
void MainWindow::StartExitTimer() {
  endtimer_->start();
}

void MainWindow::ExitProgram(int code) {
  // The countdown ends the program without closing the probe or saving anything.
  shut_down_ = true;
  closing_without_question_ = true;
  endtimer_->stop();
  QCoreApplication::exit(code);
}

void MainWindow::ShowInfo(const std::string& text) {
  WriteDiagnosticLine(text);
  QMessageBox::information(this, QString(), Q(text));
}

void MainWindow::ShowError(const std::string& text) {
  // Every message also goes to standard error: a hidden program or a service has no other voice.
  WriteDiagnosticLine(text);
  if (in_shutdown_) {
    // A failed save at the end: the program must not end as if all went well, and a box that is
    // not modal would vanish with the program before anyone saw it.
    exit_status_ = 1;
    if (!closing_without_question_ && isVisible()) {
      QMessageBox box(QMessageBox::NoIcon, QString(), Q(text), QMessageBox::Ok, this);
      box.setObjectName("ErrorBox");
      box.exec();
    }
    return;
  }
  // Not modal: the measuring goes on while the box is open. The same text is shown once at a time.
  const QString message = Q(text);
  for (QMessageBox* open : findChildren<QMessageBox*>(QStringLiteral("ErrorBox"))) {
    if (open->text() == message) return;
  }
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, this);
  box->setObjectName("ErrorBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

bool MainWindow::AskYesNo(const std::string& text) {
  return QMessageBox::question(this, QStringLiteral("Warning!"), Q(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void MainWindow::CreateHttpServer(int port) {
  WebInputs inputs{state_.chart,
                   state_.stats,
                   state_.cycle.PublishedTemp,
                   state_.cycle.PublishedHumi,
                   state_.probe,
                   state_.settings,
                   state_.locale,
                   state_.decimal_separator,
                   *services_.clock,
                   [this] { return reader_->PageTemplateFile(); },
                   &state_.cycle.counters,
                   &state_.alarms,
                   &state_.probe_status};
  http_form_ = new Thttpform(std::move(inputs), port, this);
  http_item_->setEnabled(true);
  connect(http_item_, &QAction::triggered, http_form_, &Thttpform::ShowLog);
}

Thttpform* MainWindow::HttpForm() const {
  return http_form_;
}

void MainWindow::HideMainWindow() {
  hidden_by_switch_ = true;
  hide();
}

void MainWindow::PostMinimizeRequest() {
  // "/H" wins over "/M" in either order: a hidden window is never shown, not even minimized.
  QTimer::singleShot(0, this, [this] {
    if (!hidden_by_switch_) showMinimized();
  });
}

void MainWindow::RedrawChart() {
  QImage& image = client_->image();
  image.fill(palette().color(QPalette::Window));
  ChartDrawOptions options;
  options.chart_visible = state_.menu.chart_visible;
  options.temp_down = state_.menu.temp_down;
  options.humi_down = state_.menu.humi_down;
  if (alarm_window_ && alarm_window_->isVisible()) {
    const AlarmWindow::Thresholds t = alarm_window_->EnteredThresholds();
    options.alarm_limits = std::array<float, 4>{static_cast<float>(t.temp_low), static_cast<float>(t.temp_high),
                                                static_cast<float>(t.humi_low), static_cast<float>(t.humi_high)};
  }
  {
    QPainterSurface surface(image);
    DrawChart(surface, state_.chart, state_.stats, options, state_.CursorX);
  }
  client_->update();
}

void MainWindow::ShowChartCursor(int x, int y) {
  // The small window of a hidden chart still reaches rows 120..123; there is no chart to read.
  if (!state_.menu.chart_visible) return;
  QRegion dirty;
  std::optional<std::string> text;
  {
    QPainterSurface surface(client_->image());
    text = ::ShowChartCursor(surface, state_.CursorX, x, y, state_.chart, state_.decimal_separator, state_.locale);
    dirty = surface.Dirty();
  }
  if (text) {
    // The readout is what the status bar shows while the pointer is over the chart.
    status_bar_->clearMessage();
    status_text_->setText(Q(*text));
  }
  // Only the strips of the old and the new line are repainted, never the chart.
  if (!dirty.isEmpty()) client_->update(dirty);
}

void MainWindow::ReportMqtt(const std::string& line) {
  WriteDiagnosticLine(line);
  QMetaObject::invokeMethod(
      this,
      [this, line] {
        if (http_form_) http_form_->Server().Log().AddTimed(" " + line);
      },
      Qt::QueuedConnection);
}

void MainWindow::StartUpFinished() {
  menuBar()->setEnabled(true);
}

void MainWindow::ApplySavedPosition(int x, int y) {
  if (x < 0 && y < 0) return;
  move(x >= 0 ? x : pos().x(), y >= 0 ? y : pos().y());
}
