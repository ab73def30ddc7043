#pragma once

#include <chrono>
#include <string>
#include <vector>

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

/// The longest wait for a reading's reply: a stuck stick must not hold up the measurement cycle.
inline constexpr int kExchangeMs = 500;
/// The name query: how often it is asked and how long each answer may take.
inline constexpr int kNameTries = 3;
inline constexpr int kNameTryMs = 300;
/// A write the kernel holds longer than this is said on standard error, once a minute at most for
/// each node: it holds the caller that long.
inline constexpr int kHeldWriteMs = 200;

/// A stick's open node and its name in messages ("hidraw1").
struct StickNode {
  int fd = -1;
  std::string label;
};

/// Opens `node` for reading and writing when it is the character device numbered `dev`
/// ("major:minor", as sysfs gives it). The descriptor, or minus the errno: EMEDIUMTYPE for a node
/// that is no character device, ESTALE for a device of another number.
int OpenStickNode(const std::string& node, const std::string& dev);

/// What a stick answered to the name query: its firmware name, or the errno: ETIMEDOUT without an
/// answer, EILSEQ when no answer was text, EPROTO when no answers agreed, ENODEV once it is gone.
struct NameAnswer {
  int error = 0;
  std::string name;
};

/// Asks every stick for its firmware name at once, up to kNameTries times each, until the answers
/// settle on a name (see SettledName) or `deadline` passes.
std::vector<NameAnswer> QueryFirmwareNames(const std::vector<StickNode>& sticks, Deadline deadline);

/// One reading, waiting for the reply until `deadline`. Returns 0 or the errno: ETIMEDOUT without
/// a reply, EBADMSG for short or garbled replies, ENODATA when the stick reports no sensor or a
/// value no such sensor measures, ENODEV once the stick is gone.
int ReadHidProbe(const StickNode& stick, Deadline deadline, double* temperature, double* humidity);

/// Resets the USB device behind `node` when that is the character device numbered `dev`: 0 or
/// the errno.
int ResetUsbDevice(const std::string& node, const std::string& dev);

/// Milliseconds left until `deadline`, at least 0.
int RemainingMs(Deadline deadline);
