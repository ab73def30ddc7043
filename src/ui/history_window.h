#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "core/history_form.h"

class QLabel;
class QPushButton;
class QTimer;

/// The picture of the history with a cursor line that follows the pointer.
class HistoryPlot : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryPlot(QWidget* parent);
  QImage& image() { return image_; }
  const HistoryLayout& layout() const { return layout_; }
  void Redraw(const HistoryPicture& picture);

 signals:
  void pointerMoved(int x);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QImage image_;
  HistoryLayout layout_;
  int cursor_x_ = -1;
};

/// "History": the long-term history of the probe over a day, week, month, year or everything,
/// with back and forward, a cursor readout, the range's statistics, CSV export and a PNG of the
/// picture. Created once; each show reads the current period afresh.
class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  /// `source` names the database and the probe at each show; `now` is the wall clock in UTC seconds.
  HistoryWindow(std::function<HistoryForm::Source()> source, std::function<int64_t()> now, QWidget* parent = nullptr);
  HistoryForm& form() { return form_; }
  HistoryPlot* plot() { return plot_; }
  /// Writes the shown rows as CSV or the picture as PNG; false with a message box on failure.
  bool ExportCsv(const QString& path);
  bool SavePng(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(HistoryRangeKind kind);
  void Refresh();
  void AskExportCsv();
  void AskSavePng();

  std::function<HistoryForm::Source()> source_;
  std::function<int64_t()> now_;
  HistoryForm form_;
  HistoryPlot* plot_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* statistics_ = nullptr;
  QPushButton* range_buttons_[5] = {};
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QTimer* reload_ = nullptr;
};
