#pragma once

#include <optional>
#include <string>

#include "probe/probe.h"
#include "storage/settings.h"

/// The texts and values of the probe information window.
struct ProbeInfoFormValues {
  std::string prbl;         ///< the seven identity lines
  std::string prbcalinfol;  ///< the calibration lines
  std::string name;         ///< LabeledEdit1
  std::string description;  ///< LabeledEdit2
  int webportu = 0;         ///< HttpPort as it stands; the spin box keeps it within its range
};

/// Seven lines joined by LF: handle, serial, calibration date, hardware, variant, driver, USB.
std::string ProbeIdentityText(const ProbeIdentity& probe);

/// "Probe calibration\n", the four "%7.4f" lines, an empty line, then CalInfo.
std::string ProbeCalibrationText(const Settings& settings, char decimal_separator);

/// The main window's probe line after a save.
std::string ProbeLineText(const ProbeIdentity& probe, const Settings& settings);

/// FormShow: everything filled afresh from the current values.
ProbeInfoFormValues ProbeInfoFormShow(const ProbeIdentity& probe, const Settings& settings, char decimal_separator);

/// webportuChange: the spin box's value, rounded, into HttpPort.
void WebPortChange(double value, Settings& settings);

struct SaveProbeInfoResult {
  std::optional<std::string> error;       ///< the message box text when the file could not be written
  std::optional<std::string> probe_line;  ///< the new probe line after a successful save
};

/// Button1Click: name and description go into the settings first (they stay even when the save
/// fails), then the probe's keys are written to `settings_file`.
SaveProbeInfoResult SaveProbeInfo(const std::string& name, const std::string& description, const ProbeIdentity& probe,
                                  Settings& settings, const std::string& settings_file, char decimal_separator);
