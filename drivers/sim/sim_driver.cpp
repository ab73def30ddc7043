// A simulated probe behind the four driver functions: room climate around 21 C and 45 %RH, a slow
// daily wave plus small noise, taken from the wall clock so that consecutive readings are smooth.
//
// Modes, read from the environment at every call, so a running program or a test can switch them:
//   TAVREL_SIM_NO_PROBE=1        the open finds no probe: handle 0, info 7 "No probe found".
//   TAVREL_SIM_FAIL_EVERY=N      every Nth reading since the open fails (1: every reading). The
//                                discarded reading right after the open counts as the first.
//   TAVREL_SIM_FAIL_RESULT=R     the result of a failed reading, 0 or negative (default 0).
//   TAVREL_SIM_FAIL_FROM=N       readings fail from the Nth since the open on (counted as above),
//   TAVREL_SIM_FAIL_COUNT=K      and with this set only K of them: then the probe answers again.
//   TAVREL_SIM_BLOCK_SECONDS=S   a reading call blocks S seconds (fractions too) before it answers,
//   TAVREL_SIM_BLOCK_FROM=N      from the Nth reading since the open on (default: the first),
//   TAVREL_SIM_BLOCK_COUNT=K     and with this set only K of them.
//   TAVREL_SIM_TEMP=T            a fixed temperature in degrees Celsius ("." as decimal point).
//   TAVREL_SIM_HUMI=H            a fixed relative humidity in percent.
//   TAVREL_SIM_SERIAL=S          the serial number instead of "TSIM-2024/0815".
//   TAVREL_SIM_CALL_LOG=PATH     appends one line per call: "info I h=H", "open", "read",
//                                "close h=H".
//   TAVREL_SIM_SWING=S           temperature and humidity swing in a triangle of period S seconds
//                                (15..39 C, 75..15 %RH), so that alarms start and end on a schedule.
//   TAVREL_SIM_READ_TIMES=PATH   appends the monotonic clock in milliseconds at every reading.
// A value that is empty or does not parse counts as unset.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "probe/driver_abi.h"

namespace {

constexpr int16_t kHandle = 1;
constexpr double kPi = 3.14159265358979323846;

bool unit_open = false;
long readings_since_open = 0;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// from_chars rather than strtod: the host program may have switched the C locale to a decimal comma.
// `out` changes only when the whole value parses.
template <typename T>
bool EnvNumber(const char* name, T* out) {
  std::string v = Env(name);
  const char* end = v.data() + v.size();
  T value{};
  auto [ptr, ec] = std::from_chars(v.data(), end, value);
  if (v.empty() || ec != std::errc() || ptr != end) return false;
  *out = value;
  return true;
}

void LogCall(const char* text, long number = -1, long handle = 0, bool with_handle = false) {
  std::string path = Env("TAVREL_SIM_CALL_LOG");
  if (path.empty()) return;
  // Binary: the log has LF line ends on every platform.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::string line = text;
  // Appended piece by piece: g++ 12 at -O3 takes `" h=" + std::to_string(...)` for an overlapping
  // copy (-Wrestrict, a false positive) and the Release cross build treats warnings as errors.
  if (number >= 0) line.append(" ").append(std::to_string(number));
  if (with_handle) line.append(" h=").append(std::to_string(handle));
  line += "\n";
  std::fputs(line.c_str(), f);
  std::fclose(f);
}

void CopyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::string Serial() {
  std::string serial = Env("TAVREL_SIM_SERIAL");
  return serial.empty() ? "TSIM-2024/0815" : serial;
}

bool NoProbe() {
  std::string v = Env("TAVREL_SIM_NO_PROBE");
  return !v.empty() && v != "0";
}

// The monotonic clock in milliseconds, written at every reading so a harness can tell late ones.
void LogReadTime() {
  std::string path = Env("TAVREL_SIM_READ_TIMES");
  if (path.empty()) return;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  using namespace std::chrono;
  std::fprintf(f, "%lld\n",
               static_cast<long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
  std::fclose(f);
}

// Whether reading number `n` since the open falls in the run that FROM and COUNT describe; FROM
// unset means no run, unless `default_from` gives one.
bool InRun(const char* from_name, const char* count_name, long n, long default_from) {
  long from = default_from;
  EnvNumber(from_name, &from);
  if (from < 1 || n < from) return false;
  long count = 0;
  return !EnvNumber(count_name, &count) || n < from + count;
}

// A stick that does not answer: the call only returns after the time its transfer would hang.
void BlockIfAsked() {
  double seconds = 0;
  if (!EnvNumber("TAVREL_SIM_BLOCK_SECONDS", &seconds) || !(seconds > 0)) return;
  if (!InRun("TAVREL_SIM_BLOCK_FROM", "TAVREL_SIM_BLOCK_COUNT", readings_since_open, 1)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 3600.0)));
}

// 0 at the start of a period, 1 at its middle, 0 at its end.
bool Swing(double* phase) {
  double period = 0;
  if (!EnvNumber("TAVREL_SIM_SWING", &period) || !(period > 0)) return false;
  using namespace std::chrono;
  double t = std::fmod(duration<double>(steady_clock::now().time_since_epoch()).count(), period) / period;
  *phase = t < 0.5 ? 2 * t : 2 - 2 * t;
  return true;
}

double Noise(double amplitude) {
  static std::minstd_rand rng(12345);
  std::uniform_real_distribution<double> d(-amplitude, amplitude);
  return d(rng);
}

void RoomClimate(float* temperature, float* humidity) {
  using namespace std::chrono;
  double t = duration<double>(system_clock::now().time_since_epoch()).count();
  // Warmest in the afternoon; humidity moves against the temperature, as indoors it does.
  double day = std::sin(2 * kPi * (std::fmod(t, 86400.0) / 86400.0 - 0.375));
  double drift_t = std::sin(2 * kPi * t / 1100.0);
  double drift_h = std::sin(2 * kPi * t / 1700.0 + 1.0);
  *temperature = static_cast<float>(21.0 + 1.5 * day + 0.25 * drift_t + Noise(0.03));
  *humidity = static_cast<float>(45.0 - 4.0 * day + 1.0 * drift_h + Noise(0.1));
}

}  // namespace

extern "C" {

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverOpenUnit(void) {
  LogCall("open");
  readings_since_open = 0;
  unit_open = !NoProbe();
  return unit_open ? kHandle : 0;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverGetUnitInfo(int16_t handle, char* buffer, int32_t size,
                                                                       int32_t index) {
  LogCall("info", index, handle, true);
  bool open = unit_open && handle == kHandle;
  static const char* const kOpenTexts[] = {nullptr, "USB 2.0 full speed", "HW 3.1", "TH-Sim room climate",
                                           nullptr, "2024.03.01",         "-"};
  std::string text;
  int16_t result = 1;
  if (index == 0) {
    text = "TavrelSim driver 1.4.2";
  } else if (index == 7) {
    text = open ? "Probe OK" : NoProbe() ? "No probe found" : "Probe not open";
  } else if (open && index == 4) {
    text = Serial();
  } else if (open && index >= 1 && index <= 6) {
    text = kOpenTexts[index];
  } else {
    result = 0;
  }
  CopyText(text, buffer, size);
  return result;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverGetSingleValue(int16_t handle, float* temperature, int32_t,
                                                                          float* humidity, int32_t) {
  LogCall("read");
  LogReadTime();
  if (!unit_open || handle != kHandle || !temperature || !humidity) return 0;
  ++readings_since_open;
  BlockIfAsked();
  long every = 0;
  const bool every_nth = EnvNumber("TAVREL_SIM_FAIL_EVERY", &every) && every > 0 && readings_since_open % every == 0;
  if (every_nth || InRun("TAVREL_SIM_FAIL_FROM", "TAVREL_SIM_FAIL_COUNT", readings_since_open, 0)) {
    long failed = 0;
    EnvNumber("TAVREL_SIM_FAIL_RESULT", &failed);
    return static_cast<int16_t>(std::clamp(failed, -32768L, 0L));
  }
  RoomClimate(temperature, humidity);
  if (double phase = 0; Swing(&phase)) {
    *temperature = static_cast<float>(15.0 + 24.0 * phase);
    *humidity = static_cast<float>(75.0 - 60.0 * phase);
  }
  EnvNumber("TAVREL_SIM_TEMP", temperature);
  EnvNumber("TAVREL_SIM_HUMI", humidity);
  return 1;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverCloseUnit(int16_t handle) {
  LogCall("close", -1, handle, true);
  if (!unit_open || handle != kHandle) return 0;
  unit_open = false;
  return 1;
}
}
