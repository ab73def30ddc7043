// The Linux sensors driver library, loaded as the program loads it, against fixture sysfs trees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "probe/probe.h"
#include "sensors/driver_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// Builds a tree from its description; the trees are kept as text because sysfs names hold
// characters that some checkouts cannot store.
void MakeTree(const std::string& name, const std::string& root) {
  std::ifstream in(std::string(TAVREL_TEST_DATA_DIR) + "/" + name + ".tree");
  ASSERT_TRUE(in) << name;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    fs::path path;
    if (size_t at = line.find(" -> "); at != std::string::npos) {
      path = fs::path(root) / line.substr(0, at);
      fs::create_directories(path.parent_path());
      fs::create_symlink(line.substr(at + 4), path);
    } else if (line.back() == '/') {
      fs::create_directories(fs::path(root) / line);
    } else {
      size_t at = line.find(" =");
      ASSERT_NE(at, std::string::npos) << line;
      path = fs::path(root) / line.substr(0, at);
      std::string content = line.substr(at + 2);
      if (!content.empty() && content[0] == ' ') content.erase(0, 1);
      fs::create_directories(path.parent_path());
      WriteWholeFile(path.string(), content + "\n");
    }
  }
}

class SensorsDriverTest : public LinuxSensorsDriverTest {
 protected:
  /// Opens the driver on the named tree (none: an empty sysfs) with the given device choice.
  int16_t Open(const std::string& tree, const std::string& device = "") {
    if (!tree.empty()) MakeTree(tree, root_);
    setenv("TAVREL_SYSFS_ROOT", root_.c_str(), 1);
    setenv("TAVREL_SENSOR_DEVICE", device.c_str(), 1);
    handle_ = driver_->OpenUnit();
    return handle_;
  }
  std::string Info(int32_t index, int16_t handle) {
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    driver_->GetUnitInfo(handle, buffer, 30, index);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }
  std::string Info(int32_t index) { return Info(index, handle_); }

  TempDir dir_;
  std::string root_ = dir_.path();
};

struct ReadingCase {
  const char* tree;
  const char* device;
  float temperature;
  float humidity;
};
void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.tree << " '" << c.device << "'";
}

class SensorsReadingTest : public SensorsDriverTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(SensorsReadingTest, ReadsDegreesAndPercent) {
  const ReadingCase& c = GetParam();
  ASSERT_EQ(Open(c.tree, c.device), 1) << Info(7);
  float t = -1000, h = -1000;
  ASSERT_EQ(Read(&t, &h), 1);
  EXPECT_FLOAT_EQ(t, c.temperature);
  EXPECT_FLOAT_EQ(h, c.humidity);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SensorsReadingTest,
    ::testing::Values(ReadingCase{"iio", "", 22.45f, 45.21f},                    // first with both values
                      ReadingCase{"iio", "iio:device2", 22.384f, 47.5f},         // (raw + offset) * scale
                      ReadingCase{"iio", "iio:device3", 20.125f, 51.5f},         // fractional scale
                      ReadingCase{"hwmon", "", 23.125f, 51.5f},                  // hwmon9 before hwmon10
                      ReadingCase{"hwmon", "hih6130", 19.875f, 60.25f},          // by driver name
                      ReadingCase{"hwmon", "hwmon10", 19.875f, 60.25f},          // by folder name
                      ReadingCase{"hwmon", "sht3x-i2c-1-0044", 23.125f, 51.5f},  // by serial number
                      ReadingCase{"bme280", "iio:device0", 21.34f, 44.123f},     // older kernel: percent
                      ReadingCase{"bme280", "iio:device1", 21.34f, 44.123f},     // milli-percent
                      ReadingCase{"platform", "dht11", 20.0f, 38.0f}));

struct FailureCase {
  const char* device;
  int16_t result;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.device;
}

class SensorsFailureTest : public SensorsDriverTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SensorsFailureTest, UnreadableValueFailsTheReading) {
  ASSERT_EQ(Open("broken", GetParam().device), 1) << Info(7);
  float t = 0, h = 0;
  EXPECT_EQ(Read(&t, &h), GetParam().result);
  EXPECT_EQ(Read(&t, &h), GetParam().result) << "the next reading is tried again";
}

INSTANTIATE_TEST_SUITE_P(Broken, SensorsFailureTest,
                         ::testing::Values(FailureCase{"iio:device0", -EINVAL},  // not a number
                                           FailureCase{"iio:device1", -EISDIR},  // a folder
                                           FailureCase{"iio:device2", -EINVAL},  // empty scale
                                           FailureCase{"hwmon0", -EINVAL}));     // empty value

TEST_F(SensorsDriverTest, OpenWithoutAMatchingSensorSaysWhy) {
  struct Case {
    const char* tree;
    const char* device;
    const char* status;
  } cases[] = {
      {"", "", "No sensor found"},
      {"iio", "iio:device0", "Sensor not found: iio:device0"},  // temperature only
      {"hwmon", "cpu_thermal", "Sensor not found: cpu_thermal"},
      {"hwmon", "sht4x", "Sensor not found: sht4x"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " " + c.device);
    root_ = dir_ / std::to_string(++n);
    fs::create_directories(root_);
    EXPECT_EQ(Open(c.tree, c.device), 0);
    EXPECT_EQ(Info(7), c.status);
    float t = 0, h = 0;
    EXPECT_LT(Read(&t, &h), 1);
  }
}

TEST_F(SensorsDriverTest, InfoTextsNameDriverChipAndPlace) {
  EXPECT_EQ(Info(0, 0), "Linux sensors driver 1.0");
  ASSERT_EQ(Open("hwmon"), 1);
  EXPECT_EQ(Info(1), "i2c 1-0044");
  std::string path = Info(2);  // cut to the 29 characters the caller has room for, end kept
  EXPECT_EQ(path.size(), 29u);
  EXPECT_THAT(path, StartsWith("..."));
  EXPECT_THAT(path, EndsWith("i2c-1/1-0044/hwmon/hwmon9"));
  EXPECT_EQ(Info(3), "sht3x via hwmon");
  EXPECT_EQ(Info(4), "sht3x-i2c-1-0044");
  EXPECT_EQ(Info(5), "-");
  EXPECT_EQ(Info(7), "Sensor OK");
  EXPECT_EQ(Info(4, 2), "") << "another handle is not open";

  EXPECT_EQ(driver_->CloseUnit(handle_), 1);
  EXPECT_EQ(Info(7), "Sensor not open");
  float t = 0, h = 0;
  EXPECT_LT(Read(&t, &h), 1);
}

TEST_F(SensorsDriverTest, IioInfoTexts) {
  ASSERT_EQ(Open("iio", "iio:device2"), 1);
  EXPECT_EQ(Info(1), "i2c 2-0040");
  EXPECT_EQ(Info(2), "...c/i2c-2/2-0040/iio:device2");
  EXPECT_EQ(Info(3), "si7020 via IIO");
  EXPECT_EQ(Info(4), "si7020-i2c-2-0040");
}

TEST_F(SensorsDriverTest, SerialNumbersAreFileSafeShortAndDistinct) {
  const char* devices[] = {"iio:device0", "iio:device1", "iio:device2"};
  std::string serials[3];
  MakeTree("platform", root_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Open("", devices[i]), 1);
    serials[i] = Info(4);
    EXPECT_THAT(serials[i], MatchesRegex("[A-Za-z0-9_][A-Za-z0-9._-]{0,28}")) << serials[i];
    ASSERT_EQ(Open("", devices[i]), 1);
    EXPECT_EQ(Info(4), serials[i]) << "stable from one open to the next";
  }
  EXPECT_EQ(serials[0], "dht11-platform-dht11_4");
  EXPECT_NE(serials[1], serials[2]);
}

TEST_F(SensorsDriverTest, VanishedSensorFailsUntilItComesBack) {
  ASSERT_EQ(Open("hwmon"), 1);
  fs::path chip = fs::path(dir_.path()) / "devices/platform/soc/fe804000.i2c/i2c-1/1-0044";
  fs::path gone = chip.string() + ".gone";
  float t = 0, h = 0;
  ASSERT_EQ(Read(&t, &h), 1);

  fs::rename(chip, gone);
  EXPECT_EQ(Read(&t, &h), -ENOENT) << "the other sensor does not stand in";
  EXPECT_EQ(Read(&t, &h), -ENOENT);

  // Plugged in again, the kernel gives it another number.
  fs::rename(gone / "hwmon/hwmon9", gone / "hwmon/hwmon12");
  fs::rename(gone, chip);
  fs::path links = fs::path(dir_.path()) / "class/hwmon";
  fs::remove(links / "hwmon9");
  fs::create_symlink("../../devices/platform/soc/fe804000.i2c/i2c-1/1-0044/hwmon/hwmon12", links / "hwmon12");
  t = h = 0;
  EXPECT_EQ(Read(&t, &h), 1);
  EXPECT_FLOAT_EQ(t, 23.125f);
  EXPECT_FLOAT_EQ(h, 51.5f);
  EXPECT_EQ(Info(4), "sht3x-i2c-1-0044");
}

}  // namespace
