#include "core/probe_info_form.h"

#include <cmath>

#include "common/format.h"
#include "platform/platform.h"
#include "storage/config_file.h"

std::string ProbeIdentityText(const ProbeIdentity& probe) {
  return "Probe handle:   " + FormatInt(probe.handle) + "\n" + "Serial number:    " + probe.serial + "\n" +
         "Calibration date: " + probe.cal_date + "\n" + "Hardware version: " + probe.hw_version + "\n" +
         "Variant info:     " + probe.variant + "\n" + "Driver version:   " + probe.driver_version + "\n" +
         "USB port version: " + probe.usb_version;
}

std::string ProbeCalibrationText(const Settings& settings, char decimal_separator) {
  return "Probe calibration\n" +
         FormatF("Temp. offset: %7.4f\nTemp. multi.: %7.4f\nHumi. offset: %7.4f\nHumi. multi.: %7.4f\n",
                 {settings.TempAdd, settings.TempMul, settings.HumiAdd, settings.HumiMul}, decimal_separator) +
         "\n" + settings.CalInfo;
}

std::string ProbeLineText(const ProbeIdentity& probe, const Settings& settings) {
  return "Probe: " + probe.serial + " - " + probe.cal_date + " : " + settings.ProbeName + " - " +
         settings.ProbeDescription;
}

ProbeInfoFormValues ProbeInfoFormShow(const ProbeIdentity& probe, const Settings& settings, char decimal_separator) {
  ProbeInfoFormValues v;
  v.prbl = ProbeIdentityText(probe);
  v.name = settings.ProbeName;
  v.description = settings.ProbeDescription;
  v.webportu = settings.HttpPort;
  v.prbcalinfol = ProbeCalibrationText(settings, decimal_separator);
  return v;
}

void WebPortChange(double value, Settings& settings) {
  settings.HttpPort = ClampToInt(std::round(value));
}

SaveProbeInfoResult SaveProbeInfo(const std::string& name, const std::string& description, const ProbeIdentity& probe,
                                  Settings& settings, const std::string& settings_file, char decimal_separator) {
  settings.ProbeName = name;
  settings.ProbeDescription = description;
  SaveProbeInfoResult result;
  platform::FileResult saved = SaveProbeInfoFile(settings_file, settings, probe.serial, decimal_separator);
  if (!saved.ok) {
    result.error = platform::FileOperationErrorText("REWRITE", saved);
    return result;
  }
  result.probe_line = ProbeLineText(probe, settings);
  return result;
}
