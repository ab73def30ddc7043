// The installed tavrel command, with the driver it picks by itself, reads an emulated USB stick and
// serves its values on its page over 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/program_runner.h"
#include "sensors/stick_emulator.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

class InstalledProgram : public ::testing::Test {
 protected:
  // One install for the suite, into a prefix of its own.
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    std::string command = std::string("'") + TAVREL_CMAKE + "' --install '" + TAVREL_BUILD_DIR + "' --prefix '" +
                          prefix_->path() + "' > '" + (*prefix_ / "install.log") + "' 2>&1";
    install_result_ = std::system(command.c_str());
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_result_, 0) << ReadWholeFile(*prefix_ / "install.log"); }

  static TempDir* prefix_;
  static int install_result_;
};
TempDir* InstalledProgram::prefix_ = nullptr;
int InstalledProgram::install_result_ = -1;

TEST_F(InstalledProgram, ReadsTheStickAndServesItsValues) {
  TempDir home;
  const std::string sys = home / "sys", dev = home / "dev";
  StickTree tree(sys, dev);
  // A stick with a keyboard interface, so the driver has to pick the data interface.
  StickEmulator keyboard(FirmwareBytes("TEMPerHUM_V4.1", '\0'), {0x80, 0x20, 0x27, 0x0f, 0x27, 0x0f, 0, 0});
  tree.Add(0, StickTree::Stick().Keyboard(), keyboard.node());
  StickEmulator stick(FirmwareBytes("TEMPerHUM_V4.1", '\0'), {0x80, 0x20, 0x09, 0x39, 0x10, 0x36, 0, 0});
  tree.Add(1, StickTree::Stick(), stick.node());

  ProgramRunner program(home.path());
  program.program = prefix_->path() + "/bin/tavrel";
  program.env["TAVREL_DRIVER"] = "";  // unset: the launcher chooses
  program.env["TAVREL_SYSFS_ROOT"] = sys;
  program.env["TAVREL_DEV_ROOT"] = dev;
  const int port = FreePort();
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) + "\n");
  WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "<p>%temp%</p><p>%humi%</p><p>%probe%</p>\n");
  program.Start({"/H"});

  const std::string page = "curl -s --max-time 5 http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string first = "<p> 23.61 &deg;C</p><p> 41.50%RH</p><p>TEMPerHUM_V4.1-usb-1-2</p>";
  EXPECT_TRUE(WaitFor([&] { return Capture(page) == first; }, 20s)) << Capture(page) << "\n" << program.output();

  // The values follow the stick from reading to reading.
  stick.SetReadingReports({{0x80, 0x20, 0x07, 0x6c, 0x1a, 0x2c, 0, 0}});
  const std::string second = "<p> 19.00 &deg;C</p><p> 67.00%RH</p><p>TEMPerHUM_V4.1-usb-1-2</p>";
  EXPECT_TRUE(WaitFor([&] { return Capture(page) == second; }, 20s)) << Capture(page) << "\n" << program.output();
  EXPECT_EQ(keyboard.queries(), 0);

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_TRUE(std::filesystem::exists(program.data_dir() + "/chart.temp/TEMPerHUM_V4.1-usb-1-2.thb4"));
}

}  // namespace
