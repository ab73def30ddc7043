// USB thermo-hygrometer sticks through the Linux sensors driver library: fixture sysfs trees as the
// kernel lays them out, and the nodes served by emulated sticks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "sensors/stick_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace {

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

// hidraw1's folder below the sysfs class link.
std::string NodeFolder(const std::string& sys) {
  return fs::canonical(sys + "/class/hidraw/hidraw1").string();
}

void Relink(const std::string& link, const std::string& target) {
  fs::remove(link);
  fs::create_symlink(target, link);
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
                      ModelCase{"TEMPerX_V3_1_below_freezing",
                                0x413d,
                                0x2107,
                                FirmwareBytes("TEMPerX_V3.1"),
                                {0x80, 0x80, 0xfe, 0x0c, 0x13, 0x88, 0, 0},
                                "TEMPerX_V3.1",
                                -5.00f,
                                50.00f},
                      // All ones is the smallest step below zero, not a missing sensor.
                      ModelCase{"TEMPerHUM_V3_8_just_below_zero",
                                0x1a86,
                                0xe025,
                                FirmwareBytes("TEMPerHUM_V3.8"),
                                {0x80, 0x20, 0xff, 0xff, 0x27, 0x10, 0, 0},
                                "TEMPerHUM_V3.8",
                                -0.01f,
                                100.00f},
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
  std::vector<std::string> answers;  // to the name queries, in turn
  const char* status;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.label;
}

class HidRefusedTest : public HidProbeTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HidRefusedTest, OpenFailsAndSaysWhy) {
  const RefusedCase& c = GetParam();
  StickEmulator& stick = Plug(1, StickTree::Stick().Id(c.vendor, c.product), c.answers.front());
  stick.SetFirmwareAnswers(c.answers);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Open(), 0);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Info(7), c.status);
  float t = 0, h = 0;
  EXPECT_LT(Read(&t, &h), 1);
  if (c.vendor == 0x046d) {
    EXPECT_EQ(stick.queries(), 0) << "only the supported ids are asked";
  } else {
    EXPECT_THAT(said, HasSubstr("USB stick hidraw1")) << "a line on standard error names the stick";
    EXPECT_EQ(stick.queries(), stick.name_queries()) << "a refused stick is never read";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, HidRefusedTest,
    ::testing::Values(
        RefusedCase{
            "temperature_only", 0x413d, 0x2107, {FirmwareBytes("TEMPerGold_V3.1")}, "No humidity: TEMPerGold_V3.1"},
        RefusedCase{
            "two_temperatures", 0x3553, 0xa001, {FirmwareBytes("TEMPer2_V4.1", '\0')}, "No humidity: TEMPer2_V4.1"},
        RefusedCase{"outer_probe", 0x413d, 0x2107, {FirmwareBytes("TEMPerX_V3.2")}, "No humidity: TEMPerX_V3.2"},
        RefusedCase{"inner_and_outer_temperature",
                    0x413d,
                    0x2107,
                    {FirmwareBytes("TEMPerX_V3.3")},
                    "No humidity: TEMPerX_V3.3"},
        // Not in the table: the same name twice is its name, but nothing says it measures humidity.
        RefusedCase{"unknown_version", 0x1a86, 0xe025, {FirmwareBytes("TEMPerHUM_V3.7")}, "Unsupported TEMPerHUM_V3.7"},
        RefusedCase{"name_not_text",
                    0x1a86,
                    0xe025,
                    {std::string("\x80\x20\x09\x01\x11\x93\x00\x00", 8) + "\xff\xfe"},
                    "Stick name not text: hidraw1"},
        RefusedCase{"names_never_agree",
                    0x1a86,
                    0xe025,
                    {FirmwareBytes("V3.8 TEMPerHUM_"), FirmwareBytes("TEMPerHUM"), FirmwareBytes("HUM_V3.8")},
                    "Stick name unclear: hidraw1"},
        RefusedCase{"never_answers", 0x1a86, 0xe025, {""}, "No answer: hidraw1"},
        RefusedCase{"other_device", 0x046d, 0xc077, {FirmwareBytes("TEMPerHUM_V3.8")}, "No sensor found"}));

struct NameCase {
  const char* label;
  std::vector<std::string> answers;
  int name_queries;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class HidNameQueryTest : public HidProbeTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HidNameQueryTest, AsksAgainUntilTheNameIsClear) {
  StickEmulator& stick = Plug(1, StickTree::Stick(), "");
  stick.SetFirmwareAnswers(GetParam().answers);
  ASSERT_EQ(Open(), 1) << Info(7);
  EXPECT_EQ(Info(3), "TEMPerHUM_V4.1 via hidraw");
  EXPECT_EQ(stick.name_queries(), GetParam().name_queries);
  float t = 0, h = 0;
  EXPECT_EQ(Read(&t, &h), 1);
  EXPECT_FLOAT_EQ(t, 23.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HidNameQueryTest,
    ::testing::Values(NameCase{"complete_at_once", {FirmwareBytes("TEMPerHUM_V4.1", '\0')}, 1},
                      // The first report only, then the whole name.
                      NameCase{"first_half_first", {"TEMPerHU", FirmwareBytes("TEMPerHUM_V4.1")}, 2},
                      NameCase{"shifted_first", {"V4.1    TEMPerHU", FirmwareBytes("TEMPerHUM_V4.1")}, 2},
                      NameCase{"silent_first", {"", FirmwareBytes("TEMPerHUM_V4.1")}, 2},
                      NameCase{
                          "two_bad_answers_first", {"TEMPerHU", "\x01\x02\x03", FirmwareBytes("TEMPerHUM_V4.1")}, 3}));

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
                      BadReadingCase{"all_ones_humidity", {{0x80, 0x20, 0x09, 0x01, 0xff, 0xff, 0, 0}}, -ENODATA},
                      // The sticks' marker for a sensor that is not there: 200.00.
                      BadReadingCase{"no_humidity_sensor", {{0x80, 0x80, 0x09, 0x98, 0x4e, 0x20, 0, 0}}, -ENODATA},
                      BadReadingCase{"no_temperature_sensor", {{0x80, 0x80, 0x4e, 0x20, 0x11, 0x93, 0, 0}}, -ENODATA},
                      BadReadingCase{"humidity_above_100", {{0x80, 0x20, 0x09, 0x01, 0x27, 0x11, 0, 0}}, -ENODATA},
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

TEST_F(HidProbeTest, OddNodesAndSysfsEntriesAreRefusedClearly) {
  // Each case changes one thing of an otherwise good stick as hidraw1.
  struct Case {
    const char* label;
    std::function<void(const std::string& sys, const std::string& dev)> spoil;
    const char* status;
  } cases[] = {
      {"regular_file", [](auto&, auto& dev) { Relink(dev + "/hidraw1", dev + "/../plain"); },
       "Not a device node: hidraw1"},
      {"fifo", [](auto&, auto& dev) { Relink(dev + "/hidraw1", dev + "/../fifo"); }, "Not a device node: hidraw1"},
      {"other_device", [](auto&, auto& dev) { Relink(dev + "/hidraw1", "/dev/null"); }, "Node mismatch: hidraw1"},
      {"node_missing", [](auto&, auto& dev) { fs::remove(dev + "/hidraw1"); }, "Cannot open hidraw1"},
      {"no_device_number", [](auto& sys, auto&) { fs::remove(NodeFolder(sys) + "/dev"); }, "Node mismatch: hidraw1"},
      {"odd_device_number", [](auto& sys, auto&) { WriteWholeFile(NodeFolder(sys) + "/dev", "x:1\n"); },
       "Node mismatch: hidraw1"},
      {"no_hid_uevent", [](auto& sys, auto&) { fs::remove(NodeFolder(sys) + "/../../uevent"); }, "No sensor found"},
      {"odd_hid_id",
       [](auto& sys, auto&) { WriteWholeFile(NodeFolder(sys) + "/../../uevent", "HID_ID=0003:zz:2107\n"); },
       "No sensor found"},
      {"unreadable_link", [](auto& sys, auto&) { Relink(sys + "/class/hidraw/hidraw1", "../../nowhere"); },
       "No sensor found"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string root = dir_ / std::to_string(++n);
    sys_ = root + "/sys";
    dev_ = root + "/dev";
    fs::create_directories(root);
    WriteWholeFile(root + "/plain", std::string(64, '\x80'));
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    StickTree tree(sys_, dev_);
    sticks_.push_back(std::make_unique<StickEmulator>(FirmwareBytes("TEMPerHUM_V4.1"), kReading2305));
    tree.Add(1, StickTree::Stick(), *sticks_.back());
    c.spoil(sys_, dev_);
    auto open = std::async(std::launch::async, [&] { return Open(); });
    ASSERT_EQ(open.wait_for(5s), std::future_status::ready) << "the open hangs";
    EXPECT_EQ(open.get(), 0);
    EXPECT_EQ(Info(7), c.status);
    EXPECT_EQ(sticks_.back()->opens(), 0);
    EXPECT_EQ(ReadWholeFile(root + "/plain"), std::string(64, '\x80')) << "nothing written into it";
  }
}

TEST_F(HidProbeTest, ARefusedStickLeavesTheKernelSensor) {
  AddHwmonSensor();
  Plug(1, StickTree::Stick().Id(0x413d, 0x2107), FirmwareBytes("TEMPerGold_V3.1"));
  ASSERT_EQ(Open(), 1) << Info(7);
  EXPECT_EQ(Info(3), "sht3x via hwmon");
  EXPECT_EQ(Info(7), "Sensor OK");
}

}  // namespace
