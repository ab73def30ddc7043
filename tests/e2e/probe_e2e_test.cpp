// The real program with a simulated probe that stops answering: its readings fail for a while, or
// a reading call hangs. The user's own scripts, the page and /metrics are what a person sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <thread>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// A termination during a hanging call ends within 5 s; the sanitizers' own work at the end (the
// leak check) takes longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndsWithinSeconds = 8.0;
#else
constexpr double kEndsWithinSeconds = 5.0;
#endif

// Lines of the script runs in `runs` that begin with `prefix`.
long Runs(const std::string& runs, const std::string& prefix) {
  long n = 0;
  for (const std::string& line : ReadLines(runs))
    n += line.rfind(prefix, 0) == 0;
  return n;
}

/// The program with a page of the probe's status on a free port, the simulator's calls noted in
/// `calls`, and Alarm.bat and Alarm-ProbeLost.bat as a user writes them: each notes its
/// arguments in `runs`.
struct LostProbeProgram {
  TempDir home;
  ProgramRunner program{home.path()};
  int port = FreePort();
  std::string calls = home / "calls.txt";
  std::string runs = home / "script-runs.txt";

  void Start(const std::map<std::string, std::string>& sim, int probe_lost_seconds) {
    program.env = sim;
    program.env["TAVREL_SIM_CALL_LOG"] = calls;
    program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) +
                        "\nHttpAddress=127.0.0.1\nProbeLostSeconds=" + std::to_string(probe_lost_seconds) +
                        "\nReadSaveChart=0\n");
    WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "%probestatus%|%age%");
    for (const char* name : {"Alarm.bat", "Alarm-ProbeLost.bat"}) {
      const std::string path = program.config_dir() + "/" + name;
      WriteWholeFile(path, std::string("#!/bin/sh\necho \"") + name + " $*\" >>'" + runs + "'\n");
      chmod(path.c_str(), 0755);
    }
    program.Start({"/H"});
  }
  long Reads() const { return Count(ReadLines(calls), "read"); }
  std::string Get(const std::string& path, const std::string& extra = "") const {
    // Well below the 8 s a call hangs, well above a page's build on a loaded machine.
    return Capture("curl -s --max-time 5 " + extra + " http://127.0.0.1:" + std::to_string(port) + path);
  }
};

}  // namespace

// Readings fail for about 13 s, long past ProbeLostSeconds: once lost, once back, as the scripts,
// the page and /metrics tell.
TEST(ProbeLostE2e, FailingReadingsMakeTheProbeLostOnceAndBackOnce) {
  LostProbeProgram p;
  p.Start({{"TAVREL_SIM_TEMP", "23.456"},
           {"TAVREL_SIM_HUMI", "41.5"},
           {"TAVREL_SIM_FAIL_FROM", "3"},
           {"TAVREL_SIM_FAIL_COUNT", "6"},
           {"TAVREL_SIM_FAIL_RESULT", "-110"}},
          7);
  ProgramRunner& program = p.program;
  const std::string& runs = p.runs;

  ASSERT_TRUE(WaitFor([&] { return Runs(runs, "Alarm.bat PROBE_LOST") == 1; }, 30s)) << program.output();
  EXPECT_EQ(Runs(runs, "Alarm.bat PROBE_LOST 2346 4150 TSIM-2024/0815 "), 1) << ReadWholeFile(runs);
  // The scripts run side by side; the second may note its run a moment later.
  EXPECT_TRUE(WaitFor([&] { return Runs(runs, "Alarm-ProbeLost.bat") == 1; }, 5s)) << ReadWholeFile(runs);
  EXPECT_NE(p.Get("/metrics").find("\ntavrel_probe_up{serial=\"TSIM-2024/0815\"} 0\n"), std::string::npos);
  EXPECT_EQ(p.Get("/").rfind("lost since ", 0), 0u);

  ASSERT_TRUE(WaitFor([&] { return Runs(runs, "Alarm.bat PROBE_OK") == 1; }, 30s)) << program.output();
  EXPECT_EQ(Runs(runs, "Alarm.bat PROBE_OK 2346 4150 TSIM-2024/0815 "), 1) << ReadWholeFile(runs);
  EXPECT_TRUE(WaitFor([&] { return p.Get("/").rfind("OK|", 0) == 0; }, 5s));
  EXPECT_NE(p.Get("/metrics").find("\ntavrel_probe_up{serial=\"TSIM-2024/0815\"} 1\n"), std::string::npos);
  // Readings go on as before; nothing runs twice.
  const long reads = p.Reads();
  ASSERT_TRUE(WaitFor([&] { return p.Reads() >= reads + 2; }, 15s));
  EXPECT_EQ(ReadLines(runs).size(), 3u) << ReadWholeFile(runs);

  const std::string output = program.output();
  EXPECT_NE(output.find("Probe TSIM-2024/0815 lost since "), std::string::npos) << output;
  EXPECT_NE(output.find("Probe TSIM-2024/0815 answers again"), std::string::npos) << output;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

// A reading call hangs for 8 s: the page and /metrics answer meanwhile, the probe is lost during
// the hang and back when the call returns, and readings go on.
TEST(ProbeLostE2e, AHangingCallLeavesThePageAndMetricsAnswering) {
  LostProbeProgram p;
  p.Start({{"TAVREL_SIM_BLOCK_SECONDS", "8"}, {"TAVREL_SIM_BLOCK_FROM", "3"}, {"TAVREL_SIM_BLOCK_COUNT", "1"}}, 7);
  ProgramRunner& program = p.program;
  const std::string& runs = p.runs;

  // The third reading is the one that hangs; the driver notes it before it blocks.
  ASSERT_TRUE(WaitFor([&] { return p.Reads() == 3; }, 20s)) << program.output();
  const auto hang_start = std::chrono::steady_clock::now();
  int tries = 0, pages = 0, metrics = 0;
  bool lost_seen = false;
  // Bounded by time, not by a count of tries, which a fast machine would use up before the hang ends.
  while (p.Reads() == 3 && std::chrono::steady_clock::now() - hang_start < 20s) {
    ++tries;
    const std::string page = p.Get("/", "-f");
    pages += !page.empty();
    lost_seen = lost_seen || page.rfind("lost since ", 0) == 0;
    metrics += p.Get("/metrics", "-f").find("tavrel_readings_total") != std::string::npos;
    std::this_thread::sleep_for(50ms);
  }
  const double hung = std::chrono::duration<double>(std::chrono::steady_clock::now() - hang_start).count();
  EXPECT_GE(hung, 7.0) << "no further reading was asked for while the call hung";
  EXPECT_GE(tries, 5);
  EXPECT_EQ(pages, tries) << "the page answered every time while the call hung";
  EXPECT_EQ(metrics, tries) << "and /metrics too";
  EXPECT_TRUE(lost_seen);
  ASSERT_TRUE(WaitFor([&] { return Runs(runs, "Alarm.bat PROBE_OK") == 1; }, 10s)) << ReadWholeFile(runs);
  EXPECT_EQ(Runs(runs, "Alarm.bat PROBE_LOST"), 1);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

// A termination signal while a reading call hangs ends the program within 5 s, without the
// driver's close (it would hang too), with the chart saved and a line saying why.
TEST(ProbeLostE2e, TerminationDuringAHangingCallEndsInTimeWithTheChartSaved) {
  TempDir home;
  ProgramRunner program(home.path());
  program.env["TAVREL_SIM_BLOCK_SECONDS"] = "60";
  program.env["TAVREL_SIM_BLOCK_FROM"] = "3";
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") == 3; }, 20s)) << program.output();
  const std::string chart = program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4";
  std::filesystem::remove(chart);

  const auto start = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  const int status = program.Wait(15s);
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(status, 0) << "ended after " << took << " s\n" << program.output();
  EXPECT_LT(took, kEndsWithinSeconds) << program.output();
  EXPECT_TRUE(std::filesystem::exists(chart));
  EXPECT_EQ(std::filesystem::file_size(chart), 128064u);
  EXPECT_EQ(Count(ReadLines(calls), "close h=1"), 0);
  EXPECT_NE(program.output().find("The probe driver has not returned for 3 seconds: the program ends without closing "
                                  "the probe"),
            std::string::npos)
      << program.output();
}
