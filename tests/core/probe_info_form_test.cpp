/*
 * Checks the texts a probe information form shows and what its edits do to the settings and the
 * ini file. The functions are called directly with a sample identity and settings, without a
 * window. Text and port tests compare results in memory; the save tests write into a temporary
 * folder, once with success and once against a path that cannot be written.
 */
#include "core/probe_info_form.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// The serial has a slash and the file serial a dash, so the expected texts and ini keys show which
// of the two was used.
ProbeIdentity Probe() {
  ProbeIdentity p;
  p.handle = 1;
  p.serial = "12/345";
  p.file_serial = "12-345";
  p.cal_date = "2013-01-02";
  p.hw_version = "HW 2";
  p.variant = "TH";
  p.driver_version = "1.0.4";
  p.usb_version = "2.0";
  return p;
}

// Multipliers of 1 leave a reading unchanged, which is the neutral calibration the first expected
// text shows.
Settings Defaults() {
  Settings s;
  s.TempMul = 1;
  s.HumiMul = 1;
  s.HttpPort = 8080;
  return s;
}

TEST(ProbeInfoForm, IdentityLines) {
  EXPECT_EQ(ProbeIdentityText(Probe()),
            "Probe handle:   1\n"
            "Serial number:    12/345\n"
            "Calibration date: 2013-01-02\n"
            "Hardware version: HW 2\n"
            "Variant info:     TH\n"
            "Driver version:   1.0.4\n"
            "USB port version: 2.0");
  // A failed open: the negative handle is shown as it is, and labels without a value keep their
  // lines.
  ProbeIdentity none;
  none.handle = -3;
  none.driver_version = "1.0.4";
  EXPECT_EQ(ProbeIdentityText(none),
            "Probe handle:   -3\n"
            "Serial number:    \n"
            "Calibration date: \n"
            "Hardware version: \n"
            "Variant info:     \n"
            "Driver version:   1.0.4\n"
            "USB port version: ");
}

TEST(ProbeInfoForm, CalibrationLines) {
  Settings s = Defaults();
  // Each number is right-aligned in eight places after the colon, so a minus sign or a second
  // digit does not shift the column. With no CalInfo the text still ends in the blank line.
  EXPECT_EQ(ProbeCalibrationText(s, '.'),
            "Probe calibration\nTemp. offset:  0.0000\nTemp. multi.:  1.0000\nHumi. offset:  0.0000\n"
            "Humi. multi.:  1.0000\n\n");
  s.TempAdd = -0.35f;
  s.TempMul = 1.02f;
  s.HumiAdd = 12.5f;
  // Four decimals therefore give 0,9876, where the decimal value as written would suggest 0,9877.
  s.HumiMul = 0.98765f;  // 0.98764997 in single precision
  s.CalInfo = "checked 2013";
  EXPECT_EQ(ProbeCalibrationText(s, ','),
            "Probe calibration\nTemp. offset: -0,3500\nTemp. multi.:  1,0200\nHumi. offset: 12,5000\n"
            "Humi. multi.:  0,9876\n\nchecked 2013");
}

TEST(ProbeInfoForm, ShowAndPort) {
  Settings s = Defaults();
  s.ProbeName = "Lab";
  s.ProbeDescription = "North wall";
  ProbeInfoFormValues v = ProbeInfoFormShow(Probe(), s, '.');
  EXPECT_EQ(v.name, "Lab");
  EXPECT_EQ(v.description, "North wall");
  EXPECT_EQ(v.webportu, 8080);
  EXPECT_EQ(v.prbl, ProbeIdentityText(Probe()));
  const struct {
    double value;
    int port;
  } cases[] = {{81.0, 81}, {80.4, 80}, {80.5, 81}, {65534.0, 65534}};
  // 80.5 must become 81: rounding halves to the even number would give 80, and so would cutting
  // off the fraction.
  for (const auto& c : cases) {
    WebPortChange(c.value, s);
    EXPECT_EQ(s.HttpPort, c.port) << c.value;
  }
}

TEST(ProbeInfoForm, SaveWritesTheProbeKeysAndGivesTheProbeLine) {
  TempDir dir;
  Settings s = Defaults();
  SaveProbeInfoResult r = SaveProbeInfo("Lab", "North wall", Probe(), s, dir / "Tavrel.ini", '.');
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.probe_line, "Probe: 12/345 - 2013-01-02 : Lab - North wall");
  EXPECT_EQ(s.ProbeName, "Lab");
  const std::string ini = ReadWholeFile(dir / "Tavrel.ini");
  EXPECT_NE(ini.find("12/345name=Lab"), std::string::npos) << ini;
  EXPECT_NE(ini.find("12/345desrc=North wall"), std::string::npos) << ini;
  // The port comes from the settings, not from the arguments, and is saved under the same serial
  // as the names.
  EXPECT_NE(ini.find("12/345HttpPort=8080"), std::string::npos) << ini;
}

TEST(ProbeInfoForm, FailedSaveKeepsTheNewNamesAndReports) {
  TempDir dir;
  // A plain file stands where the path below needs a folder, so the ini file cannot be created.
  WriteWholeFile(dir / "plain", "x");
  Settings s = Defaults();
  const std::string file = dir / "plain/Tavrel.ini";
  SaveProbeInfoResult r = SaveProbeInfo("Lab", "North wall", Probe(), s, file, '.');
  EXPECT_EQ(r.error, "Error in file operation REWRITE: " + platform::SystemErrorText(kErrorFileAsFolder) + "\n" + file);
  EXPECT_FALSE(r.probe_line);
  // The names are taken into the settings although nothing reached the disk, so they hold for the
  // running program.
  EXPECT_EQ(s.ProbeName, "Lab");
  EXPECT_EQ(s.ProbeDescription, "North wall");
}

}  // namespace
