#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "probe/probe.h"

/// The Linux sensors driver library, loaded once per suite as the program loads it. After each test
/// the unit it opened is closed and the variables that point the driver elsewhere are unset.
class LinuxSensorsDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    driver_ = LoadProbeDriverFrom(platform::ExecutableFolder() + "libtavrel_linux_sensors.so").release();
  }
  static void TearDownTestSuite() {
    delete driver_;
    driver_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(driver_->LoadFailure(), ""); }
  void TearDown() override {
    driver_->CloseUnit(handle_);
    unsetenv("TAVREL_SYSFS_ROOT");
    unsetenv("TAVREL_DEV_ROOT");
    unsetenv("TAVREL_SENSOR_DEVICE");
  }

  int16_t Read(float* t, float* h) { return driver_->GetSingleValue(handle_, t, h); }

  static inline ProbeDriver* driver_ = nullptr;
  int16_t handle_ = 0;
};
