#pragma once

#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/reader.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class AirLineView;
class AlarmWindow;
class HistoryWindow;
class HistoryWriter;
class ProbeInfoWindow;
class HttpListener;
class Thttpform;
class MqttLink;
class ProbeThread;
class UiPoster;

/// The client area below the menu bar: child controls at fixed places and the chart, painted from
/// an image of the whole area so the cursor line can be drawn and erased with an exclusive-or pen.
class ClientArea : public QWidget {
  Q_OBJECT
 public:
  explicit ClientArea(QWidget* parent);
  /// The image of the client area, at its current size (a window that was never shown has had no
  /// resize event).
  QImage& image();

 signals:
  void clicked();
  void mouseMoved(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

/// The main window: shows and forwards; the work is done by the Reader core.
class MainWindow : public QMainWindow, public MainView, public StartupHooks {
  Q_OBJECT
 public:
  struct Services {
    ProbeDriver* driver;
    const Clock* clock;
    Launcher* launcher;
    const FolderSource* folders;
    /// Where the driver's calls run; null: a probe thread of the window's own.
    ProbeCalls* probe_calls = nullptr;
  };
  MainWindow(Services services, std::vector<std::string> args, QWidget* parent = nullptr);
  ~MainWindow() override;

  AppState& state() { return state_; }
  Reader& reader() { return *reader_; }
  /// The HTTP server, once start-up created it.
  HttpListener* Http() const { return http_.get(); }
  /// The HTTP server's log window, made with the server.
  Thttpform* HttpForm() const;
  /// The history window, once "History..." opened it.
  HistoryWindow* History() const;
  /// "History...": shows the history window, made at the first use.
  void ShowHistory();

  /// Shows the window, or with "/H" among the arguments starts without ever mapping it.
  void Launch();
  /// Ends the program cleanly without the close question (termination signal, session end).
  void EndWithoutQuestion();
  /// The exit status main() returns after the event loop: 1 when the save at the end failed.
  int ExitStatus() const { return exit_status_; }
  /// A driver call did not return at the close: it still runs, so the program must end without
  /// unloading the driver.
  bool ProbeAbandoned() const { return reader_->ProbeAbandoned(); }
  /// The session manager's request to save before a log-off: saves the chart. The log-off may
  /// still be cancelled; only the session's quit ends the program without the question.
  void CommitSessionData();
  /// The session ends now and the process with it: the end of EndWithoutQuestion, and the last
  /// minutes and the MQTT goodbye out before this returns, since nothing after it is sure to run.
  void EndSession();

  // MainView
  void SetMainDisplay(const std::string& text) override;
  void SetProbeLine(const std::string& text) override;
  void SetStatisticsLine(const std::string& text) override;
  void SetApplicationTitle(const std::string& text) override;
  void SetWindowCaption(const std::string& text) override;
  void SetCountdownCaption(const std::string& text) override;
  void SetIntervalItemChecked(int choice) override;
  void SetStoreAllChecked(bool checked) override;
  void SetAirLine(bool visible, const std::string& text) override;
  void ApplyChartVisible(bool visible, int client_width, int client_height) override;
  void SetAlarmIndicator(AlarmQuantity quantity, const AlarmIndicator& indicator) override;
  void StartMeasurementTimer() override;
  void StopMeasurementTimer() override;
  void StartExitTimer() override;
  void ExitProgram(int code) override;
  void ShowInfo(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  void ShowStatusMessage(const std::string& text, const std::string& brief) override;
  void ExitWithMessage(const std::string& text, int code) override;

  // StartupHooks
  void CreateHttpServer(int port) override;
  void HideMainWindow() override;
  void PostMinimizeRequest() override;
  void RedrawChart() override;
  void ApplySavedPosition(int x, int y) override;
  void StartUpFinished() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void BuildControls();
  void BuildMenu();
  void SetClientSize(int width, int height);
  void Shutdown();
  /// Stops the MQTT client and the history writer, each waiting a few seconds at most for what it
  /// still has to send or write.
  void StopWriters();
  void ShowChartCursor(int x, int y);
  /// A status line of the MQTT side, from any thread: standard error and the server log.
  void ReportMqtt(const std::string& line);
  void StartUp();
  void UpdateTitle();
  void FitFonts();

  AppState state_;
  Services services_;
  std::vector<std::string> args_;
  std::unique_ptr<UiPoster> poster_;
  std::unique_ptr<ProbeThread> probe_thread_;
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<MqttLink> mqtt_;
  std::unique_ptr<HistoryWriter> history_;
  std::unique_ptr<HttpListener> http_;
  bool started_ = false;
  bool shut_down_ = false;
  bool closing_without_question_ = false;
  bool in_shutdown_ = false;
  int exit_status_ = 0;
  bool hidden_by_switch_ = false;
  QString application_title_ = QStringLiteral("Tavrel");
  QString caption_;
  QFont display_font_;
  std::string display_text_;  ///< what maindisplayst shows, before wrapping

  ClientArea* client_ = nullptr;
  QLabel* maindisplayst_ = nullptr;
  QLabel* static_text2_ = nullptr;
  QLabel* static_text3_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  QLabel* status_text_ = nullptr;
  QPushButton* temptoggle_ = nullptr;
  QPushButton* humitoggle_ = nullptr;
  QLabel* tempalarmst_ = nullptr;
  QLabel* humialarmst_ = nullptr;
  QTimer* timer1_ = nullptr;
  QTimer* endtimer_ = nullptr;

  QMenu* file_menu_ = nullptr;
  QMenu* chart_menu_ = nullptr;
  QAction* chartvmi_ = nullptr;
  QAction* storeallmi_ = nullptr;
  QAction* log_every_ = nullptr;
  QAction* http_item_ = nullptr;
  QActionGroup* interval_group_ = nullptr;
  std::vector<QAction*> interval_items_;
  QLabel* countd_ = nullptr;
  QToolButton* web_item_ = nullptr;

  std::unique_ptr<AirLineView> air_line_;
  AlarmWindow* alarm_window_ = nullptr;
  ProbeInfoWindow* probe_info_window_ = nullptr;
  Thttpform* http_form_ = nullptr;
  HistoryWindow* history_window_ = nullptr;
};
