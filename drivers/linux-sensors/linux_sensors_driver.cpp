// The probe's four driver functions over a sensor that the Linux kernel offers in sysfs.
//
//   TAVREL_SYSFS_ROOT      the sysfs folder (default "/sys"); tests point it at a fixture tree.
//   TAVREL_SENSOR_DEVICE   which sensor: its folder name ("iio:device0", "hwmon3"), its driver name
//                          ("sht4x") or its serial number; unset: the first that offers both values.
// Both are read at the open. A failed reading returns 0 minus the errno (-5 for EIO, -16 for a busy
// sensor, -2 once it is unplugged, -22 for a value that is not a number).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "probe/driver_abi.h"
#include "sysfs_sensor.h"

namespace {

constexpr int16_t kHandle = 1;

std::optional<SysfsSensor> sensor;
std::string status = "Sensor not open";
std::string root;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void CopyText(std::string text, char* buffer, int32_t size, bool keep_tail = false) {
  if (!buffer || size < 1) return;
  size_t room = static_cast<size_t>(size) - 1;
  // A kernel path says most at its end.
  if (text.size() > room)
    text = keep_tail && room > 3 ? "..." + text.substr(text.size() - (room - 3)) : text.substr(0, room);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

bool IsOpen(int16_t handle) {
  return sensor && handle == kHandle;
}

// An unplugged sensor comes back under a new folder number; its serial finds it again.
bool FindAgain() {
  for (const SysfsSensor& s : FindSysfsSensors(root)) {
    if (s.serial == sensor->serial) {
      sensor = s;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverOpenUnit(void) {
  root = Env("TAVREL_SYSFS_ROOT");
  if (root.empty()) root = "/sys";
  std::string wanted = Env("TAVREL_SENSOR_DEVICE");
  sensor.reset();
  for (const SysfsSensor& s : FindSysfsSensors(root)) {
    if (wanted.empty() || SensorMatches(s, wanted)) {
      sensor = s;
      break;
    }
  }
  status = sensor ? "Sensor OK" : wanted.empty() ? "No sensor found" : "Sensor not found: " + wanted;
  return sensor ? kHandle : 0;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverGetUnitInfo(int16_t handle, char* buffer, int32_t size,
                                                                       int32_t index) {
  std::string text;
  bool open = IsOpen(handle);
  switch (index) {
    case 0:
      text = "Linux sensors driver 1.0";
      break;
    case 7:
      text = open ? status : sensor ? "Sensor not open" : status;
      break;
    case 1:
      if (open) text = sensor->bus;
      break;
    case 2:
      if (open) text = sensor->kernel_path;
      break;
    case 3:
      if (open) text = sensor->name + " via " + sensor->kind;
      break;
    case 4:
      if (open) text = sensor->serial;
      break;
    case 5:
      if (open) text = "-";
      break;
    default:
      break;
  }
  bool known = index == 0 || index == 7 || (open && index >= 1 && index <= 5);
  CopyText(text, buffer, size, index == 2);
  return known ? 1 : 0;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverGetSingleValue(int16_t handle, float* temperature, int32_t,
                                                                          float* humidity, int32_t) {
  if (!IsOpen(handle) || !temperature || !humidity) return 0;
  double t = 0, h = 0;
  int error = ReadSysfsSensor(*sensor, &t, &h);
  if ((error == ENOENT || error == ENODEV) && FindAgain()) error = ReadSysfsSensor(*sensor, &t, &h);
  if (error) return static_cast<int16_t>(error < 32768 ? -error : -32768);
  *temperature = static_cast<float>(t);
  *humidity = static_cast<float>(h);
  return 1;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverCloseUnit(int16_t handle) {
  if (!IsOpen(handle)) return 0;
  sensor.reset();
  status = "Sensor not open";
  return 1;
}
}
