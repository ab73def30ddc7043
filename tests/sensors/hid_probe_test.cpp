// USB thermo-hygrometer sticks through the Linux sensors driver library: fixture sysfs trees as the
// kernel lays them out, and the nodes served by emulated sticks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "sensors/driver_fixture.h"
#include "sensors/stick_emulator.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace {

const Report kReading2305 = {0x80, 0x20, 0x09, 0x01, 0x11, 0x93, 0x00, 0x00};  // 23.05 °C, 44.99 %RH

class HidProbeTest : public LinuxSensorsDriverTest {
 protected:
  /// Plugs in an emulated stick as hidrawN.
  StickEmulator& Plug(int n, const StickTree::Stick& stick, const std::string& firmware,
                      const Report& reading = kReading2305) {
    sticks_.push_back(std::make_unique<StickEmulator>(firmware, reading));
    tree_.Add(n, stick, sticks_.back()->node());
    return *sticks_.back();
  }
  /// A stick of two interfaces: the keyboard as hidraw0, which answers like the stick but with
  /// other values, and the data interface as hidraw1.
  StickEmulator& PlugWithKeyboard(unsigned vendor, unsigned product, const std::string& firmware,
                                  const Report& reading) {
    StickTree::Stick keyboard = StickTree::Stick().Id(vendor, product).Keyboard();
    keyboard_ = &Plug(0, keyboard, firmware, {0x80, 0x20, 0x27, 0x0f, 0x27, 0x0f, 0, 0});
    return Plug(1, StickTree::Stick().Id(vendor, product), firmware, reading);
  }
  void AddHwmonSensor() {
    std::string chip = sys_ + "/devices/platform/soc/i2c-1/1-0044";
    fs::create_directories(chip + "/hwmon/hwmon2");
    WriteWholeFile(chip + "/hwmon/hwmon2/name", "sht3x\n");
    WriteWholeFile(chip + "/hwmon/hwmon2/temp1_input", "19500\n");
    WriteWholeFile(chip + "/hwmon/hwmon2/humidity1_input", "60000\n");
    fs::create_directories(sys_ + "/class/hwmon");
    fs::create_symlink("../../devices/platform/soc/i2c-1/1-0044/hwmon/hwmon2", sys_ + "/class/hwmon/hwmon2");
  }

  int16_t Open(const std::string& device = "") {
    fs::create_directories(sys_);
    setenv("TAVREL_SYSFS_ROOT", sys_.c_str(), 1);
    setenv("TAVREL_DEV_ROOT", dev_.c_str(), 1);
    setenv("TAVREL_SENSOR_DEVICE", device.c_str(), 1);
    handle_ = driver_->OpenUnit();
    return handle_;
  }
  std::string Info(int32_t index) {
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    driver_->GetUnitInfo(handle_, buffer, 30, index);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }

  TempDir dir_;
  std::string sys_ = dir_ / "sys";
  std::string dev_ = dir_ / "dev";
  StickTree tree_{sys_, dev_};
  std::vector<std::unique_ptr<StickEmulator>> sticks_;
  StickEmulator* keyboard_ = nullptr;
};

struct ModelCase {
  const char* label;
  unsigned vendor, product;
  std::string firmware;  // the bytes of the firmware reports
  Report reading;
  const char* model;
  float temperature, humidity;
};
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.label;
}

class HidModelTest : public HidProbeTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(HidModelTest, ReadsTheDataInterfaceNeverTheKeyboard) {
  const ModelCase& c = GetParam();
  StickEmulator& stick = PlugWithKeyboard(c.vendor, c.product, c.firmware, c.reading);
  ASSERT_EQ(Open(), 1) << Info(7);
  EXPECT_EQ(Info(3), std::string(c.model) + " via hidraw");
  float t = -1000, h = -1000;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Read(&t, &h), 1) << "reading " << i;
    EXPECT_FLOAT_EQ(t, c.temperature);
    EXPECT_FLOAT_EQ(h, c.humidity);
  }
  EXPECT_EQ(keyboard_->queries(), 0);
  EXPECT_EQ(stick.bad_frames(), 0) << "every query starts with the report number 0";
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, HidModelTest,
    ::testing::Values(ModelCase{"TEMPerHUM_V3_8", 0x1a86, 0xe025, FirmwareBytes("TEMPerHUM_V3.8"), kReading2305,
                                "TEMPerHUM_V3.8", 23.05f, 44.99f},
                      // Its name comes twice; the surplus reports must not be taken for the reading.
                      ModelCase{"TEMPerHUM_V3_9_repeats_its_name",
                                0x1a86,
                                0xe025,
                                FirmwareBytes("TEMPerHUM_V3.9") + FirmwareBytes("TEMPerHUM_V3.9"),
                                {0x80, 0x20, 0x09, 0x6d, 0x18, 0xd8, 0, 0},
                                "TEMPerHUM_V3.9",
                                24.13f,
                                63.60f},
                      ModelCase{"TEMPerHUM_V4_1_padded_with_NULs",
                                0x3553,
                                0xa001,
                                FirmwareBytes("TEMPerHUM_V4.1", '\0'),
                                {0x80, 0x20, 0x09, 0x39, 0x10, 0x36, 0, 0},
                                "TEMPerHUM_V4.1",
                                23.61f,
                                41.50f},
                      ModelCase{"TEMPerX_V3_3_below_freezing",
                                0x413d,
                                0x2107,
                                FirmwareBytes("TEMPerX_V3.3"),
                                {0x80, 0x80, 0xfe, 0x0c, 0x13, 0x88, 0, 0},
                                "TEMPerX_V3.3",
                                -5.00f,
                                50.00f},
                      ModelCase{"TEMPerX_V3_1_dry_air",
                                0x413d,
                                0x2107,
                                FirmwareBytes("TEMPerX_V3.1"),
                                {0x80, 0x80, 0x07, 0xd0, 0x00, 0x00, 0, 0},
                                "TEMPerX_V3.1",
                                20.00f,
                                0.00f}));

struct RefusedCase {
  const char* label;
  unsigned vendor, product;
  std::string firmware;
  const char* status;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.label;
}

class HidRefusedTest : public HidProbeTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HidRefusedTest, OpenFailsAndSaysWhy) {
  const RefusedCase& c = GetParam();
  StickEmulator& stick = Plug(1, StickTree::Stick().Id(c.vendor, c.product), c.firmware);
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(Info(7), c.status);
  float t = 0, h = 0;
  EXPECT_LT(Read(&t, &h), 1);
  if (c.vendor == 0x046d) {
    EXPECT_EQ(stick.queries(), 0) << "only the supported ids are asked";
  }
}

INSTANTIATE_TEST_SUITE_P(Sticks, HidRefusedTest,
                         ::testing::Values(RefusedCase{"temperature_only", 0x413d, 0x2107,
                                                       FirmwareBytes("TEMPerGold_V3.1"), "Unsupported TEMPerGold_V3.1"},
                                           RefusedCase{"two_temperatures", 0x3553, 0xa001,
                                                       FirmwareBytes("TEMPer2_V4.1", '\0'), "Unsupported TEMPer2_V4.1"},
                                           RefusedCase{"outer_probe", 0x413d, 0x2107, FirmwareBytes("TEMPerX_V3.2"),
                                                       "Unsupported TEMPerX_V3.2"},
                                           RefusedCase{"name_not_text", 0x1a86, 0xe025,
                                                       std::string("\x80\x20\x09\x01\x11\x93\x00\x00", 8) + "\xff\xfe",
                                                       "Stick name not text: hidraw1"},
                                           RefusedCase{"never_answers", 0x1a86, 0xe025, "", "No answer: hidraw1"},
                                           RefusedCase{"other_device", 0x046d, 0xc077, FirmwareBytes("TEMPerHUM_V3.8"),
                                                       "No sensor found"}));

struct BadReadingCase {
  const char* label;
  std::vector<Report> replies;
  int16_t result;
};
void PrintTo(const BadReadingCase& c, std::ostream* os) {
  *os << c.label;
}

class HidBadReadingTest : public HidProbeTest, public ::testing::WithParamInterface<BadReadingCase> {};

TEST_P(HidBadReadingTest, FailsWithinTheTimeoutAndRecovers) {
  StickEmulator& stick = Plug(1, StickTree::Stick(), FirmwareBytes("TEMPerHUM_V4.1"));
  ASSERT_EQ(Open(), 1) << Info(7);
  stick.SetReadingReports(GetParam().replies);
  float t = -1000, h = -1000;
  auto reading = std::async(std::launch::async, [&] { return Read(&t, &h); });
  // Generous against the driver's own timeout: only a reading that hangs fails here.
  if (reading.wait_for(5s) != std::future_status::ready) {
    stick.Unplug();
    FAIL() << "the reading blocks";
  }
  int16_t result = reading.get();
  EXPECT_EQ(result, GetParam().result);
  if (result < 1) {
    EXPECT_EQ(t, -1000) << "no value on a failed reading";
    EXPECT_EQ(h, -1000);
  }

  stick.SetReadingReports({kReading2305});
  EXPECT_EQ(Read(&t, &h), 1) << "the next reading is tried again";
  EXPECT_FLOAT_EQ(t, 23.05f);
  EXPECT_FLOAT_EQ(h, 44.99f);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HidBadReadingTest,
    ::testing::Values(BadReadingCase{"never_answers", {}, -ETIMEDOUT},
                      BadReadingCase{"garbage", {{'T', 'E', 'M', 'P', 'e', 'r', 'H', 'U'}}, -EBADMSG},
                      BadReadingCase{"short", {{0x80, 0x20, 0x09, 0x01, 0x11}}, -EBADMSG},
                      BadReadingCase{"all_ones_report", {Report(8, 0xff)}, -EBADMSG},
                      BadReadingCase{"all_ones_temperature", {{0x80, 0x20, 0xff, 0xff, 0x11, 0x93, 0, 0}}, -ENODATA},
                      BadReadingCase{"all_ones_humidity", {{0x80, 0x20, 0x09, 0x01, 0xff, 0xff, 0, 0}}, -ENODATA},
                      BadReadingCase{"no_humidity_sensor", {{0x80, 0x80, 0x09, 0x98, 0x4e, 0x20, 0, 0}}, -ENODATA},
                      // A late report of another kind first, then the reply: only the reply counts.
                      BadReadingCase{"late_report_first", {{'T', 'E', 'M', 'P', 0, 0, 0, 0}, kReading2305}, 1}));

TEST_F(HidProbeTest, InfoTextsNameModelPortAndSerial) {
  Plug(1, StickTree::Stick().Port("1-1.4"), FirmwareBytes("TEMPerHUM_V4.1", '\0'));
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(Info(1), "usb 1-1.4");
  std::string path = Info(2);
  EXPECT_EQ(path.size(), 29u);
  EXPECT_THAT(path, StartsWith("..."));
  EXPECT_THAT(path, EndsWith("A001.0002/hidraw/hidraw1"));
  EXPECT_EQ(Info(3), "TEMPerHUM_V4.1 via hidraw");
  EXPECT_EQ(Info(4), "TEMPerHUM_V4.1-usb-1-1.4");
  EXPECT_EQ(Info(5), "-");
  EXPECT_EQ(Info(7), "Sensor OK");
}

TEST_F(HidProbeTest, SerialNumbersAreFileSafeAndShort) {
  struct Case {
    std::string usb_serial;
    std::string expected;
  } cases[] = {
      {"0815", "TEMPerHUM_V3.8-0815"},
      {"ab/cd 01", "TEMPerHUM_V3.8-ab_cd_01"},
      {"../../x", "TEMPerHUM_V3.8-.._.._x"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usb_serial);
    ++n;
    Plug(n, StickTree::Stick().Port("1-" + std::to_string(n)).Id(0x1a86, 0xe025).Serial(c.usb_serial),
         FirmwareBytes("TEMPerHUM_V3.8"));
    ASSERT_EQ(Open("hidraw" + std::to_string(n)), 1) << Info(7);
    EXPECT_EQ(Info(4), c.expected);
  }
  ++n;
  Plug(n, StickTree::Stick().Port("1-9").Id(0x1a86, 0xe025).Serial(std::string(40, 'S')),
       FirmwareBytes("TEMPerHUM_V3.8"));
  ASSERT_EQ(Open("hidraw" + std::to_string(n)), 1) << Info(7);
  EXPECT_THAT(Info(4), MatchesRegex("TEMPerHUM_V3\\.8-S{5}-[0-9a-f]{8}"));
}

TEST_F(HidProbeTest, SticksComeBeforeKernelSensorsAndTheDeviceVariablePicks) {
  AddHwmonSensor();
  Plug(1, StickTree::Stick(), FirmwareBytes("TEMPerHUM_V4.1"));
  struct Case {
    const char* device;
    const char* variant;
  } cases[] = {
      {"", "TEMPerHUM_V4.1 via hidraw"},
      {"hidraw1", "TEMPerHUM_V4.1 via hidraw"},
      {"TEMPerHUM_V4.1", "TEMPerHUM_V4.1 via hidraw"},
      {"TEMPerHUM_V4.1-usb-1-2", "TEMPerHUM_V4.1 via hidraw"},
      {"sht3x", "sht3x via hwmon"},
      {"hwmon2", "sht3x via hwmon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_EQ(Open(c.device), 1) << Info(7);
    EXPECT_EQ(Info(3), c.variant);
    float t = 0, h = 0;
    EXPECT_EQ(Read(&t, &h), 1);
    driver_->CloseUnit(handle_);
  }
}

TEST_F(HidProbeTest, ANodeThatIsNoDeviceIsRefused) {
  // A regular file would answer with its own bytes; a missing node is a stick that just left.
  WriteWholeFile(dir_ / "plain", std::string(64, '\x80'));
  tree_.Add(1, StickTree::Stick(), dir_ / "plain");
  tree_.Add(2, StickTree::Stick().Port("1-3"), dir_ / "missing");
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(Info(7), "Cannot open hidraw1");
  EXPECT_EQ(ReadWholeFile(dir_ / "plain"), std::string(64, '\x80')) << "nothing written into it";
}

TEST_F(HidProbeTest, ARefusedStickLeavesTheKernelSensor) {
  AddHwmonSensor();
  Plug(1, StickTree::Stick().Id(0x413d, 0x2107), FirmwareBytes("TEMPerGold_V3.1"));
  ASSERT_EQ(Open(), 1) << Info(7);
  EXPECT_EQ(Info(3), "sht3x via hwmon");
  EXPECT_EQ(Info(7), "Sensor OK");
}

struct ReplugCase {
  const char* label;
  std::string serial;
  std::string usb_path_again;  // where it is plugged in again
  const char* identity;
};
void PrintTo(const ReplugCase& c, std::ostream* os) {
  *os << c.label;
}

class HidReplugTest : public HidProbeTest, public ::testing::WithParamInterface<ReplugCase> {};

TEST_P(HidReplugTest, UnpluggedStickFailsUntilItComesBack) {
  const ReplugCase& c = GetParam();
  StickEmulator& stick = Plug(1, StickTree::Stick().Port("1-2").Serial(c.serial), FirmwareBytes("TEMPerHUM_V4.1"));
  // Another stick of the same model on another port must not stand in.
  Plug(2, StickTree::Stick().Port("1-3"), FirmwareBytes("TEMPerHUM_V4.1"), {0x80, 0x20, 0x03, 0xe8, 0x03, 0xe8, 0, 0});
  ASSERT_EQ(Open(), 1) << Info(7);
  ASSERT_EQ(Info(4), c.identity);
  float t = 0, h = 0;
  ASSERT_EQ(Read(&t, &h), 1);

  stick.Unplug();
  tree_.Remove(1);
  EXPECT_EQ(Read(&t, &h), -ENODEV);
  EXPECT_EQ(Read(&t, &h), -ENODEV);

  // Plugged in again, the kernel gives it another number.
  Plug(4, StickTree::Stick().Port(c.usb_path_again).Serial(c.serial), FirmwareBytes("TEMPerHUM_V4.1"),
       {0x80, 0x20, 0x08, 0x98, 0x19, 0x64, 0, 0});
  t = h = 0;
  ASSERT_EQ(Read(&t, &h), 1);
  EXPECT_FLOAT_EQ(t, 22.00f);
  EXPECT_FLOAT_EQ(h, 65.00f);
  EXPECT_EQ(Info(4), c.identity);
  EXPECT_EQ(Info(2).substr(Info(2).size() - 7), "hidraw4");
}

INSTANTIATE_TEST_SUITE_P(Sticks, HidReplugTest,
                         ::testing::Values(ReplugCase{"same_port_without_serial", "", "1-2", "TEMPerHUM_V4.1-usb-1-2"},
                                           ReplugCase{"other_port_with_serial", "T0815", "1-5",
                                                      "TEMPerHUM_V4.1-T0815"}));

}  // namespace
