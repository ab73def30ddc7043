#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <regex>
#include <sstream>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {}  // namespace

// The program reads the probe in its cycle and ends cleanly at a termination signal: the probe is
// closed twice and nothing asks a question.
class EndsCleanly : public ::testing::TestWithParam<int> {};

TEST_P(EndsCleanly, ReadsThenClosesTheProbeAtTheSignal) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  program.Start();
  // The discarded reading at start-up plus at least two of the cycle, about 2.2 s apart.
  ASSERT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") >= 3; }, 20s)) << program.output();
  program.Signal(GetParam());
  ASSERT_EQ(program.Wait(15s), 0) << program.output();

  std::vector<std::string> lines = ReadLines(calls);
  ASSERT_GE(lines.size(), 10u);
  const std::vector<std::string> start = {"info 0 h=0", "open",       "info 4 h=1", "info 5 h=1", "info 3 h=1",
                                          "info 2 h=1", "info 1 h=1", "info 7 h=1", "read"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), start);
  EXPECT_EQ(lines[lines.size() - 2], "close h=1");
  EXPECT_EQ(lines.back(), "close h=1");
  // Start-up creates both folders; the chart is saved at the signal.
  EXPECT_TRUE(std::filesystem::is_directory(program.config_dir()));
  EXPECT_EQ(std::filesystem::file_size(program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4"), 128064u);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsCleanly, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(WithoutProbe, CountsDownAndExitsWithCodeZero) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.env["TAVREL_SIM_NO_PROBE"] = "1";
  const auto start = std::chrono::steady_clock::now();
  program.Start({"/h"});
  ASSERT_EQ(program.Wait(60s), 0) << program.output();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 29.0);
  // info 0, the open, info 7; never a reading, never a close.
  EXPECT_EQ(ReadLines(calls), (std::vector<std::string>{"info 0 h=0", "open", "info 7 h=0"}));
}

// During the countdown the server answers what is true: there is no probe, and no value. The end
// at a termination signal leaves no chart file for a serial nobody read.
TEST(WithoutProbe, AnUnloadableDriverLeadsToTheCountdownToo) {
  TempDir home;
  ProgramRunner program(home.path());
  const int port = FreePort();
  program.env["TAVREL_DRIVER"] = home / "missing-driver.so";
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) + "\nHttpAddress=127.0.0.1\n");
  WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "%probestatus%|%temp%|%humi%");
  program.Start({"/H"});
  const std::string base = "curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port);
  std::string current;
  ASSERT_TRUE(WaitFor([&] { return !(current = Capture(base + "/api/v1/current")).empty(); }, 20s)) << program.output();
  EXPECT_NE(current.find("\"probe\":\"none\""), std::string::npos) << current;
  EXPECT_NE(current.find("\"temperature\":null"), std::string::npos) << current;
  EXPECT_NE(Capture(base + "/metrics").find("\ntavrel_probe_up{serial=\"\"} 0\n"), std::string::npos);
  EXPECT_EQ(Capture(base + "/"), "no probe|--|--");
  // Still running: counting down, not crashed.
  EXPECT_EQ(program.Wait(1s), INT_MIN);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_FALSE(std::filesystem::exists(program.data_dir() + "/chart.temp/.thb4"));
}

// The running program serves its page and table over a real socket; curl is the client.
TEST(WebServer, ServesThePageAndTheTableOfTheRunningProgram) {
  TempDir home;
  ProgramRunner program(home.path());
  const int port = FreePort();
  program.env["TAVREL_SIM_TEMP"] = "23.456";
  program.env["TAVREL_SIM_HUMI"] = "41.5";
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) + "\nChartUpdateTime=1\n");
  WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "<p>%temp%</p>\n<p>%humi%</p>\n<p>%probe%</p>\n");
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") >= 2; }, 20s)) << program.output();

  const std::string base = "curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(Capture(base + "/"), "<p> 23.46 &deg;C</p><p> 41.50%RH</p><p>TSIM-2024/0815</p>");
  const std::string headers = Capture(base + "/ -o /dev/null -D -");
  EXPECT_NE(headers.find("HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 57\r\n"
                         "Content-Type: text/html; charset=utf-8\r\n\r\n"),
            std::string::npos)
      << headers;

  const std::vector<std::string> table = [&] {
    std::vector<std::string> lines;
    std::string text = Capture(base + "/table.txt");
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }();
  ASSERT_EQ(table.size(), 363u);
  EXPECT_EQ(table[0], ";Probe SN: TSIM-2024/0815\t Calibration date: 2024.03.01\t Name: \t Descryption: ");
  // The newest point, closed at the first reading, carries the fixed values.
  EXPECT_NE(table.back().find("\t23.46\t41.50\t23.46\t23.46\t41.50\t41.50"), std::string::npos) << table.back();

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

// Headless runs: whatever the program would show in a box also goes to standard error as one
// time-stamped line, and nothing else is printed.
namespace {

const std::regex kStampedLine("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\n]+");

std::vector<std::string> ReadLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> OutputLines(const ProgramRunner& program) {
  std::vector<std::string> lines;
  std::istringstream in(program.output());
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Headless, FailedChartSaveAtTheSignalGoesToStandardErrorAndEndsWithStatusOne) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  std::filesystem::create_directories(program.data_dir());
  WriteWholeFile(program.data_dir() + "/chart.temp", "a file where the chart folder belongs");
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") >= 2; }, 20s)) << program.output();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 1) << program.output();
  // A run across the top of the hour also tries the hourly save, which fails the same way. The
  // minute in progress cannot go into the history beside it, nor be kept there: said once, lost.
  std::vector<std::string> chart, history;
  for (const std::string& line : OutputLines(program)) {
    EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
    (line.find(" History database ") != std::string::npos ? history : chart).push_back(line);
  }
  ASSERT_GE(chart.size(), 1u) << program.output();
  ASSERT_LE(chart.size(), 2u) << program.output();
  for (const std::string& line : chart) {
    EXPECT_NE(line.find(" Error in file operation "), std::string::npos) << line;
    EXPECT_NE(line.find(program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4"), std::string::npos) << line;
  }
  ASSERT_FALSE(history.empty()) << program.output();
  EXPECT_NE(history.back().find(" could not be written nor kept in "), std::string::npos) << history.back();
  EXPECT_EQ(history.back().substr(history.back().size() - 7), "): lost");
}

TEST(Headless, WithoutADriverTheReasonsGoToStandardErrorAndNothingElse) {
  TempDir home;
  ProgramRunner program(home.path());
  // A port someone else holds, so the server cannot listen either.
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) + "\n");
  program.env["TAVREL_DRIVER"] = home / "no-such-driver.so";
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return OutputLines(program).size() >= 2; }, 20s)) << program.output();
  program.Signal(SIGTERM);
  program.Wait(15s);
  close(holder);
  const std::vector<std::string> lines = OutputLines(program);
  ASSERT_EQ(lines.size(), 2u) << program.output();
  for (const auto& line : lines)
    EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
  EXPECT_NE(lines[0].find(" Open Error: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("no-such-driver.so"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" Server listen Error: port " + std::to_string(port) + ": "), std::string::npos) << lines[1];
}

TEST(Headless, PageTemplateThatIsAFifoDoesNotStopTheServer) {
  TempDir home;
  ProgramRunner program(home.path());
  const int port = FreePort();
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) + "\n");
  ASSERT_EQ(mkfifo((program.config_dir() + "/Tavrel.html.template").c_str(), 0600), 0);
  program.Start({"/H"});
  const std::string url = "curl -s --max-time 5 http://127.0.0.1:" + std::to_string(port) + "/";
  std::string page;
  ASSERT_TRUE(WaitFor([&] { return !(page = Capture(url)).empty(); }, 20s)) << program.output();
  EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC", 0), 0u) << page;
  // The server still answers afterwards.
  EXPECT_EQ(Capture(url).rfind("<!DOCTYPE html PUBLIC", 0), 0u);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

// The real program in a real X server: a confirmed close whose chart save fails waits in a modal
// box until OK, says the same on standard error and ends with status 1.
TEST(WindowClose, FailedChartSaveWaitsInAModalBoxAndEndsWithStatusOne) {
  if (Capture("command -v Xvfb xdotool").empty()) GTEST_SKIP() << "Xvfb or xdotool missing";
  TempDir home;
  const std::string display_file = home / "display";
  const std::string xvfb_pid = Capture("sh -c 'Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>" +
                                       display_file + " >/dev/null 2>&1 & echo $!'");
  ASSERT_FALSE(xvfb_pid.empty());
  struct KillXvfb {
    int pid;
    ~KillXvfb() { kill(pid, SIGTERM); }
  } kill_xvfb{std::stoi(xvfb_pid)};
  std::string display;
  ASSERT_TRUE(WaitFor([&] { return !(display = ReadWholeFile(display_file)).empty() && display.back() == '\n'; }, 20s));
  display = ":" + display.substr(0, display.size() - 1);
  const std::string x = "DISPLAY=" + display + " xdotool ";
  auto window = [&](const std::string& name) {
    std::string id = Capture(x + "search --onlyvisible --name '" + name + "' 2>/dev/null");
    return id.substr(0, id.find('\n'));
  };

  ProgramRunner program(home.path());
  program.env["QT_QPA_PLATFORM"] = "xcb";
  program.env["DISPLAY"] = display;
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  std::filesystem::create_directories(program.data_dir());
  WriteWholeFile(program.data_dir() + "/chart.temp", "a file where the chart folder belongs");
  program.Start();
  std::string main_window;
  ASSERT_TRUE(WaitFor([&] { return !(main_window = window("Tavrel readout by Quarvenn")).empty(); }, 20s))
      << program.output();

  // File > Exit, then Yes to the question.
  Capture(x + "windowfocus --sync " + main_window + " key alt+f");
  Capture(x + "key x");
  std::string question;
  ASSERT_TRUE(WaitFor([&] { return !(question = window("^Warning!")).empty(); }, 10s)) << program.output();
  Capture(x + "windowfocus --sync " + question + " key Return");

  const std::string chart = program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4";
  ASSERT_TRUE(WaitFor([&] { return program.output().find(chart) != std::string::npos; }, 10s)) << program.output();
  // The box waits for the user: a visible window besides the main one, and the program still runs.
  std::string box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& id : ReadLinesOf(Capture(x + "search --onlyvisible --name '' 2>/dev/null"))) {
          if (id != main_window && !Capture(x + "getwindowgeometry " + id).empty() &&
              Capture(x + "getwindowname " + id).find("Tavrel readout by Quarvenn") == std::string::npos &&
              Capture(x + "getwindowname " + id) != "\n")
            box = id;
        }
        return !box.empty();
      },
      10s));
  EXPECT_EQ(program.Wait(500ms), INT_MIN) << "ended without waiting for the box";
  Capture(x + "windowfocus --sync " + box + " key Return");
  EXPECT_EQ(program.Wait(15s), 1) << program.output();
  EXPECT_NE(program.output().find(" Error in file operation "), std::string::npos) << program.output();
}
