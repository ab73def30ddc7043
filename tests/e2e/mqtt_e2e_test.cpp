// The real program with the simulated probe against Debian's mosquitto broker on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e/broker.h"
#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Node fixes the machine's part of every identity, whatever this machine is called.
const std::string kBase = "tavrel/lab/TSIM-2024-0815";
const std::string kDeviceId = "tavrel_lab_TSIM-2024_0815_6ea91144";

// The program is built like this test. Under the sanitizers it runs slower and its memory grows
// with their bookkeeping; a cycle blocked by the network would still stand out by far.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kLongestGapMs = 4500;
constexpr long kMemoryGrowthKiB = 16384;
#else
constexpr long long kLongestGapMs = 3000;
constexpr long kMemoryGrowthKiB = 2048;
#endif

std::string MqttSection(int port, const std::string& extra = "") {
  return "[Configuration]\nHttpPort=0\n[MQTT]\nHost=127.0.0.1\nNode=lab\nPort=" + std::to_string(port) + "\n" + extra;
}

void StartProgram(ProgramRunner& program, const std::string& config) {
  program.env["TAVREL_SIM_TEMP"] = "23.456";
  program.env["TAVREL_SIM_HUMI"] = "41.5";
  program.WriteConfig(config);
  program.Start({"/H"});
}

bool Online(const Broker& broker) {
  return WaitFor([&] { return broker.Retained(kBase + "/availability", 1s) == "online"; }, 30s);
}

// Readings of the simulated probe, monotonic milliseconds.
std::vector<long long> ReadTimes(const std::string& path) {
  std::vector<long long> out;
  for (const std::string& line : ReadLines(path))
    out.push_back(std::stoll(line));
  return out;
}

}  // namespace

TEST(Mqtt, AnnouncesThePublishesStateAndSaysOfflineAtANormalEnd) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port()));
  ASSERT_TRUE(Online(broker)) << program.output();

  std::string state;
  ASSERT_TRUE(WaitFor([&] { return !(state = broker.Retained(kBase + "/state", 1s)).empty(); }, 20s))
      << program.output();
  const json s = json::parse(state);
  EXPECT_DOUBLE_EQ(s["temperature"].get<double>(), 23.46);
  EXPECT_DOUBLE_EQ(s["humidity"].get<double>(), 41.5);
  EXPECT_DOUBLE_EQ(s["dew_point"].get<double>(), 9.63);
  EXPECT_DOUBLE_EQ(s["absolute_humidity"].get<double>(), 8.74);
  EXPECT_EQ(s["serial"], "TSIM-2024/0815");
  EXPECT_EQ(s["alarm_temperature"], "none");
  EXPECT_EQ(s["alarm_humidity"], "none");
  EXPECT_TRUE(
      std::regex_match(s["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << s["time"];

  std::istringstream lines(broker.RetainedLines("homeassistant/#"));
  std::vector<std::string> topics;
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    topics.push_back(line.substr(0, blank));
    const json config = json::parse(line.substr(blank + 1));
    EXPECT_EQ(config["state_topic"], kBase + "/state");
    EXPECT_EQ(config["availability"][0]["topic"], kBase + "/availability");
    EXPECT_EQ(config["availability"][1]["topic"], kBase + "/probe");
    EXPECT_EQ(config["availability_mode"], "all");
    EXPECT_EQ(config["expire_after"], 120);
    EXPECT_EQ(config["device"]["identifiers"][0], kDeviceId);
    EXPECT_EQ(config["device"]["name"], "TSIM-2024/0815 on lab");
  }
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ(topics, (std::vector<std::string>{
                        "homeassistant/binary_sensor/" + kDeviceId + "_alarm_humidity/config",
                        "homeassistant/binary_sensor/" + kDeviceId + "_alarm_temperature/config",
                        "homeassistant/sensor/" + kDeviceId + "_absolute_humidity/config",
                        "homeassistant/sensor/" + kDeviceId + "_dew_point/config",
                        "homeassistant/sensor/" + kDeviceId + "_humidity/config",
                        "homeassistant/sensor/" + kDeviceId + "_temperature/config",
                    }));

  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_EQ(broker.Retained(kBase + "/availability"), "offline");
  EXPECT_EQ(CountOf(program.output(), "MQTT connected to broker 127.0.0.1:" + std::to_string(broker.port())), 1)
      << program.output();
}

// top -H and debuggers show which of the program's threads is which.
TEST(Mqtt, TheProgramsThreadsCarryTheirNames) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port()));
  ASSERT_TRUE(Online(broker)) << program.output();
  const std::vector<std::string> wanted = {"tavrel-probe", "tavrel-history", "tavrel-mqtt", "tavrel-mqtt-net"};
  std::vector<std::string> names;
  EXPECT_TRUE(WaitFor(
      [&] {
        names = ThreadNames(std::to_string(program.pid()));
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& w) { return std::count(names.begin(), names.end(), w) == 1; });
      },
      20s))
      << testing::PrintToString(names);
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
}

// Home Assistant shows the entities unavailable while the probe is lost: the retained probe topic
// says offline, the state says lost; both come right when the probe answers again.
TEST(Mqtt, TheProbeTopicIsOfflineWhileTheProbeIsLostAndOnlineWhenItIsBack) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  program.env["TAVREL_SIM_FAIL_FROM"] = "3";
  program.env["TAVREL_SIM_FAIL_COUNT"] = "8";
  StartProgram(program, "[Configuration]\nHttpPort=0\nProbeLostSeconds=7\n[MQTT]\nHost=127.0.0.1\nNode=lab\nPort=" +
                            std::to_string(broker.port()) + "\nInterval=1\n");
  ASSERT_TRUE(Online(broker)) << program.output();
  EXPECT_EQ(broker.Retained(kBase + "/probe"), "online");

  ASSERT_TRUE(WaitFor([&] { return broker.Retained(kBase + "/probe", 1s) == "offline"; }, 30s)) << program.output();
  const json lost = json::parse(broker.Retained(kBase + "/state"));
  EXPECT_EQ(lost["probe"], "lost");
  EXPECT_GE(lost["age"].get<int>(), 3);
  EXPECT_DOUBLE_EQ(lost["temperature"].get<double>(), 23.46) << "the last good value";

  ASSERT_TRUE(WaitFor([&] { return broker.Retained(kBase + "/probe", 1s) == "online"; }, 30s)) << program.output();
  EXPECT_TRUE(WaitFor([&] { return json::parse(broker.Retained(kBase + "/state"))["probe"] == "ok"; }, 10s));
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
}

TEST(Mqtt, TheBrokersLastWillSaysOfflineWhenTheProgramDies) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port()));
  ASSERT_TRUE(Online(broker)) << program.output();
  program.Signal(SIGKILL);
  EXPECT_EQ(program.Wait(15s), -SIGKILL);
  EXPECT_TRUE(WaitFor([&] { return broker.Retained(kBase + "/availability", 1s) == "offline"; }, 15s));
}

TEST(Mqtt, ReconnectsAfterTheBrokerRestartsAndSendsTheCurrentState) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port()));
  ASSERT_TRUE(Online(broker)) << program.output();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    broker.Stop(round == 0 ? SIGTERM : SIGKILL);
    std::this_thread::sleep_for(2s);
    // Without persistence the new broker knows nothing: all it holds comes from the program.
    broker.Start();
    ASSERT_TRUE(Online(broker)) << program.output();
    EXPECT_TRUE(WaitFor([&] { return !broker.Retained(kBase + "/state", 1s).empty(); }, 20s));
    EXPECT_FALSE(broker.Retained("homeassistant/sensor/" + kDeviceId + "_temperature/config").empty());
  }
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
  const std::string out = program.output();
  EXPECT_EQ(CountOf(out, "MQTT connected to broker"), 3) << out;
  EXPECT_EQ(CountOf(out, " lost: "), 2) << out;
}

// Nobody listens on one port; on the other a listener takes the connection and never answers.
TEST(Mqtt, ReadingsStayOnTimeWhileNoBrokerAnswers) {
  const int silent_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(silent_fd, 8), 0);
  socklen_t len = sizeof addr;
  getsockname(silent_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int silent_port = ntohs(addr.sin_port);

  for (int port : {FreePort(), silent_port}) {
    SCOPED_TRACE(port);
    TempDir home;
    ProgramRunner program(home.path());
    const std::string times = home / "read-times.txt";
    program.env["TAVREL_SIM_READ_TIMES"] = times;
    StartProgram(program, MqttSection(port));
    ASSERT_TRUE(WaitFor([&] { return ReadLines(times).size() >= 8; }, 40s)) << program.output();
    const std::vector<long long> t = ReadTimes(times);
    // The first reading is the one start-up discards; the cycle's come about 2.2 s apart.
    for (size_t i = 2; i < t.size(); ++i)
      EXPECT_LT(t[i] - t[i - 1], kLongestGapMs) << "reading " << i;
    // A broker that takes the connection and never answers is named for what it does.
    if (port == silent_port) {
      EXPECT_TRUE(WaitFor(
          [&] {
            return program.output().find(": no answer from the broker within 10 s; retrying with a growing pause") !=
                   std::string::npos;
          },
          60s))
          << program.output();
    }
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(15s), 0) << program.output();
    if (port != silent_port) {
      EXPECT_EQ(CountOf(program.output(), "MQTT cannot reach broker"), 1) << program.output();
    }
  }
  close(silent_fd);
}

TEST(Mqtt, LogsInWithThePasswordFromItsFile) {
  TempDir home;
  MakeBrokerPasswordFile(home / "broker.passwd", "tavrel", "Sup3r-s3cret");
  Broker broker(home.path(), "allow_anonymous false\npassword_file " + (home / "broker.passwd") + "\n");
  broker.Start();
  WriteWholeFile(home / "good", "Sup3r-s3cret\n");
  WriteWholeFile(home / "bad", "wrong-s3cret\n");
  ASSERT_EQ(chmod((home / "good").c_str(), 0644), 0);
  ASSERT_EQ(chmod((home / "bad").c_str(), 0600), 0);

  {
    ProgramRunner program(home / "ok");
    StartProgram(program, MqttSection(broker.port(), "Username=tavrel\nPasswordFile=" + (home / "good") + "\n"));
    // mosquitto_sub logs in too: the broker admits nobody else.
    const std::string sub = "mosquitto_sub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                            " -u tavrel -P Sup3r-s3cret -t '" + kBase + "/availability' --retained-only -C 1 -W 1";
    EXPECT_TRUE(WaitFor([&] { return Capture(sub) == "online\n"; }, 30s)) << program.output();
    EXPECT_EQ(broker.Retained(kBase + "/availability"), "");  // anonymous: refused
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(15s), 0);
    EXPECT_EQ(program.output().find("s3cret"), std::string::npos) << program.output();
    // Readable by others: used, with one word naming the file and the cure.
    EXPECT_EQ(CountOf(program.output(), "MQTT: the password file " + (home / "good") +
                                            " can be read by other users; it is used, but make it yours alone: "
                                            "chmod 600 " +
                                            (home / "good")),
              1)
        << program.output();
  }
  {
    ProgramRunner program(home / "refused");
    StartProgram(program, MqttSection(broker.port(), "Username=tavrel\nPasswordFile=" + (home / "bad") + "\n"));
    EXPECT_TRUE(WaitFor([&] { return CountOf(program.output(), "refused the connection") == 1; }, 20s))
        << program.output();
    std::this_thread::sleep_for(5s);  // retries in between say nothing new
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(15s), 0);
    const std::string out = program.output();
    EXPECT_EQ(CountOf(out, "refused the connection"), 1) << out;
    EXPECT_EQ(CountOf(out, "MQTT"), 1) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_EQ(ReadWholeFile(program.config_dir() + "/Tavrel.ini").find("s3cret"), std::string::npos);
  }
  {
    ProgramRunner program(home / "unreadable");
    StartProgram(program, MqttSection(broker.port(), "PasswordFile=" + (home / "missing") + "\n"));
    EXPECT_TRUE(WaitFor(
        [&] { return program.output().find("MQTT stays off: cannot read the password file") != std::string::npos; },
        20s))
        << program.output();
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(15s), 0);
  }
}

namespace {

// A test CA (ca.crt) and a broker certificate for 127.0.0.1 that it signed, made in `d` with
// openssl; openssl's words, ending with "made" when it worked.
std::string MakeTestCertificates(const std::string& d) {
  WriteWholeFile(d + "/san.ext", "subjectAltName=IP:127.0.0.1\n");
  return Capture("cd '" + d +
                 "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 "
                 "-subj /CN=TavrelTestCA 2>&1 && openssl req -newkey rsa:2048 -nodes -keyout server.key -out "
                 "server.csr -subj /CN=127.0.0.1 2>&1 && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key "
                 "-CAcreateserial -out server.crt -days 2 -extfile san.ext 2>&1 && echo made");
}

// The broker's settings for a TLS listener with those certificates.
std::string TlsBrokerSettings(const std::string& d) {
  return "allow_anonymous true\ncafile " + d + "/ca.crt\ncertfile " + d + "/server.crt\nkeyfile " + d + "/server.key\n";
}

}  // namespace

// A broker with a certificate of a test CA made here with openssl; the program checks it against
// CAFile.
TEST(Mqtt, ConnectsOverTlsCheckingTheBrokerAgainstTheCaFile) {
  TempDir home;
  const std::string d = home.path();
  const std::string made = MakeTestCertificates(d);
  ASSERT_NE(made.find("made"), std::string::npos) << made;
  Broker broker(d, TlsBrokerSettings(d));
  broker.client_options = "--cafile '" + d + "/ca.crt'";
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port(), "CAFile=" + d + "/ca.crt\n"));
  ASSERT_TRUE(Online(broker)) << program.output();
  EXPECT_TRUE(WaitFor([&] { return !broker.Retained(kBase + "/state", 1s).empty(); }, 20s));
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_EQ(broker.Retained(kBase + "/availability"), "offline");

  // A CA file that cannot vouch for the broker, one without a certificate, one that is a FIFO:
  // one line each, saying what happened and that MQTT stays off, never a line per retry; and the
  // program goes on (its web server answers).
  Capture("cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.crt -days 2 " +
          "-subj /CN=OtherCA 2>&1");
  WriteWholeFile(d + "/empty.crt", "");
  ASSERT_EQ(mkfifo((d + "/fifo.crt").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"other.crt", "MQTT cannot set up TLS with broker 127.0.0.1:" + std::to_string(broker.port()) + ": "},
      {"empty.crt", "MQTT stays off: cannot use the CA file " + d +
                        "/empty.crt: it holds no certificate (PEM text with -----BEGIN CERTIFICATE-----); fix it, "
                        "then Help > Read configuration from file"},
      {"fifo.crt", "MQTT stays off: cannot use the CA file " + d + "/fifo.crt: it is a FIFO, not a regular file"},
  };
  for (const auto& [file, said] : cases) {
    SCOPED_TRACE(file);
    ProgramRunner other(home / ("with-" + file));
    const int http_port = FreePort();
    other.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(http_port) +
                      "\nHttpAddress=127.0.0.1\n[MQTT]\nHost=127.0.0.1\nNode=lab\nPort=" +
                      std::to_string(broker.port()) + "\nCAFile=" + d + "/" + file + "\n");
    other.Start({"/H"});
    ASSERT_TRUE(WaitFor([&] { return other.output().find(said) != std::string::npos; }, 20s)) << other.output();
    std::this_thread::sleep_for(8s);  // several retries' time
    std::istringstream lines(other.output());
    long mqtt_lines = 0;
    for (std::string line; std::getline(lines, line);)
      mqtt_lines += line.find("MQTT") != std::string::npos;
    EXPECT_EQ(mqtt_lines, 1) << other.output();
    EXPECT_NE(Capture("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(http_port) + "/"),
              "000");
    other.Signal(SIGTERM);
    ASSERT_EQ(other.Wait(15s), 0) << other.output();
  }
}

// The TLS broker goes away abruptly (killed: no TLS goodbye, as after an OOM kill or a container
// stop) or ends normally, and comes back at once or after a second. Every time the program is
// back within seconds, well inside the 30 s keep-alive; and before the broker first listens, the
// refused connect is named for what it is at once.
TEST(Mqtt, OverTlsReconnectsSoonAfterTheBrokerIsKilledOrRestarted) {
  TempDir home;
  const std::string d = home.path();
  const std::string made = MakeTestCertificates(d);
  ASSERT_NE(made.find("made"), std::string::npos) << made;
  Broker broker(d, TlsBrokerSettings(d));
  broker.client_options = "--cafile '" + d + "/ca.crt'";
  const std::string port = std::to_string(broker.port());
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port(), "CAFile=" + d + "/ca.crt\n"));
  EXPECT_TRUE(WaitFor(
      [&] {
        return program.output().find("MQTT cannot reach broker 127.0.0.1:" + port +
                                     ": Connection refused; retrying with a growing pause") != std::string::npos;
      },
      15s))
      << program.output();
  broker.Start();
  ASSERT_TRUE(Online(broker)) << program.output();

  const int rounds = 4;
  for (int round = 0; round < rounds; ++round) {
    const bool kill = round % 2 == 0;
    SCOPED_TRACE(std::string(kill ? "killed" : "ended") + " in round " + std::to_string(round));
    // Long enough that the connection counts as one that held: the quick retry follows.
    std::this_thread::sleep_for(7s);
    broker.Stop(kill ? SIGKILL : SIGTERM);
    if (round >= 2) std::this_thread::sleep_for(1s);
    broker.Start();
    const auto started = std::chrono::steady_clock::now();
    // The new broker holds nothing: the first message on the topic is the program's.
    const std::string first = Capture("mosquitto_sub " + broker.client_options + " -h 127.0.0.1 -p " + port + " -t '" +
                                      kBase + "/availability' -C 1 -W 15 2>/dev/null");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("TLS broker %s%s: the program online again %.2f s after the broker's start\n",
                kill ? "killed" : "ended", round >= 2 ? ", away for 1 s" : "", seconds);
    std::fflush(stdout);
    ASSERT_EQ(first, "online\n") << program.output();
  }
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
  const std::string out = program.output();
  EXPECT_EQ(CountOf(out, "MQTT connected to broker"), rounds + 1) << out;
  EXPECT_EQ(CountOf(out, " lost: "), rounds) << out;
  EXPECT_EQ(out.find("cannot set up TLS"), std::string::npos) << out;
  EXPECT_EQ(out.find("no answer from the broker"), std::string::npos) << out;
}

namespace {

// Not counted: the history database, which the writer opens for a minute's write and closes
// when idle, so whether it is open depends only on the clock.
long OpenDescriptors(pid_t pid) {
  long n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    n += error || !IsHistoryDatabaseFile(target.filename().string());
  }
  return n;
}

long ResidentKiB(pid_t pid) {
  for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/status"))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

long EnvOr(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::stol(v) : fallback;
}

}  // namespace

// The broker goes away again and again (ended and killed in turn) while the program publishes
// every second. Briefly in the test command; TAVREL_MQTT_SOAK_SECONDS and
// TAVREL_MQTT_SOAK_RESTART_SECONDS make it the long run.
TEST(MqttSoak, BrokerRestartsLeaveDescriptorsAndMemoryFlat) {
  const long seconds = EnvOr("TAVREL_MQTT_SOAK_SECONDS", 40);
  const long restart_every = EnvOr("TAVREL_MQTT_SOAK_RESTART_SECONDS", 8);
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner program(home / "home");
  StartProgram(program, MqttSection(broker.port(), "Interval=1\n"));
  ASSERT_TRUE(Online(broker)) << program.output();
  const pid_t pid = program.pid();

  auto restart = [&](int round) {
    broker.Stop(round % 2 ? SIGKILL : SIGTERM);
    std::this_thread::sleep_for(1s);
    broker.Start();
    return Online(broker);
  };
  // The first round lets everything that is made once be made.
  ASSERT_TRUE(restart(0)) << program.output();
  const long fds_before = OpenDescriptors(pid);
  const long rss_before = ResidentKiB(pid);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::seconds(restart_every));
    ASSERT_TRUE(restart(++rounds)) << "round " << rounds;
  }
  std::this_thread::sleep_for(2s);
  const long fds_after = OpenDescriptors(pid);
  const long rss_after = ResidentKiB(pid);
  std::printf("soak: %d broker restarts in %ld s; descriptors %ld -> %ld; resident %ld KiB -> %ld KiB\n", rounds,
              seconds, fds_before, fds_after, rss_before, rss_after);
  EXPECT_LE(fds_after, fds_before);
  EXPECT_LT(rss_after - rss_before, kMemoryGrowthKiB) << "KiB";

  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_EQ(CountOf(program.output(), "MQTT connected to broker"), rounds + 2);
}
