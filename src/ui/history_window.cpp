/*
 * Shows the long-term history and turns clicks into calls on a HistoryForm, which holds the chosen
 * range and its data. A range button, Back, Forward or the minute timer first changes form_ and
 * then calls Refresh, which copies title, button states, picture and statistics out of it. The
 * plot keeps the drawn picture as an image and reports the pointer's x by a signal, from which the
 * form makes the readout text. The exports use the form's rows and the plot's image, so they match
 * the last update.
 */
#include "ui/history_window.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/adapters/text.h"
#include "ui/qpainter_surface.h"
#include "web/history_http.h"

namespace {

// The order must follow the values of HistoryRangeKind: the index becomes the button's id, Choose
// gets it cast to the kind, and Refresh casts the kind back to an index.
constexpr const char* kRangeCaptions[5] = {"&Day", "&Week", "&Month", "&Year", "&All"};
constexpr const char* kRangeObjects[5] = {"historyday", "historyweek", "historymonth", "historyyear", "historyall"};

}  // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent) {
  setObjectName("historyplot");
  setFixedSize(kHistorySvgWidth, kHistorySvgHeight);
  // Without tracking, move events would come only while a mouse button is held.
  setMouseTracking(true);
  layout_ = HistoryLayoutFor(kHistorySvgWidth, kHistorySvgHeight);
  image_ = QImage(kHistorySvgWidth, kHistorySvgHeight, QImage::Format_RGB32);
  // A new QImage has undefined pixels; white covers a paint before the first Redraw.
  image_.fill(Qt::white);
}

void HistoryPlot::Redraw(const HistoryPicture& picture) {
  {
    // The inner block ends the surface before the image is painted or saved.
    QPainterSurface surface(image_);
    DrawHistory(surface, layout_, picture);
  }
  update();
}

void HistoryPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
  // The line is drawn on the widget, not into image_: moving it needs no new drawing of the
  // history, and a saved PNG does not contain it. The right edge is exclusive.
  if (cursor_x_ >= layout_.left && cursor_x_ < layout_.right) {
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(cursor_x_, layout_.top, cursor_x_, layout_.bottom - 1);
  }
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event) {
  cursor_x_ = event->position().toPoint().x();
  update();
  emit pointerMoved(cursor_x_);
}

void HistoryPlot::leaveEvent(QEvent*) {
  // A column outside the widget stands for no pointer. No pointerMoved goes out, so the readout
  // keeps its last text.
  cursor_x_ = -1;
  update();
}

HistoryWindow::HistoryWindow(std::function<HistoryForm::Source()> source, std::function<int64_t()> now, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)), now_(std::move(now)) {
  setObjectName("HistoryWindow");
  setWindowTitle("History");
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    range_buttons_[i] = new QPushButton(kRangeCaptions[i], this);
    range_buttons_[i]->setObjectName(kRangeObjects[i]);
    range_buttons_[i]->setCheckable(true);
    group->addButton(range_buttons_[i], i);
    row->addWidget(range_buttons_[i]);
  }
  // idClicked comes from clicks and not from setChecked, so Refresh can check a button without
  // loading the range again.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { Choose(static_cast<HistoryRangeKind>(id)); });
  row->addSpacing(16);
  back_ = new QPushButton(QStringLiteral("\u25C0 &Back"), this);
  back_->setObjectName("historyback");
  forward_ = new QPushButton(QStringLiteral("&Forward \u25B6"), this);
  forward_->setObjectName("historyforward");
  connect(back_, &QPushButton::clicked, this, [this] {
    form_.Back(now_());
    Refresh();
  });
  connect(forward_, &QPushButton::clicked, this, [this] {
    form_.Forward(now_());
    Refresh();
  });
  row->addWidget(back_);
  row->addWidget(forward_);
  row->addStretch(1);
  auto* csv = new QPushButton("Export &CSV", this);
  csv->setObjectName("historycsv");
  auto* png = new QPushButton("Save &PNG", this);
  png->setObjectName("historypng");
  connect(csv, &QPushButton::clicked, this, [this] { AskExportCsv(); });
  connect(png, &QPushButton::clicked, this, [this] { AskSavePng(); });
  row->addWidget(csv);
  row->addWidget(png);
  column->addLayout(row);

  plot_ = new HistoryPlot(this);
  column->addWidget(plot_);
  readout_ = new QLabel(" ", this);
  readout_->setObjectName("historyreadout");
  statistics_ = new QLabel(" ", this);
  statistics_->setObjectName("historystatistics");
  column->addWidget(readout_);
  column->addWidget(statistics_);
  // The window takes its size from the layout and the user cannot resize it, in keeping with the
  // plot's fixed size.
  column->setSizeConstraint(QLayout::SetFixedSize);
  connect(plot_, &HistoryPlot::pointerMoved, this,
          [this](int x) { readout_->setText(ToQt(form_.CursorText(plot_->layout(), x))); });

  // The minutes of the current period keep coming while the window is open.
  reload_ = new QTimer(this);
  reload_->setInterval(60000);
  connect(reload_, &QTimer::timeout, this, [this] {
    // The timer runs from construction on. A hidden window can skip the reload because the next
    // show reads everything again.
    if (!isVisible()) return;
    form_.Reload(now_());
    Refresh();
  });
  reload_->start();
}

void HistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A restore from minimized keeps the chosen range and period; a new showing starts with the
  // current day.
  if (event->spontaneous()) return;
  form_.Show(source_(), HistoryRangeKind::Day, now_());
  Refresh();
}

void HistoryWindow::Choose(HistoryRangeKind kind) {
  // Asks source_ again, so a changed probe or database takes effect here, while Back, Forward and
  // Reload pass on only the time.
  form_.Show(source_(), kind, now_());
  Refresh();
}

void HistoryWindow::Refresh() {
  setWindowTitle(ToQt(form_.WindowTitle()));
  range_buttons_[static_cast<int>(form_.kind())]->setChecked(true);
  const bool all = form_.kind() == HistoryRangeKind::All;
  back_->setEnabled(!all);
  // Forward needs a period that has ended: with range.to at 86400 it is enabled from now_() =
  // 86400 on, but not at 86399. The minute timer's Refresh enables it when a period ends while the
  // window is open.
  forward_->setEnabled(!all && form_.picture().range.to <= now_());
  plot_->Redraw(form_.picture());
  statistics_->setText(ToQt(form_.StatisticsLine()));
  // The old readout belonged to the previous picture; the next pointer move fills it again.
  readout_->setText(" ");
}

bool HistoryWindow::ExportCsv(const QString& path) {
  QFile file(path);
  const std::string csv = form_.Csv();
  // QFile buffers, so a full disk may show only at the flush; a short write counts as failure too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) || !file.flush()) {
    QMessageBox::warning(this, "History", "The CSV file could not be written: " + file.errorString() + "\n" + path);
    return false;
  }
  return true;
}

bool HistoryWindow::SavePng(const QString& path) {
  // The format is named, so the file is a PNG whatever suffix the user typed.
  if (!plot_->image().save(path, "PNG")) {
    QMessageBox::warning(this, "History", "The picture could not be saved:\n" + path);
    return false;
  }
  return true;
}

void HistoryWindow::AskExportCsv() {
  const QString path =
      QFileDialog::getSaveFileName(this, "Export CSV", ToQt(form_.SuggestedFileName(".csv")), "CSV files (*.csv)");
  // An empty path means the dialog was cancelled: nothing is written and no message appears.
  if (!path.isEmpty()) ExportCsv(path);
}

void HistoryWindow::AskSavePng() {
  const QString path =
      QFileDialog::getSaveFileName(this, "Save PNG", ToQt(form_.SuggestedFileName(".png")), "PNG pictures (*.png)");
  if (!path.isEmpty()) SavePng(path);
}
