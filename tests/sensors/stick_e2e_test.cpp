// The installed tavrel command, with the driver it picks by itself, reads an emulated USB stick and
// serves its values on its page over 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The installed command over a stick tree of its own, serving its page on 127.0.0.1.
class StickProgram : public InstalledProgram {
 protected:
  void Start() {
    program_.program = prefix_->path() + "/bin/tavrel";
    program_.env["TAVREL_DRIVER"] = "";  // unset: the launcher chooses
    program_.env["TAVREL_SYSFS_ROOT"] = sys_;
    program_.env["TAVREL_DEV_ROOT"] = dev_;
    port_ = FreePort();
    program_.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port_) + "\n");
    WriteWholeFile(program_.config_dir() + "/Tavrel.html.template", "<p>%temp%</p><p>%humi%</p><p>%probe%</p>\n");
    program_.Start({"/H"});
  }
  std::string Page() { return Capture("curl -s --max-time 5 http://127.0.0.1:" + std::to_string(port_) + "/"); }
  bool PageBecomes(const std::string& expected, std::chrono::seconds timeout) {
    return WaitFor([&] { return Page() == expected; }, timeout);
  }
  void Stop() {
    program_.Signal(SIGTERM);
    EXPECT_EQ(program_.Wait(15s), 0) << program_.output();
  }

  TempDir home_;
  const std::string sys_ = home_ / "sys", dev_ = home_ / "dev";
  StickTree tree_{sys_, dev_};
  ProgramRunner program_{home_.path()};
  int port_ = 0;
};

TEST_F(StickProgram, ReadsTheStickAndServesItsValues) {
  // A stick with a keyboard interface, so the driver has to pick the data interface.
  StickEmulator keyboard(FirmwareBytes("TEMPerHUM_V4.1", '\0'), {0x80, 0x20, 0x27, 0x0f, 0x27, 0x0f, 0, 0});
  tree_.Add(0, StickTree::Stick().Keyboard(), keyboard);
  StickEmulator stick(FirmwareBytes("TEMPerHUM_V4.1", '\0'), {0x80, 0x20, 0x09, 0x39, 0x10, 0x36, 0, 0});
  tree_.Add(1, StickTree::Stick(), stick);
  Start();

  const std::string first = "<p> 23.61 &deg;C</p><p> 41.50%RH</p><p>TEMPerHUM_V4.1-usb-1-2</p>";
  EXPECT_TRUE(PageBecomes(first, 20s)) << Page() << "\n" << program_.output();

  // The values follow the stick from reading to reading.
  stick.SetReadingReports({{0x80, 0x20, 0x07, 0x6c, 0x1a, 0x2c, 0, 0}});
  const std::string second = "<p> 19.00 &deg;C</p><p> 67.00%RH</p><p>TEMPerHUM_V4.1-usb-1-2</p>";
  EXPECT_TRUE(PageBecomes(second, 20s)) << Page() << "\n" << program_.output();
  EXPECT_EQ(keyboard.queries(), 0);

  Stop();
  EXPECT_TRUE(std::filesystem::exists(program_.data_dir() + "/chart.temp/TEMPerHUM_V4.1-usb-1-2.thb4"));
}

TEST_F(StickProgram, AStickThatStopsAnsweringIsWokenWithoutARestart) {
  StickEmulator stick(FirmwareBytes("TEMPerHUM_V3.9"), {0x80, 0x20, 0x09, 0x39, 0x10, 0x36, 0, 0});
  tree_.Add(1, StickTree::Stick().Id(0x1a86, 0xe025).Serial("A1"), stick);
  Start();
  ASSERT_TRUE(PageBecomes("<p> 23.61 &deg;C</p><p> 41.50%RH</p><p>TEMPerHUM_V3.9-A1</p>", 20s)) << Page() << "\n"
                                                                                                << program_.output();

  // Stuck until its node is opened again; it has cooled down meanwhile.
  stick.GetStuck(StickEmulator::Wake::kOnReopen);
  stick.SetReadingReports({{0x80, 0x20, 0x07, 0x6c, 0x1a, 0x2c, 0, 0}});
  EXPECT_TRUE(PageBecomes("<p> 19.00 &deg;C</p><p> 67.00%RH</p><p>TEMPerHUM_V3.9-A1</p>", 60s)) << Page() << "\n"
                                                                                                << program_.output();
  EXPECT_NE(program_.output().find("no answer 3 times in a row: hidraw1 closed and opened again"), std::string::npos)
      << program_.output();
  EXPECT_TRUE(program_.running()) << "no restart";
  Stop();
}

TEST_F(StickProgram, AnotherStickOnTheFreedNodeNeverShowsUnderThisStick) {
  auto stick = std::make_unique<StickEmulator>(FirmwareBytes("TEMPerHUM_V4.1"),
                                               Report{0x80, 0x20, 0x09, 0x39, 0x10, 0x36, 0, 0});
  tree_.Add(1, StickTree::Stick().Port("1-2"), *stick);
  Start();
  const std::string identity = "<p>TEMPerHUM_V4.1-usb-1-2</p>";
  ASSERT_TRUE(PageBecomes("<p> 23.61 &deg;C</p><p> 41.50%RH</p>" + identity, 20s)) << Page() << "\n"
                                                                                   << program_.output();

  // Pulled out; the kernel gives hidraw1 to a stick on another port at 5.00 °C and 90 %RH.
  stick->Unplug();
  tree_.Remove(1);
  StickEmulator other(FirmwareBytes("TEMPerHUM_V4.1"), {0x80, 0x20, 0x01, 0xf4, 0x23, 0x28, 0, 0});
  tree_.Add(1, StickTree::Stick().Port("1-3"), other);
  ASSERT_TRUE(WaitFor([&] { return program_.output().find("gone from hidraw1") != std::string::npos; }, 20s))
      << program_.output();
  // A few more readings while it is gone.
  auto until = std::chrono::steady_clock::now() + 7s;
  while (std::chrono::steady_clock::now() < until)
    ASSERT_EQ(Page().find("5.00 &deg;C"), std::string::npos) << program_.output();
  EXPECT_EQ(other.queries(), 0);

  // Back on another node.
  StickEmulator again(FirmwareBytes("TEMPerHUM_V4.1"), {0x80, 0x20, 0x08, 0x98, 0x19, 0x64, 0, 0});
  tree_.Add(2, StickTree::Stick().Port("1-2"), again);
  EXPECT_TRUE(PageBecomes("<p> 22.00 &deg;C</p><p> 65.00%RH</p>" + identity, 20s)) << Page() << "\n"
                                                                                   << program_.output();
  EXPECT_NE(program_.output().find("found again as hidraw2"), std::string::npos);
  EXPECT_EQ(other.queries(), 0);
  Stop();
}

}  // namespace
