#pragma once

#include <string>
#include <vector>

#include "hid_probe.h"
#include "stick_sysfs.h"
#include "sysfs_sensor.h"

/// The longest one driver call spends with the sticks, whatever they do; only a write that the
/// kernel holds can take longer, and that is reported.
inline constexpr int kCallBudgetMs = 1100;
/// Consecutive readings without an answer after which the stick's node is closed and opened again,
/// and after which its USB device is reset; each once until the stick answers again.
inline constexpr int kReopenAfterTimeouts = 3;
inline constexpr int kResetAfterTimeouts = 10;

/// A stick found at the open: where it is, its settled firmware name, its open node and its info.
struct FoundStick {
  StickPlace place;
  std::string name;
  StickNode node;
  SysfsSensor sensor;
};

/// The supported sticks below `sysfs_root` whose firmware is known to measure humidity, with their
/// nodes below `dev_root` open, in node order. All are asked for their names at once, within one
/// call's time. Every stick passed over is said on standard error; `problem` (may be null) gets the
/// short status of the first.
std::vector<FoundStick> FindSticks(const std::string& sysfs_root, const std::string& dev_root, std::string* problem);

/// The stick being read. It is known by vendor:product, interface, serial number or port, and
/// firmware name; every time its node is opened again that is checked, so another device that
/// takes over its node number is never read in its place, and the stick is found on a new node.
class Stick {
 public:
  Stick(std::string sysfs_root, std::string dev_root, FoundStick found);
  ~Stick();
  Stick(const Stick&) = delete;
  Stick& operator=(const Stick&) = delete;

  /// One reading within kCallBudgetMs: 0 or the errno (see ReadHidProbe; also ENODEV while the
  /// stick is gone, EACCES without access to its node, EAGAIN when it was just found again and is
  /// read at the next call).
  int Read(double* temperature, double* humidity);
  /// The info texts; they follow the stick to a new node.
  const SysfsSensor& sensor() const { return sensor_; }
  /// "Sensor OK", or what happened last to the stick.
  const std::string& status() const { return status_; }

 private:
  int Attach(Deadline deadline);
  int Verify(Deadline deadline);
  int Settle(int error, Deadline deadline);
  void Reopen(Deadline deadline);
  void Reset();
  void Close();
  void Say(const std::string& status, const std::string& line);

  std::string sysfs_root_, dev_root_;
  StickPlace place_;
  std::string name_;
  StickNode node_;
  bool verified_ = true;  // the open node named itself as the stick
  SysfsSensor sensor_;
  std::string status_ = "Sensor OK";
  int timeouts_ = 0;  // consecutive readings without an answer
  bool reopened_ = false, reset_ = false, gone_ = false, access_said_ = false;
};
