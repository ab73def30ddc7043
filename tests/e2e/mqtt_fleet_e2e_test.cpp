// Several programs, several machines, changes of identity: the real program with the simulated
// probe against Debian's mosquitto broker on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/broker.h"
#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kSerialTopic = "TSIM-2024-0815";  // the simulated probe's file serial
const std::string kSerialId = "TSIM-2024_0815_6ea91144";

void StartFleetProgram(ProgramRunner& program, const std::string& config) {
  program.WriteConfig(config);
  program.Start({"/H"});
}

bool Online(const Broker& broker, const std::string& base) {
  return WaitFor([&] { return broker.Retained(base + "/availability", 1s) == "online"; }, 30s);
}

// "topic payload" lines of the retained messages below `filter`, as topic -> parsed config.
std::map<std::string, json> RetainedConfigs(const Broker& broker, const std::string& filter) {
  std::map<std::string, json> out;
  std::istringstream lines(broker.RetainedLines(filter));
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || line.rfind("/config", blank) != blank - 7) continue;
    out[line.substr(0, blank)] = json::parse(line.substr(blank + 1));
  }
  return out;
}

std::string Section(const Broker& broker, const std::string& extra = "") {
  return "[Configuration]\nHttpPort=0\n[MQTT]\nHost=127.0.0.1\nPort=" + std::to_string(broker.port()) + "\n" + extra;
}

void End(ProgramRunner& program) {
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << program.output();
}

// How two programs get two host names here: UTS namespaces of their own when the system allows
// them (as root, or in a user namespace), else the Node setting.
enum class HostNames { Uts, UserUts, NodeKey };

HostNames HostNamesHere() {
  if (Capture("unshare -u sh -c 'hostname tavrel-probe && hostname' 2>/dev/null") == "tavrel-probe\n")
    return HostNames::Uts;
  if (Capture("unshare -Ur -u sh -c 'hostname tavrel-probe && hostname' 2>/dev/null") == "tavrel-probe\n")
    return HostNames::UserUts;
  return HostNames::NodeKey;
}

void StartOnHost(ProgramRunner& program, HostNames how, const std::string& host, const std::string& config) {
  if (how == HostNames::NodeKey) {
    StartFleetProgram(program, config + "Node=" + host + "\n");
    return;
  }
  program.WriteConfig(config);
  // unshare execs the shell, the shell execs the program: the pid stays the program's.
  program.program = "/usr/bin/unshare";
  std::vector<std::string> args = {"-u"};
  if (how == HostNames::UserUts) args = {"-Ur", "-u"};
  for (const char* a : {"--", "/bin/sh", "-c", "hostname \"$1\" && exec \"$2\" /H", "sh"})
    args.push_back(a);
  args.push_back(host);
  args.push_back(platform::ExecutableFolder() + "tavrel");
  program.Start(args);
}

}  // namespace

// The same kind of sensor in two rooms gives the same serial. With default settings the two
// programs keep their connections (each has a client id of its own) and appear as two devices.
TEST(MqttFleet, TheSameSerialOnTwoMachinesGivesTwoDevicesAndNoFlapping) {
  const HostNames how = HostNamesHere();
  std::printf("two host names from %s\n", how == HostNames::Uts       ? "UTS namespaces"
                                          : how == HostNames::UserUts ? "UTS namespaces in user namespaces"
                                                                      : "the Node setting");
  std::fflush(stdout);  // before the programs are started, which would write the buffer again
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner kitchen(home / "kitchen"), cellar(home / "cellar");
  StartOnHost(kitchen, how, "kitchen", Section(broker));
  StartOnHost(cellar, how, "cellar", Section(broker));
  ASSERT_TRUE(Online(broker, "tavrel/kitchen/" + kSerialTopic)) << kitchen.output();
  ASSERT_TRUE(Online(broker, "tavrel/cellar/" + kSerialTopic)) << cellar.output();

  std::this_thread::sleep_for(20s);
  for (ProgramRunner* program : {&kitchen, &cellar}) {
    const std::string out = program->output();
    EXPECT_EQ(CountOf(out, "MQTT connected to broker"), 1) << out;
    EXPECT_EQ(CountOf(out, " lost: "), 0) << out;
  }
  // The broker never had to close one connection for another with the same id.
  EXPECT_EQ(CountOf(ReadWholeFile(home / "broker.log"), "already connected"), 0);

  const std::map<std::string, json> configs = RetainedConfigs(broker, "homeassistant/#");
  ASSERT_EQ(configs.size(), 12u) << broker.RetainedLines("homeassistant/#");
  std::set<std::string> unique_ids, devices, names;
  for (const auto& [topic, config] : configs) {
    unique_ids.insert(config["unique_id"].get<std::string>());
    devices.insert(config["device"]["identifiers"][0].get<std::string>());
    names.insert(config["device"]["name"].get<std::string>());
    EXPECT_EQ(config["device"]["serial_number"], "TSIM-2024/0815");
    EXPECT_EQ(config["origin"]["name"], "Tavrel");
    EXPECT_FALSE(config.contains("object_id")) << topic;
  }
  EXPECT_EQ(unique_ids.size(), 12u);
  EXPECT_EQ(devices, (std::set<std::string>{"tavrel_cellar_" + kSerialId, "tavrel_kitchen_" + kSerialId}));
  EXPECT_EQ(names, (std::set<std::string>{"TSIM-2024/0815 on cellar", "TSIM-2024/0815 on kitchen"}));
  // Each state is its own machine's.
  EXPECT_FALSE(broker.Retained("tavrel/kitchen/" + kSerialTopic + "/state").empty());
  EXPECT_FALSE(broker.Retained("tavrel/cellar/" + kSerialTopic + "/state").empty());
  End(kitchen);
  End(cellar);
}

// Two machines with one host name (a board's default, such as raspberrypi) and the same kind of
// sensor, Node left to the host name: one client id. The broker drops the older connection for the
// newer one. Each program notices within seconds and says so once, and from then on waits longer
// between tries instead of taking the connection back after a second.
TEST(MqttFleet, TwoMachinesWithOneHostNameAreToldTheirClientIdIsInUse) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  ProgramRunner first(home / "first"), second(home / "second");
  StartFleetProgram(first, Section(broker, "Node=raspberrypi\n"));
  StartFleetProgram(second, Section(broker, "Node=raspberrypi\n"));
  const std::string said = "MQTT connection to broker 127.0.0.1:" + std::to_string(broker.port()) +
                           " dropped again and again within seconds: another client uses the client id "
                           "tavrel-raspberrypi-" +
                           kSerialTopic + "; set Node in [MQTT]; retrying with a growing pause";
  ASSERT_TRUE(WaitFor([&] { return CountOf(first.output(), said) == 1 && CountOf(second.output(), said) == 1; }, 60s))
      << first.output() << "\n"
      << second.output();

  auto drops = [&] { return CountOf(ReadWholeFile(home / "broker.log"), "already connected"); };
  const long before = drops();
  std::this_thread::sleep_for(40s);
  const long dropped = drops() - before;
  std::printf(
      "one client id on two machines: the broker dropped %ld connections in the 40 s after both said so, %ld "
      "before\n",
      dropped, before);
  std::fflush(stdout);
  // A retry after a second each time makes that about 40; the longest pause, about 3.
  EXPECT_LE(dropped, 8);
  for (ProgramRunner* program : {&first, &second}) {
    EXPECT_EQ(CountOf(program->output(), said), 1) << program->output();
    End(*program);
  }
}

// What an earlier version and every change of Topic, Node or DiscoveryPrefix left on the broker
// is cleared once the program is connected again: Home Assistant keeps no ghost entities.
TEST(MqttFleet, ConfigsLeftBehindByAChangeAreCleared) {
  TempDir home;
  Broker broker(home.path());
  broker.Start();
  // An earlier version's config, its id made from the serial alone.
  const std::string legacy = "homeassistant/sensor/tavrel_TSIM-2024_0815_temperature/config";
  Capture("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) + " -r -t '" + legacy + "' -m '{}'");
  ASSERT_EQ(broker.Retained(legacy), "{}");

  struct Step {
    std::string settings, base, prefix, device;
  };
  const Step steps[] = {
      {"Node=lab\nTopic=home/a\n", "home/a", "homeassistant", "tavrel_lab_" + kSerialId},
      {"Node=lab\nTopic=home/b\n", "home/b", "homeassistant", "tavrel_lab_" + kSerialId},
      {"Node=attic\nTopic=home/b\n", "home/b", "homeassistant", "tavrel_attic_" + kSerialId},
      {"Node=attic\nTopic=home/b\nDiscoveryPrefix=ha2\n", "home/b", "ha2", "tavrel_attic_" + kSerialId},
  };
  ProgramRunner program(home / "home");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.settings);
    StartFleetProgram(program, Section(broker, step.settings));
    ASSERT_TRUE(Online(broker, step.base)) << program.output();
    // Every retained config is one of the current six, pointing at the current topics. The
    // availability comes out before the configs, and a change of Topic alone keeps the six config
    // topics: only their contents tell the new ones from the old.
    auto current = [&](const std::string& topic, const json& config) {
      try {
        return topic.substr(0, step.prefix.size() + 1) == step.prefix + "/" &&
               config.at("device").at("identifiers").at(0) == step.device &&
               config.at("state_topic") == step.base + "/state";
      } catch (const json::exception&) {
        return false;  // an older config of another shape
      }
    };
    std::map<std::string, json> configs;
    const bool settled = WaitFor(
        [&] {
          configs = RetainedConfigs(broker, "#");
          return configs.size() == 6 &&
                 std::all_of(configs.begin(), configs.end(), [&](const auto& c) { return current(c.first, c.second); });
        },
        20s);
    ASSERT_TRUE(settled) << broker.RetainedLines("#");
    for (const auto& [topic, config] : configs) {
      EXPECT_EQ(topic.substr(0, step.prefix.size() + 1), step.prefix + "/") << topic;
      EXPECT_EQ(config["device"]["identifiers"][0], step.device) << topic;
      EXPECT_EQ(config["state_topic"], step.base + "/state") << topic;
    }
    EXPECT_EQ(broker.Retained(legacy, 1s), "");
    End(program);
  }
  // Announcing nothing clears everything.
  StartFleetProgram(program, Section(broker, "Node=attic\nTopic=home/b\nDiscoveryPrefix=ha2\nDiscovery=0\n"));
  ASSERT_TRUE(Online(broker, "home/b")) << program.output();
  EXPECT_TRUE(WaitFor([&] { return broker.RetainedLines("ha2/#").empty(); }, 20s)) << broker.RetainedLines("ha2/#");
  End(program);
}

// A name lookup of the broker that takes 30 s: the program still ends at once on SIGTERM, as it
// does without MQTT. The client that cannot end yet is left to the end of the process.
TEST(MqttFleet, ASlowNameLookupDoesNotHoldTheExit) {
  TempDir home;
  auto exit_seconds = [&](const std::string& name, const std::string& mqtt) {
    ProgramRunner program(home / name);
    const std::string times = home / (name + "-read-times.txt");
    program.env["TAVREL_SIM_READ_TIMES"] = times;
    program.env["LD_PRELOAD"] = platform::ExecutableFolder() + "libtavrel_slow_resolver.so";
    program.env["TAVREL_TEST_RESOLVE_SECONDS"] = "30";
#if defined(__SANITIZE_ADDRESS__)
    // The shim comes before the sanitizer's runtime in the list of loaded libraries.
    program.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
#endif
    StartFleetProgram(program, "[Configuration]\nHttpPort=0\n" + mqtt);
    EXPECT_TRUE(WaitFor([&] { return ReadLines(times).size() >= 3; }, 40s)) << program.output();
    const auto sent = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(40s), 0) << program.output();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  };
  const double without = exit_seconds("without", "");
  const double slow = exit_seconds("slow", "[MQTT]\nHost=broker.invalid\nPort=1\n");
  std::printf("exit after SIGTERM: %.2f s without MQTT, %.2f s while the broker's name lookup takes 30 s\n", without,
              slow);
  // Waiting for the lookup would take about 25 s more; the end's own bound for MQTT is 2 s, and a
  // loaded machine moves one exit's time by a second or so.
  EXPECT_LT(slow - without, 4.0);
}
