// One program per probe and configuration folder: a second copy for the same probe ends with status
// 1 and says which process runs already; copies for other probes run side by side; a killed copy
// leaves no lock behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// A copy of the program in `home` with its own call log and output.
struct Copy {
  Copy(const TempDir& home, const std::string& name, const std::string& serial = "")
      : program(home.path()), calls(home / (name + "-calls.txt")) {
    program.output_name = name + "-output.txt";
    program.env["TAVREL_SIM_CALL_LOG"] = calls;
    if (!serial.empty()) program.env["TAVREL_SIM_SERIAL"] = serial;
  }
  ProgramRunner program;
  std::string calls;
  bool Measures(long at_least = 2) const {
    return WaitFor([&] { return Reads(calls) >= at_least; }, 30s);
  }
};

}  // namespace

TEST(OneCopyPerProbe, ASecondCopyEndsWithStatusOneWhileTheFirstMeasuresOn) {
  TempDir home;
  Copy first(home, "first");
  first.program.WriteConfig("[Configuration]\nHttpPort=0\n");
  first.program.Start({"/H"});
  ASSERT_TRUE(first.Measures()) << first.program.output();

  Copy second(home, "second");
  second.program.Start({"/H"});
  EXPECT_EQ(second.program.Wait(15s), 1) << second.program.output();
  EXPECT_NE(second.program.output().find(" Tavrel runs already for the probe TSIM-2024/0815 (process " +
                                         std::to_string(first.program.pid()) + ") with the configuration in " +
                                         first.program.config_dir() + "; this copy ends\n"),
            std::string::npos)
      << second.program.output();
  // It opened the probe to learn which it is, then closed it again, and read nothing.
  EXPECT_EQ(Reads(second.calls), 1) << "only the discarded reading of the start";
  EXPECT_EQ(ReadLines(second.calls).back(), "close h=1");

  // Another probe, the same folder: side by side.
  Copy other(home, "other", "OTHER/1");
  other.program.Start({"/H"});
  ASSERT_TRUE(other.Measures(3)) << other.program.output();
  EXPECT_EQ(other.program.Wait(0ms), INT_MIN);

  const long reads = Reads(first.calls);
  EXPECT_TRUE(first.Measures(reads + 1)) << "the first measures on";

  // Killed without a chance to clean up: the next copy for the probe starts all the same.
  first.program.Signal(SIGKILL);
  EXPECT_EQ(first.program.Wait(10s), -SIGKILL);
  Copy next(home, "next");
  next.program.Start({"/H"});
  ASSERT_TRUE(next.Measures(3)) << next.program.output();
  EXPECT_EQ(next.program.Wait(0ms), INT_MIN);

  for (Copy* c : {&other, &next}) {
    c->program.Signal(SIGTERM);
    EXPECT_EQ(c->program.Wait(15s), 0) << c->program.output();
  }
}
