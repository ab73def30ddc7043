#pragma once

#include <string>
#include <vector>

/// A sensor that the kernel offers with both temperature and relative humidity.
struct SysfsSensor {
  std::string folder;       ///< the device's folder as listed under the sysfs root
  std::string kind;         ///< "IIO" or "hwmon"
  std::string entry;        ///< the folder's own name, e.g. "iio:device0" or "hwmon3"
  std::string name;         ///< the kernel driver's name, e.g. "sht4x"
  std::string kernel_path;  ///< the device's path below the sysfs root, e.g. "/devices/.../iio:device0"
  std::string bus;          ///< the bus and address of the sensor chip, e.g. "i2c 1-0044"
  std::string serial;       ///< stable for the same chip at the same place, safe in file names
  std::string node;         ///< a USB stick's device node, e.g. "/dev/hidraw1"; empty for kernel sensors
};

/// IIO devices first, then hwmon devices, each in numeric order; only those that offer both
/// quantities.
std::vector<SysfsSensor> FindSysfsSensors(const std::string& sysfs_root);

/// Whether `wanted` names the sensor: its folder name, its driver name or its serial number.
bool SensorMatches(const SysfsSensor& sensor, const std::string& wanted);

/// Reads degrees Celsius and percent relative humidity. Returns 0 or the errno of the failure
/// (EINVAL for a value that is not a number).
int ReadSysfsSensor(const SysfsSensor& sensor, double* temperature, double* humidity);

/// The names in `folder` that start with `prefix`, "hidraw10" after "hidraw9".
std::vector<std::string> SysfsEntries(const std::string& folder, const std::string& prefix);

/// The first line of a small sysfs file without its line end; empty when it cannot be read.
std::string SysfsFirstLine(const std::string& path);

/// `text` made safe and short enough for a file name part of at most `max_length` characters; a
/// shortened text ends with a hash of the whole so that different long texts stay different.
std::string FileSafeSerial(const std::string& text, size_t max_length);
