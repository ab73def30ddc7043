#include "ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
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
#include "common/utf8.h"
#include "ui/alarm_window.h"
#include "ui/http_form.h"
#include "ui/probe_info_window.h"
#include "ui/qpainter_surface.h"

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

const char* const kIntervalCaptions[9] = {"2 sec.",  "10 sec.", "30 sec.", "1 min.",  "5 min.",
                                          "10 min.", "15 min.", "30 min.", "One hour"};
const char* const kIntervalNames[9] = {"MenuItem4", "MenuItem5",  "MenuItem6",  "MenuItem7", "MenuItem8",
                                       "MenuItem9", "MenuItem28", "MenuItem29", "MenuItem30"};

}  // namespace

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientArea::resizeEvent(QResizeEvent*) {
  image_ = QImage(size(), QImage::Format_RGB32);
  image_.fill(palette().color(QPalette::Window));
}

void ClientArea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawImage(event->rect(), image_, event->rect());
}

void ClientArea::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit mouseMoved(pos.x(), pos.y());
}

void ClientArea::mousePressEvent(QMouseEvent*) { emit clicked(); }

MainWindow::MainWindow(Services services, std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent), services_(services), args_(std::move(args)) {
  setObjectName("ReriZirif");
  setWindowIcon(QIcon::fromTheme("tavrel", QIcon(QApplication::applicationDirPath() + "/tavrel.png")));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  reader_ = std::make_unique<Reader>(state_, *this, *this, *services_.driver, *services_.clock, *services_.launcher,
                                     *services_.folders);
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

  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    reader_->SessionEnding();
    closing_without_question_ = true;
  });
  reader_->FormCreate();
}

MainWindow::~MainWindow() {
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
#ifdef _WIN32
  QFont big("Lucida Console");
#else
  QFont big("DejaVu Sans Mono");
#endif
  big.setPixelSize(35);
  big.setBold(true);
  maindisplayst_->setFont(big);
  maindisplayst_->setStyleSheet("color: black");
  maindisplayst_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetHint(maindisplayst_, " last measurement ");
  maindisplayst_->installEventFilter(this);

  static_text2_ = new QLabel(client_);
  static_text2_->setObjectName("StaticText2");
  static_text2_->setGeometry(9, 96, 369, 17);
  static_text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  static_text2_->setStyleSheet("color: black");
  SetHint(static_text2_, " probe serial number and info ");

  static_text3_ = new QLabel("Chart Statistic", client_);
  static_text3_->setObjectName("StaticText3");
  static_text3_->setGeometry(8, 232, 384, 22);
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
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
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
  connect(probe_info_window_, &ProbeInfoWindow::probeLineChanged, this,
          [this](const QString& text) { static_text2_->setText(text); });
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
  countd_ = new QLabel(QStringLiteral("1.0.0.0"), corner);
  countd_->setObjectName("countd");
  countd_->setEnabled(false);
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
      this,
      [this] {
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        reader_->FormShow(args_, screen.width(), screen.height());
      },
      Qt::QueuedConnection);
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
  reader_->FormClose();
}

void MainWindow::EndWithoutQuestion() {
  closing_without_question_ = true;
  Shutdown();
  QCoreApplication::quit();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (tip.isEmpty()) status_bar_->clearMessage();
    else status_bar_->showMessage(tip);
    return true;
  }
  return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == maindisplayst_ && event->type() == QEvent::MouseButtonDblClick) {
    reader_->ToggleChartVisible();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SetMainDisplay(const std::string& text) { maindisplayst_->setText(Q(text)); }
void MainWindow::SetProbeLine(const std::string& text) { static_text2_->setText(Q(text)); }
void MainWindow::SetStatisticsLine(const std::string& text) { static_text3_->setText(Q(text)); }
void MainWindow::SetApplicationTitle(const std::string& text) {
  QGuiApplication::setApplicationDisplayName(Q(text));
#ifdef _WIN32
  // The taskbar button shows the window's title, to which Windows' Qt adds the application title
  // only when the title is set: set it again so the button carries the current values.
  if (QWindow* window = windowHandle()) window->setTitle(window->title());
#endif
}
void MainWindow::SetWindowCaption(const std::string& text) { setWindowTitle(Q(text)); }
void MainWindow::SetCountdownCaption(const std::string& text) { countd_->setText(Q(text)); }

void MainWindow::SetIntervalItemChecked(int choice) {
  if (choice >= 1 && choice <= 9) {
    interval_items_[choice - 1]->setChecked(true);
    return;
  }
  // No item checked: the exclusive group only allows that while it is not exclusive.
  interval_group_->setExclusive(false);
  for (QAction* a : interval_items_) a->setChecked(false);
  interval_group_->setExclusive(true);
}

void MainWindow::SetStoreAllChecked(bool checked) { storeallmi_->setChecked(checked); }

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
      palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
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

void MainWindow::StartMeasurementTimer() { timer1_->start(); }
void MainWindow::StopMeasurementTimer() { timer1_->stop(); }
void MainWindow::StartExitTimer() { endtimer_->start(); }

void MainWindow::ExitProgram(int code) {
  // The countdown ends the program without closing the probe or saving anything.
  shut_down_ = true;
  closing_without_question_ = true;
  endtimer_->stop();
  QCoreApplication::exit(code);
}

void MainWindow::ShowInfo(const std::string& text) { QMessageBox::information(this, QString(), Q(text)); }

void MainWindow::ShowError(const std::string& text) {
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
  WebInputs inputs{state_.chart,  state_.stats,  state_.cycle.PublishedTemp, state_.cycle.PublishedHumi,
                   state_.probe,  state_.settings, state_.locale,           state_.decimal_separator,
                   *services_.clock, [this] { return reader_->PageTemplateFile(); }};
  http_form_ = new Thttpform(std::move(inputs), port, this);
  http_item_->setEnabled(true);
  connect(http_item_, &QAction::triggered, http_form_, &Thttpform::ShowLog);
}

Thttpform* MainWindow::HttpForm() const { return http_form_; }

void MainWindow::HideMainWindow() { hide(); }

void MainWindow::PostMinimizeRequest() {
  QTimer::singleShot(0, this, [this] { showMinimized(); });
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
  if (text) status_text_->setText(Q(*text));
  // Only the strips of the old and the new line are repainted, never the chart.
  if (!dirty.isEmpty()) client_->update(dirty);
}

void MainWindow::ApplySavedPosition(int x, int y) {
  if (x < 0 && y < 0) return;
  move(x >= 0 ? x : pos().x(), y >= 0 ? y : pos().y());
}
