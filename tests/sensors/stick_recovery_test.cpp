// A stick over months: found again on another node and never mistaken for another device, woken
// when it stops answering, and clear about what it lacks (humidity, access).

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sensors/stick_fixture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

const Report kReading0590 = {0x80, 0x20, 0x01, 0xf4, 0x23, 0x28, 0, 0};  // 5.00 °C, 90.00 %RH
const Report kReading2265 = {0x80, 0x20, 0x08, 0x98, 0x19, 0x64, 0, 0};  // 22.00 °C, 65.00 %RH

struct ReplugCase {
  const char* label;
  std::string serial;
  StickTree::Stick taker;  // what the kernel gives the freed node number to
  std::string usb_path_again;
  const char* identity;
};
void PrintTo(const ReplugCase& c, std::ostream* os) {
  *os << c.label;
}

class StickReplugTest : public HidProbeTest, public ::testing::WithParamInterface<ReplugCase> {};

TEST_P(StickReplugTest, AnotherDeviceOnTheFreedNodeIsNeverReadAndTheStickIsFoundAgain) {
  const ReplugCase& c = GetParam();
  StickEmulator& stick = Plug(1, StickTree::Stick().Port("1-2").Serial(c.serial), FirmwareBytes("TEMPerHUM_V4.1"));
  ASSERT_EQ(Open(), 1) << Info(7);
  ASSERT_EQ(Info(4), c.identity);
  float t = 0, h = 0;
  ASSERT_EQ(Read(&t, &h), 1);

  stick.Unplug();
  tree_.Remove(1);
  StickEmulator& taker = Plug(1, c.taker, FirmwareBytes("TEMPerHUM_V4.1"), kReading0590);
  t = h = -1000;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Read(&t, &h), -ENODEV) << "reading " << i;
  EXPECT_EQ(t, -1000) << "no value of the other device";
  EXPECT_EQ(taker.opens(), 0) << "its node is not even opened";
  EXPECT_EQ(Info(4), c.identity);

  // Plugged in again, the kernel gives it another number.
  Plug(4, StickTree::Stick().Port(c.usb_path_again).Serial(c.serial), FirmwareBytes("TEMPerHUM_V4.1"), kReading2265);
  ASSERT_EQ(Read(&t, &h), 1) << Info(7);
  EXPECT_FLOAT_EQ(t, 22.00f);
  EXPECT_FLOAT_EQ(h, 65.00f);
  EXPECT_EQ(Info(4), c.identity);
  EXPECT_THAT(Info(2), EndsWith("hidraw4"));
  EXPECT_EQ(taker.opens(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sticks, StickReplugTest,
                         ::testing::Values(ReplugCase{"same_model_without_serial_on_another_port", "",
                                                      StickTree::Stick().Port("1-3"), "1-2", "TEMPerHUM_V4.1-usb-1-2"},
                                           // Its serial number, not the port, names a stick that has one.
                                           ReplugCase{"same_model_with_another_serial_on_the_same_port", "T0815",
                                                      StickTree::Stick().Port("1-2").Serial("T0999"), "1-5",
                                                      "TEMPerHUM_V4.1-T0815"},
                                           ReplugCase{"a_mouse", "", StickTree::Stick().Port("1-3").Id(0x046d, 0xc077),
                                                      "1-2", "TEMPerHUM_V4.1-usb-1-2"}));

TEST_F(HidProbeTest, ATemperatureOnlyStickIsPassedOverForTheOneBesideIt) {
  StickEmulator& gold = Plug(1, StickTree::Stick().Port("1-2").Id(0x413d, 0x2107), FirmwareBytes("TEMPerX_V3.3"),
                             {0x80, 0x80, 0x09, 0x98, 0x4e, 0x20, 0, 0});
  Plug(2, StickTree::Stick().Port("1-3").Id(0x1a86, 0xe025), FirmwareBytes("TEMPerHUM_V3.9"), kReading2265);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Open(), 1) << Info(7);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("USB stick hidraw1 (TEMPerX_V3.3) passed over: it measures temperature only"));
  EXPECT_EQ(Info(3), "TEMPerHUM_V3.9 via hidraw");
  EXPECT_EQ(Info(7), "Sensor OK");
  float t = 0, h = 0;
  ASSERT_EQ(Read(&t, &h), 1);
  EXPECT_FLOAT_EQ(h, 65.00f);
  EXPECT_EQ(gold.queries(), gold.name_queries()) << "never read";
}

TEST_F(HidProbeTest, AStuckStickIsReopenedOnceThenResetOnceUntilItAnswers) {
  StickEmulator& stick = Plug(1, StickTree::Stick(), FirmwareBytes("TEMPerHUM_V4.1"));
  ASSERT_EQ(Open(), 1) << Info(7);
  float t = 0, h = 0;
  ASSERT_EQ(Read(&t, &h), 1);
  const int opens = stick.opens();

  // Only a USB reset wakes this one.
  stick.GetStuck(StickEmulator::Wake::kOnUsbReset);
  ::testing::internal::CaptureStderr();
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(Read(&t, &h), -ETIMEDOUT) << "reading " << i;
    EXPECT_EQ(stick.opens() - opens, i < 3 ? 0 : 1) << "reopened once, at the third: " << i;
    if (i == 3) {
      EXPECT_EQ(Info(7), "Stick reopened: hidraw1");
    }
    EXPECT_EQ(stick.usb_opens(), i < 10 ? 0 : 1) << "reset once, at the tenth: " << i;
  }
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, HasSubstr("TEMPerHUM_V4.1-usb-1-2: no answer 3 times in a row: hidraw1 closed and opened again"));
  // A pseudo-terminal stands for the USB device node: it takes the open but not the reset itself.
  EXPECT_THAT(said, HasSubstr("no answer 10 times in a row: reset of " + dev_ + "/bus/usb/001/002 failed: "));
  EXPECT_EQ(Info(7), "Reset failed: usb 1-2");

  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Read(&t, &h), 1) << Info(7);
  EXPECT_FLOAT_EQ(t, 23.05f);
  EXPECT_EQ(Info(7), "Sensor OK");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("TEMPerHUM_V4.1-usb-1-2: answers again"));

  // A new stuck spell starts the steps afresh.
  stick.GetStuck(StickEmulator::Wake::kOnReopen);
  const int before = stick.opens();
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(Read(&t, &h), -ETIMEDOUT) << "reading " << i;
  EXPECT_EQ(stick.opens() - before, 1);
  ASSERT_EQ(Read(&t, &h), 1) << "woken by the reopen: " << Info(7);
  EXPECT_EQ(stick.usb_opens(), 1);
}

TEST_F(HidProbeTest, NoAccessNamesTheNodeTheUdevRuleAndHowToApplyIt) {
  StickEmulator& stick = Plug(1, StickTree::Stick(), FirmwareBytes("TEMPerHUM_V4.1"));
  // The driver runs as a user whom the node does not let in: root gets in anywhere.
  ASSERT_EQ(chmod(stick.node().c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 2);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    int16_t handle = Open();
    char status[32] = {};
    driver_->GetUnitInfo(handle, status, 30, 7);
    std::fprintf(stderr, "handle %d, status '%s'\n", handle, status);
    std::fflush(stderr);
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int code = 0;
  waitpid(child, &code, 0);
  ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << said;
  EXPECT_THAT(said, HasSubstr("handle 0, status 'No access: hidraw1 (udev)'"));
  EXPECT_THAT(said, HasSubstr("No access to " + dev_ + "/hidraw1: the udev rule "));
  EXPECT_THAT(said, HasSubstr("/70-tavrel-usb-sticks.rules"));
  EXPECT_THAT(said, HasSubstr("sudo udevadm control --reload-rules && sudo udevadm trigger"));
  EXPECT_THAT(said, HasSubstr("unplug the stick and plug it in again"));
  EXPECT_EQ(stick.name_queries(), 0);
}

}  // namespace
