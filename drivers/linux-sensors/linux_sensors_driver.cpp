// The probe's four driver functions over a USB thermo-hygrometer stick on a hidraw node or a sensor
// that the Linux kernel offers in sysfs. USB sticks come first: plugged in, they are what the user
// means to read.
//
//   TAVREL_SYSFS_ROOT      the sysfs folder (default "/sys"); tests point it at a fixture tree.
//   TAVREL_DEV_ROOT        the folder of the device nodes (default "/dev").
//   TAVREL_SENSOR_DEVICE   which sensor: its folder name ("hidraw1", "iio:device0", "hwmon3"), its
//                          driver or firmware name ("sht4x", "TEMPerHUM_V4.1") or its serial number;
//                          unset: the first that offers both values.
// All are read at the open. A failed reading returns 0 minus the errno (-5 for EIO, -16 for a busy
// sensor, -2 or -19 once it is unplugged, -22 for a value that is not a number, -110 when a stick
// does not answer, -74 for a garbled reply, -61 when a stick has no value, -13 without access to
// a stick's node, -11 when a stick was just found again). What happens to a stick is said on
// standard error and in the status text (info 7).

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "probe/driver_abi.h"
#include "stick.h"
#include "sysfs_sensor.h"

namespace {

constexpr int16_t kHandle = 1;

std::optional<SysfsSensor> sensor;
std::unique_ptr<Stick> stick;  // when the sensor is a USB stick
std::string status = "Sensor not open";
std::string root;
std::string dev_root;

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

int ReadSensor(double* t, double* h) {
  if (stick) {
    int error = stick->Read(t, h);
    sensor = stick->sensor();
    status = stick->status();
    return error;
  }
  int error = ReadSysfsSensor(*sensor, t, h);
  // An unplugged sensor comes back under a new folder number; its serial finds it again.
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    for (const SysfsSensor& s : FindSysfsSensors(root)) {
      if (s.serial == sensor->serial) {
        sensor = s;
        return ReadSysfsSensor(*sensor, t, h);
      }
    }
  }
  return error;
}

}  // namespace

extern "C" {

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverOpenUnit(void) {
  root = Env("TAVREL_SYSFS_ROOT");
  if (root.empty()) root = "/sys";
  dev_root = Env("TAVREL_DEV_ROOT");
  if (dev_root.empty()) dev_root = "/dev";
  std::string wanted = Env("TAVREL_SENSOR_DEVICE");
  stick.reset();
  sensor.reset();
  std::string problem;
  for (FoundStick& found : FindSticks(root, dev_root, &problem)) {
    if (!sensor && (wanted.empty() || SensorMatches(found.sensor, wanted))) {
      sensor = found.sensor;
      stick = std::make_unique<Stick>(root, dev_root, std::move(found));
    } else {
      ::close(found.node.fd);
    }
  }
  for (const SysfsSensor& s : FindSysfsSensors(root)) {
    if (!sensor && (wanted.empty() || SensorMatches(s, wanted))) sensor = s;
  }
  // A stick that was refused says why, unless another sensor serves.
  if (sensor)
    status = "Sensor OK";
  else if (!wanted.empty())
    status = "Sensor not found: " + wanted;
  else
    status = problem.empty() ? "No sensor found" : problem;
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
  int error = ReadSensor(&t, &h);
  if (error) return static_cast<int16_t>(error < 32768 ? -error : -32768);
  *temperature = static_cast<float>(t);
  *humidity = static_cast<float>(h);
  return 1;
}

TAVREL_DRIVER_EXPORT int16_t TAVREL_DRIVER_CALL RododiRoverCloseUnit(int16_t handle) {
  if (!IsOpen(handle)) return 0;
  stick.reset();
  sensor.reset();
  status = "Sensor not open";
  return 1;
}
}
