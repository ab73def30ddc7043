// The main window's controls and their layout: the readout, the lines below it, the chart area.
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

// Builds the controls of the client area at fixed pixel places and fits their texts into them.
// BuildControls creates the widgets and ties them to state_ and RedrawChart; FitFonts then chooses
// fonts by measuring sample texts, while SetMainDisplay shrinks and wraps each text it is given.
// ClientArea shows an image of its own size and turns mouse events into signals for the window.
// BuildControls has to run before BuildMenu, which hands the readout label to the air line view,
// and ApplyChartVisible and SetAirLine need both to have run.
void SetHint(QWidget* w, const QString& hint) {
  w->setToolTip(hint);
  w->setStatusTip(hint);
}

// Takes the colour from the palette's disabled group, so a label that stays enabled can still look
// greyed out.
QColor GreyText(const QWidget* w) {
  return QApplication::palette(w).color(QPalette::Disabled, QPalette::WindowText);
}

namespace {

// The largest font, no larger than `font`, in which every sample fits `width` pixels: a narrower
// face of the same family first, then smaller sizes.
QFont FittingFont(QFont font, const QStringList& samples, int width) {
  // True only if every sample fits; one line that is too wide rejects the font.
  auto fits = [&](const QFont& f) {
    const QFontMetrics metrics(f);
    for (const QString& s : samples) {
      if (metrics.horizontalAdvance(s) > width) return false;
    }
    return true;
  };
  // QFontInfo gives the size really used, in pixels, even for a font set in points, where
  // QFont::pixelSize() returns -1. All three widths are tried before the size drops, so a
  // condensed 12 pixel face wins over a normal one of 11.
  for (int px = QFontInfo(font).pixelSize(); px >= 6; --px) {
    for (int stretch : {100, int(QFont::SemiCondensed), int(QFont::Condensed)}) {
      QFont f = font;
      f.setPixelSize(px);
      f.setStretch(stretch);
      if (fits(f)) return f;
    }
  }
  // Nothing fitted: the smallest and narrowest choice is returned, and the text may still be too
  // wide.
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
      // Starts at one character, so each pass takes something off the line and the loop ends even
      // when a single character is wider than `width`.
      int fit = 1;
      while (fit < line.size() && metrics.horizontalAdvance(line.left(fit + 1)) <= width)
        ++fit;
      // The search starts at index fit, the first character that no longer fits, because a blank
      // there is a perfect place to break. A blank counts only in the second half: with fit = 10,
      // one at 6 to 10 is used, while one at 5 or before is passed over and the word is cut at 10.
      const int blank = line.lastIndexOf(' ', fit);
      const int cut = blank > fit / 2 ? blank : fit;
      out << line.left(cut);
      // The blank at the break is dropped, so the next line does not start with it; a cut inside a
      // word loses nothing.
      line = line.mid(blank == cut ? cut + 1 : cut);
    }
    // The rest that fits; an empty line of the input is kept as well.
    out << line;
  }
  return out.join('\n');
}

// The widest readout: negative temperatures and full humidity, six characters each.
QStringList WidestReadouts(char sep, const LocaleFacts& locale) {
  // Month, day, hour, minute and second all have two digits, so a format without leading zeros
  // gets no shorter.
  const double stamp = ToOleDate({2028, 12, 28, 20, 28, 28, 0});
  // Two samples, because in a proportional font it depends on the face whether -40 or -48.88 takes
  // more room.
  const ChartPoint negative{-40, -40, 100, 100, -40, 100, stamp};
  const ChartPoint wide{-48.88f, 100, 100, 100, -48.88f, 100, stamp};
  return {ToQt(ChartReadout(negative, sep, locale)), ToQt(ChartReadout(wide, sep, locale))};
}

// The widest statistics lines: negative temperatures, spreads of three digits, humidity at 100.
QStringList WidestStatistics(char sep) {
  QStringList out;
  const ChartPoint ranges[][2] = {{{-40, -10, 0, 100, -20, 50, 1000}, {-40, -10, 0, 100, -20, 50, 1000}},
                                  {{-48.88f, 100, 10, 100, 20, 50, 1000}, {-48.88f, 100, 10, 100, 20, 50, 1000}}};
  for (const auto& range : ranges) {
    // A scratch chart, new for each pair, so the live chart is untouched and no sample affects the
    // next. The line comes from UpdateChartStatistics itself, so the measured width follows its
    // format and separator.
    ChartState chart;
    chart.ChartDepth = 1;
    chart.ChartStore[3999] = range[0];
    chart.ChartStore[4000] = range[1];
    out << ToQt(UpdateChartStatistics(chart, -40, 100, sep).StatisticsLine);
  }
  return out;
}

}  // namespace

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is held, and the chart cursor would
  // not follow a plain hover.
  setMouseTracking(true);
  // Qt then does not clear the background before painting. This relies on paintEvent covering the
  // whole exposed area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A change of size replaces the image with one filled in the window colour, so the old drawing is
// lost and the chart must be drawn again afterwards.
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
  // Image and widget share one coordinate system, so the exposed rectangle serves as both target
  // and source.
  p.drawImage(event->rect(), image(), event->rect());
}

void ClientArea::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit mouseMoved(pos.x(), pos.y());
}

// Reacts to the press of any button, not to the release.
void ClientArea::mousePressEvent(QMouseEvent*) {
  emit clicked();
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
  QFont big(platform::kNativeTypefaces.readout);
  // Must be set in pixels: SetMainDisplay starts its loop from display_font_.pixelSize(), which
  // would be -1 for a font set in points.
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

  // An ordinary child at a fixed place, not installed with setStatusBar(), so it belongs to the
  // client area and its height is part of the client size.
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
    // Checked before the toggled handlers are connected, so this first state neither redraws the
    // chart nor writes to state_.menu.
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
  // The labels have only a position so far; adjustSize() has to follow both the font and the text
  // to give the right size.
  tempalarmst_->setText(ToQt(kHighAlarmSymbol));
  humialarmst_->setText(ToQt(kLowAlarmSymbol));
  tempalarmst_->adjustSize();
  humialarmst_->adjustSize();

  alarm_window_ = new AlarmWindow(state_.settings, this);
  connect(alarm_window_, &AlarmWindow::visibilityChanged, this, [this](bool) { RedrawChart(); });
  // The separator and the settings file are passed as functions, which read state_ and reader_ at
  // the time of the call and so see later changes.
  probe_info_window_ = new ProbeInfoWindow(
      state_.probe, state_.settings,
      {[this] { return state_.decimal_separator; }, [this] { return reader_->SettingsFile(); }, {}}, this);
  // While the probe is lost its line says so; the new name shows when it is back.
  connect(probe_info_window_, &ProbeInfoWindow::probeLineChanged, this, [this](const QString& text) {
    if (!state_.probe_status.lost) static_text2_->setText(text);
  });
}

void MainWindow::SetClientSize(int width, int height) {
  // Fixing the central widget makes adjustSize() fit the window around it, with the menu bar added
  // on top.
  client_->setFixedSize(width, height);
  adjustSize();
}

void MainWindow::SetMainDisplay(const std::string& text) {
  // The values fit the large type; a longer text (the reason a start failed) is wrapped in the
  // largest type that shows it whole.
  display_text_ = text;
  const QString t = ToQt(text);
  const QSize box = maindisplayst_->contentsRect().size();
  QFont font = display_font_;
  QString shown = t;
  // Each size wraps the original text again, since a smaller font fits more on a line. If even 7
  // pixels is too tall, that last attempt is shown and cut off by the label.
  for (int px = display_font_.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    const QFontMetrics metrics(font);
    shown = WrapToWidth(t, metrics, box.width());
    // Only the height needs a test, as WrapToWidth has already limited the width.
    if (metrics.boundingRect(QRect(QPoint(), box), Qt::AlignLeft | Qt::AlignTop, shown).height() <= box.height()) break;
  }
  maindisplayst_->setFont(font);
  maindisplayst_->setText(shown);
}

// Needs the locale and the decimal separator in state_ to be set. It starts from the labels'
// present fonts, so a second call cannot return to a larger size than the first one chose.
void MainWindow::FitFonts() {
  const LocaleFacts& locale = state_.locale;
  QFont readout = status_text_->font();
  // The status bar's label: its width less the status bar's margins and the frame of the label.
  const int readout_width = status_bar_->width() - 12;
  status_text_->setFont(FittingFont(readout, WidestReadouts(state_.decimal_separator, locale), readout_width));
  static_text3_->setFont(FittingFont(static_text3_->font(), WidestStatistics(state_.decimal_separator),
                                     static_text3_->width() - 2 * static_text3_->margin()));
}

void MainWindow::SetAirLine(bool visible, const std::string& text) {
  air_line_->Set(visible, ToQt(text));
}

void MainWindow::ApplyChartVisible(bool visible, int client_width, int client_height) {
  chartvmi_->setChecked(visible);
  for (QWidget* w : std::initializer_list<QWidget*>{temptoggle_, humitoggle_, static_text2_, static_text3_})
    w->setVisible(visible);
  // A menu is taken off the bar through its action; hiding the QMenu itself would only close its
  // popup.
  chart_menu_->menuAction()->setVisible(visible);
  countd_->setVisible(visible);
  SetClientSize(client_width, client_height);
  air_line_->Fit();
  // Comes last, because a new client size has replaced the image with an empty one.
  RedrawChart();
}
