#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "storage/settings.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

/// The probe information window ("ProbeInfof"): not modal, created once and hidden; each show
/// refills it. Saving writes the probe's keys and hands the new probe line to the main window.
class ProbeInfoWindow : public QDialog {
  Q_OBJECT
 public:
  struct Services {
    std::function<char()> decimal_separator;     ///< the separator in force
    std::function<std::string()> settings_file;  ///< the configuration file to write
    /// Shows a failure; a plain modal information box when empty.
    std::function<void(const QString&)> show_message;
  };
  ProbeInfoWindow(const ProbeIdentity& probe, Settings& settings, Services services, QWidget* parent = nullptr);

 signals:
  /// The main window's probe line after a successful save.
  void probeLineChanged(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  /// Lays the two columns out for these texts and shows them.
  void FitToTexts(const QString& identity, const QString& calibration);
  void Button1Click();
  void Button2Click();
  void webportuChange(int value);

  const ProbeIdentity& probe_;
  Settings& settings_;
  Services services_;
  QLabel* prbl_;
  QLabel* prbcalinfol_;
  QLineEdit* name_edit_;
  QLineEdit* description_edit_;
  QPushButton* button1_;
  QPushButton* button2_;
  QSpinBox* webportu_;

  static constexpr int kDesignedWidth = 513, kDesignedHeight = 305;
  static constexpr int kTextTop = 27;
  static constexpr int kCalibrationLeft = 280, kCalibrationWidth = 208, kCalibrationHeight = 134;
  struct Placed {
    QWidget* widget;
    int designed_y;
  };
  std::vector<Placed> below_texts_;
};
