#pragma once

#include <string>
#include <vector>

#include "sysfs_sensor.h"

/// How long one exchange with a stick may take: a stuck stick must not hold up the measurement cycle.
inline constexpr int kHidTimeoutMs = 500;

/// USB thermo-hygrometer sticks behind `sysfs_root`/class/hidraw, in numeric order: a supported
/// vendor:product, not a keyboard interface, and a firmware name of a model that measures both
/// values. Each candidate is asked for its firmware name through its node below `dev_root`.
/// `problem` (may be null) gets why the first refused stick was refused, short enough for info 7.
std::vector<SysfsSensor> FindHidProbes(const std::string& sysfs_root, const std::string& dev_root,
                                       std::string* problem);

/// Opens the stick's node for reading and writing; the descriptor or minus the errno.
int OpenHidProbe(const SysfsSensor& probe);

/// One reading over an open node, within kHidTimeoutMs. Returns 0 or the errno: ETIMEDOUT without
/// a reply, EBADMSG for short or garbage replies, ENODATA for the all-ones value of a missing
/// sensor or a value no such sensor measures, ENODEV once the stick is gone.
int ReadHidProbe(int fd, double* temperature, double* humidity);
