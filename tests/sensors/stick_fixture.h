#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sensors/driver_fixture.h"
#include "sensors/stick_emulator.h"
#include "support/test_support.h"

inline const Report kReading2305 = {0x80, 0x20, 0x09, 0x01, 0x11, 0x93, 0x00, 0x00};  // 23.05 °C, 44.99 %RH

/// The driver over emulated sticks behind a sysfs tree of their own.
class HidProbeTest : public LinuxSensorsDriverTest {
 protected:
  /// Plugs in an emulated stick as hidrawN, with its USB device node.
  StickEmulator& Plug(int n, const StickTree::Stick& stick, const std::string& firmware,
                      const Report& reading = kReading2305) {
    sticks_.push_back(std::make_unique<StickEmulator>(firmware, reading));
    tree_.Add(n, stick, *sticks_.back());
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
    std::filesystem::create_directories(chip + "/hwmon/hwmon2");
    WriteWholeFile(chip + "/hwmon/hwmon2/name", "sht3x\n");
    WriteWholeFile(chip + "/hwmon/hwmon2/temp1_input", "19500\n");
    WriteWholeFile(chip + "/hwmon/hwmon2/humidity1_input", "60000\n");
    std::filesystem::create_directories(sys_ + "/class/hwmon");
    std::filesystem::create_symlink("../../devices/platform/soc/i2c-1/1-0044/hwmon/hwmon2",
                                    sys_ + "/class/hwmon/hwmon2");
  }

  int16_t Open(const std::string& device = "") {
    std::filesystem::create_directories(sys_);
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
