#include "sysfs_sensor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Channel {
  const char* iio;    // IIO channel prefix
  const char* hwmon;  // hwmon attribute prefix
};
constexpr Channel kTemperature{"in_temp", "temp1"};
constexpr Channel kHumidity{"in_humidityrelative", "humidity1"};

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// POSIX read rather than streams: the errno tells a busy sensor from an unplugged one.
int ReadNumber(const std::string& path, double* value) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[64];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : 0;
  ::close(fd);
  if (error) return error;
  const char* begin = buf;
  const char* end = buf + n;
  while (begin < end && (*begin == ' ' || *begin == '\t'))
    ++begin;
  while (end > begin && (end[-1] == '\n' || end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
    --end;
  // from_chars ignores the C locale, which the host program may have set to a decimal comma.
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  if (begin == end || ec != std::errc() || ptr != end) return EINVAL;
  return 0;
}

bool HasChannel(const std::string& folder, bool iio, const Channel& c) {
  if (!iio) return Exists(folder + "/" + c.hwmon + "_input");
  return Exists(folder + "/" + c.iio + "_input") || Exists(folder + "/" + c.iio + "_raw");
}

// The value in thousandths of the unit: milli-degrees Celsius or milli-percent.
int ReadMilli(const std::string& folder, bool iio, const Channel& c, double* milli) {
  if (!iio) return ReadNumber(folder + "/" + c.hwmon + "_input", milli);
  std::string base = folder + "/" + c.iio;
  int error = ReadNumber(base + "_input", milli);
  if (error != ENOENT) return error;
  double raw = 0, offset = 0, scale = 1;
  if ((error = ReadNumber(base + "_raw", &raw))) return error;
  // Both are optional; a present one that cannot be read fails the reading.
  if ((error = ReadNumber(base + "_offset", &offset)) && error != ENOENT) return error;
  if ((error = ReadNumber(base + "_scale", &scale)) && error != ENOENT) return error;
  *milli = (raw + offset) * scale;
  return 0;
}

}  // namespace

std::string SysfsFirstLine(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  char buf[128] = {};
  std::string text = std::fgets(buf, sizeof buf, f) ? buf : "";
  std::fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

namespace {

// "iio:device10" after "iio:device9".
bool NumericOrder(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t digits = s.find_last_not_of("0123456789") + 1;
    unsigned long n = 0;
    std::from_chars(s.data() + digits, s.data() + s.size(), n);
    return std::make_pair(s.substr(0, digits), n);
  };
  return split(a) < split(b);
}

}  // namespace

std::vector<std::string> SysfsEntries(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NumericOrder);
  return names;
}

namespace {

void Describe(SysfsSensor& s, const fs::path& root) {
  std::error_code ec;
  fs::path real = fs::canonical(s.folder, ec);
  if (ec) real = s.folder;
  std::string text = real.string();
  std::string root_text = root.string();
  s.kernel_path = text.rfind(root_text, 0) == 0 ? text.substr(root_text.size()) : text;
  // The chip is the device above the sensor's own folder; hwmon puts a "hwmon" folder in between.
  fs::path chip = real.parent_path();
  if (chip.filename() == "hwmon") chip = chip.parent_path();
  std::string address = chip.filename().string();
  std::string subsystem = fs::read_symlink(chip / "subsystem", ec).filename().string();
  if (ec) subsystem.clear();
  s.bus = subsystem.empty() ? address : subsystem + " " + address;
  std::string identity = s.name.empty() ? s.entry : s.name;
  if (!subsystem.empty()) identity += "-" + subsystem;
  if (!address.empty()) identity += "-" + address;
  s.serial = FileSafeSerial(identity, 29);
}

}  // namespace

std::string FileSafeSerial(const std::string& text, size_t max_length) {
  std::string safe;
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    safe += ok ? c : '_';
  }
  // A leading "-" would read as an option where the name ends up on a command line.
  if (!safe.empty() && (safe[0] == '-' || safe[0] == '.')) safe[0] = '_';
  if (safe.size() <= max_length) return safe;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : text)
    hash = (hash ^ c) * 16777619u;
  char tail[10];
  std::snprintf(tail, sizeof tail, "-%08x", static_cast<unsigned>(hash));
  size_t keep = max_length > 9 ? max_length - 9 : 0;
  return safe.substr(0, keep) + std::string(tail).substr(0, max_length - keep);
}

std::vector<SysfsSensor> FindSysfsSensors(const std::string& sysfs_root) {
  std::error_code ec;
  fs::path root = fs::canonical(sysfs_root, ec);
  if (ec) return {};
  std::vector<SysfsSensor> found;
  struct Place {
    const char* folder;
    const char* prefix;
    const char* kind;
  };
  for (const Place& place : {Place{"/bus/iio/devices", "iio:device", "IIO"}, Place{"/class/hwmon", "hwmon", "hwmon"}}) {
    std::string parent = root.string() + place.folder;
    bool iio = place.kind[0] == 'I';
    for (const std::string& entry : SysfsEntries(parent, place.prefix)) {
      SysfsSensor s;
      s.folder = parent + "/" + entry;
      if (!HasChannel(s.folder, iio, kTemperature) || !HasChannel(s.folder, iio, kHumidity)) continue;
      s.kind = place.kind;
      s.entry = entry;
      s.name = SysfsFirstLine(s.folder + "/name");
      Describe(s, root);
      found.push_back(s);
    }
  }
  return found;
}

bool SensorMatches(const SysfsSensor& sensor, const std::string& wanted) {
  return wanted == sensor.entry || wanted == sensor.name || wanted == sensor.serial;
}

int ReadSysfsSensor(const SysfsSensor& sensor, double* temperature, double* humidity) {
  bool iio = sensor.kind == "IIO";
  double t = 0, h = 0;
  if (int error = ReadMilli(sensor.folder, iio, kTemperature, &t)) return error;
  if (int error = ReadMilli(sensor.folder, iio, kHumidity, &h)) return error;
  // Older kernels gave the bme280's humidity in percent; no room is at 0.1 %RH or below.
  bool percent = iio && sensor.name == "bme280" && h <= 100;
  *temperature = t / 1000;
  *humidity = percent ? h : h / 1000;
  return 0;
}
