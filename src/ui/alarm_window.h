#pragma once

#include <QDialog>

#include "storage/settings.h"

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QStatusBar;

/// The alarm settings window ("Alarmf"): not modal, created once and hidden; each show reloads the
/// controls from the settings, OK stores them, Cancel, Escape and the close button only hide it.
class AlarmWindow : public QDialog {
  Q_OBJECT
 public:
  explicit AlarmWindow(Settings& settings, QWidget* parent = nullptr);

  /// What the number fields hold right now, stored or not; the chart draws these as lines while
  /// the window is visible.
  struct Thresholds {
    double temp_high, temp_low, humi_high, humi_low;
  };
  Thresholds EnteredThresholds() const;

 signals:
  /// Shown or hidden: the chart must be redrawn with or without the threshold lines.
  void visibilityChanged(bool visible);
  /// A number field changed while the window is open.
  void thresholdsEdited();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormShow();
  void okbClick();
  void cancelbClick();
  QDoubleSpinBox* MakeField(const char* name, int left, int top, int width, const char* hint);

  Settings& settings_;
  QCheckBox* tempalcb_;
  QCheckBox* humialcb_;
  QDoubleSpinBox* temphis_;
  QDoubleSpinBox* templos_;
  QDoubleSpinBox* humihis_;
  QDoubleSpinBox* humilos_;
  QPushButton* okb_;
  QPushButton* cancelb_;
  QStatusBar* status_bar_;
};
