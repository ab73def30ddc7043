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
#include "storage/history_writer.h"
#include "ui/adapters/http_listener.h"
#include "ui/adapters/text.h"
#include "ui/air_line_view.h"
#include "ui/alarm_window.h"
#include "ui/history_window.h"
#include "ui/http_form.h"
#include "ui/main_window_parts.h"
#include "ui/menu_bar_label.h"
#include "ui/probe_info_window.h"
#include "ui/qpainter_surface.h"
#include "ui/queued_poster.h"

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
  history_ = std::make_unique<HistoryWriter>();
  reader_->SetHistory(history_.get());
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
  StopWriters();
  // The server and the secondary windows refer to the state; they go before it does.
  http_.reset();
  delete http_form_;
  delete history_window_;
  delete probe_info_window_;
  delete alarm_window_;
}

void MainWindow::StopWriters() {
  reader_->SetMqttLink(nullptr);
  mqtt_.reset();
  // Waits a few seconds at most for the last minutes to reach the disk.
  reader_->SetHistory(nullptr);
  history_.reset();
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
#ifdef Q_OS_WIN
    // Windows asks a program to close (taskkill without /F) and tells it that the session ends
    // through messages to its top-level windows: a hidden copy needs one, made but never shown.
    (void)winId();
#endif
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
  // A hidden copy has nobody to ask: the system's request to close it ends it as a termination
  // request does, rather than being ignored until it is killed with the unsaved chart.
  if (hidden_by_switch_ && !isVisible()) {
    EndWithoutQuestion();
    event->accept();
    return;
  }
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
  // Not quit(): that asks every open window to close first, and one that refuses would keep the
  // program alive, measuring nothing. This ends every event loop, those of open message boxes too
  // (without a running loop there is nothing to end).
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exit_status_);
}

void MainWindow::EndSession() {
  EndWithoutQuestion();
  StopWriters();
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

void MainWindow::SetProbeLine(const std::string& text) {
  static_text2_->setText(ToQt(text));
}
void MainWindow::SetStatisticsLine(const std::string& text) {
  static_text3_->setText(ToQt(text));
}
void MainWindow::SetApplicationTitle(const std::string& text) {
  application_title_ = ToQt(text);
  UpdateTitle();
}

void MainWindow::SetWindowCaption(const std::string& text) {
  caption_ = ToQt(text);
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

void MainWindow::SetCountdownCaption(const std::string& text) {
  countd_->setText(ToQt(text));
}

void MainWindow::SetAlarmIndicator(AlarmQuantity quantity, const AlarmIndicator& indicator) {
  QLabel* label = quantity == AlarmQuantity::Temperature ? tempalarmst_ : humialarmst_;
  label->setText(ToQt(indicator.text));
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
  QMessageBox::information(this, QString(), ToQt(text));
}

void MainWindow::ShowError(const std::string& text) {
  // Every message also goes to standard error: a hidden program or a service has no other voice.
  WriteDiagnosticLine(text);
  if (in_shutdown_) {
    // A failed save at the end: the program must not end as if all went well, and a box that is
    // not modal would vanish with the program before anyone saw it.
    exit_status_ = 1;
    if (!closing_without_question_ && isVisible()) {
      QMessageBox box(QMessageBox::NoIcon, QString(), ToQt(text), QMessageBox::Ok, this);
      box.setObjectName("ErrorBox");
      box.exec();
    }
    return;
  }
  // Not modal: the measuring goes on while the box is open. The same text is shown once at a time.
  const QString message = ToQt(text);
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
  return QMessageBox::question(this, QStringLiteral("Warning!"), ToQt(text), QMessageBox::Yes | QMessageBox::No) ==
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
  inputs.HistoryFile = [this] { return reader_->HistoryFile(); };
  http_ = std::make_unique<HttpListener>(std::move(inputs), port);
  http_form_ = new Thttpform(http_->LogLines(), this);
  connect(http_.get(), &HttpListener::LogChanged, http_form_, &Thttpform::ShowLogChange);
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

void MainWindow::ShowHistory() {
  if (!history_window_) {
    history_window_ = new HistoryWindow(
        [this] {
          return HistoryForm::Source{reader_->HistoryFile(), state_.probe.serial, state_.locale,
                                     state_.decimal_separator};
        },
        [this] { return services_.clock->UnixMs() / 1000; }, nullptr);
  }
  history_window_->show();
  history_window_->raise();
  history_window_->activateWindow();
}

HistoryWindow* MainWindow::History() const {
  return history_window_;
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
    status_text_->setText(ToQt(*text));
  }
  // Only the strips of the old and the new line are repainted, never the chart.
  if (!dirty.isEmpty()) client_->update(dirty);
}

void MainWindow::ReportMqtt(const std::string& line) {
  WriteDiagnosticLine(line);
  QMetaObject::invokeMethod(
      this,
      [this, line] {
        if (http_) http_->AddLogLine(" " + line);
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
