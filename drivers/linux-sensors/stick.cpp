#include "stick.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "common/diagnostics.h"
#include "stick_models.h"

namespace {

constexpr const char* kUdevRule = "70-tavrel-usb-sticks.rules";
// Below this a reading cannot be waited for: the stick is read at the next call instead.
constexpr int kMinReadMs = 50;

std::string UdevRuleFile() {
  // The folders udev reads rules from, the first one winning.
  for (const char* folder : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                             "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    std::string file = std::string(folder) + "/" + kUdevRule;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return file;
  }
  return std::string("/usr/lib/udev/rules.d/") + kUdevRule + " (not installed)";
}

std::string NoAccessLine(const std::string& node) {
  return "No access to " + node + ": the udev rule " + UdevRuleFile() +
         " lets the user at the seat and the group plugdev use the sticks. Install it, then run "
         "'sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw "
         "--subsystem-match=usb', or unplug the stick and plug it in again";
}

std::string ErrorStatus(int error, const std::string& entry) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "No access: " + entry + " (udev)";
    case ETIMEDOUT:
      return "No answer: " + entry;
    case EILSEQ:
      return "Stick name not text: " + entry;
    case EPROTO:
      return "Stick name unclear: " + entry;
    case EMEDIUMTYPE:
      return "Not a device node: " + entry;
    case ESTALE:
      return "Node mismatch: " + entry;
    default:
      return "Cannot open " + entry;
  }
}

bool Answered(int error) {
  return error == 0 || error == EBADMSG || error == ENODATA;
}

bool Vanished(int error) {
  return error == ENOENT || error == ENODEV || error == ENXIO;
}

SysfsSensor Describe(const std::string& sysfs_root, const std::string& dev_root, const StickPlace& p,
                     const std::string& name) {
  SysfsSensor s;
  s.folder = sysfs_root + "/class/hidraw/" + p.entry;
  s.kind = "hidraw";
  s.entry = p.entry;
  s.name = name;
  s.kernel_path = p.kernel_path;
  s.bus = "usb " + p.usb_path;
  s.node = dev_root + "/" + p.entry;
  // With a serial number of its own the stick keeps its name on any port; without, the port names it.
  s.serial = FileSafeSerial(name + "-" + (p.serial.empty() ? "usb-" + p.usb_path : p.serial), 29);
  return s;
}

Deadline After(int ms) {
  return SteadyClock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

std::vector<FoundStick> FindSticks(const std::string& sysfs_root, const std::string& dev_root, std::string* problem) {
  std::vector<StickPlace> places = ListStickPlaces(sysfs_root);
  std::vector<int> errors(places.size(), 0);
  std::vector<StickNode> nodes;
  for (size_t i = 0; i < places.size(); ++i) {
    int fd = OpenStickNode(dev_root + "/" + places[i].entry, places[i].node_dev);
    if (fd < 0) errors[i] = -fd;
    nodes.push_back({fd, places[i].entry});
  }
  std::vector<StickNode> open;
  std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(open), [](const StickNode& n) { return n.fd >= 0; });
  std::vector<NameAnswer> answers = QueryFirmwareNames(open, After(kCallBudgetMs));

  std::vector<FoundStick> found;
  auto answer = answers.begin();
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string& entry = places[i].entry;
    std::string name, status, line;
    if (!errors[i]) {
      errors[i] = answer->error;
      name = answer->name;
      ++answer;
    }
    StickModel model = ModelOf(name);
    if (errors[i] == EACCES || errors[i] == EPERM) {
      status = ErrorStatus(errors[i], entry);
      line = NoAccessLine(dev_root + "/" + entry);
    } else if (errors[i]) {
      status = ErrorStatus(errors[i], entry);
      line = "USB stick " + entry + " passed over: " + status;
    } else if (model == StickModel::kTemperatureOnly) {
      status = "No humidity: " + name;
      line = "USB stick " + entry + " (" + name + ") passed over: it measures temperature only";
    } else if (model == StickModel::kUnknown) {
      status = "Unsupported " + name;
      line = "USB stick " + entry + " (" + name + ") passed over: its firmware is not known to measure humidity";
    } else {
      found.push_back({places[i], name, nodes[i], Describe(sysfs_root, dev_root, places[i], name)});
      continue;
    }
    if (nodes[i].fd >= 0) ::close(nodes[i].fd);
    WriteDiagnosticLine(line);
    if (problem && problem->empty()) *problem = status;
  }
  return found;
}

Stick::Stick(std::string sysfs_root, std::string dev_root, FoundStick found)
    : sysfs_root_(std::move(sysfs_root)),
      dev_root_(std::move(dev_root)),
      place_(std::move(found.place)),
      name_(std::move(found.name)),
      node_(std::move(found.node)),
      sensor_(std::move(found.sensor)) {}

Stick::~Stick() {
  Close();
}

void Stick::Close() {
  if (node_.fd >= 0) ::close(node_.fd);
  node_.fd = -1;
}

void Stick::Say(const std::string& status, const std::string& line) {
  status_ = status;
  WriteDiagnosticLine("USB stick " + sensor_.serial + ": " + line);
}

int Stick::Read(double* temperature, double* humidity) {
  Deadline deadline = After(kCallBudgetMs);
  int error = node_.fd < 0 ? Attach(deadline) : verified_ ? 0 : Verify(deadline);
  if (!error) {
    if (RemainingMs(deadline) < kMinReadMs) return EAGAIN;
    error = ReadHidProbe(node_, std::min(deadline, After(kExchangeMs)), temperature, humidity);
  }
  return Settle(error, deadline);
}

int Stick::Settle(int error, Deadline deadline) {
  if (Answered(error)) {
    if (timeouts_ >= kReopenAfterTimeouts) Say("Sensor OK", "answers again");
    timeouts_ = 0;
    reopened_ = reset_ = false;
    if (!error) status_ = "Sensor OK";
    return error;
  }
  if (error == ETIMEDOUT) {
    ++timeouts_;
    status_ = ErrorStatus(error, place_.entry);
    if (timeouts_ >= kResetAfterTimeouts && !reset_) {
      reset_ = true;
      Reset();
    } else if (timeouts_ >= kReopenAfterTimeouts && !reopened_) {
      reopened_ = true;
      Reopen(deadline);
    }
    return error;
  }
  if (Vanished(error)) {
    Close();
    if (!gone_) Say("Stick gone: " + place_.entry, "gone from " + place_.entry + ", looked for by its identity");
    gone_ = true;
    return ENODEV;
  }
  if (error != EACCES && error != EPERM) status_ = ErrorStatus(error, place_.entry);
  return error;
}

// Looks for the stick where it was, else on any node of the same identity; opens it and checks
// its name. A silent stick stays open, to be asked for its name again at the next call.
int Stick::Attach(Deadline deadline) {
  std::vector<StickPlace> candidates;
  std::optional<StickPlace> here = DescribeStickPlace(sysfs_root_, place_.entry);
  if (here && SameStick(*here, place_)) {
    candidates.push_back(*here);
  } else {
    for (const StickPlace& p : ListStickPlaces(sysfs_root_))
      if (SameStick(p, place_)) candidates.push_back(p);
  }
  std::vector<StickNode> nodes;
  std::vector<StickPlace> places;
  int error = ENODEV;
  for (const StickPlace& p : candidates) {
    std::string node = dev_root_ + "/" + p.entry;
    int fd = OpenStickNode(node, p.node_dev);
    if (fd >= 0) {
      nodes.push_back({fd, p.entry});
      places.push_back(p);
    } else if (-fd != ENOENT) {
      error = -fd;
      if ((error == EACCES || error == EPERM) && !access_said_) {
        access_said_ = true;
        status_ = ErrorStatus(error, p.entry);
        WriteDiagnosticLine(NoAccessLine(node));
      }
    }
  }
  std::vector<NameAnswer> answers = QueryFirmwareNames(nodes, deadline);
  for (size_t i = 0; i < nodes.size(); ++i) {
    bool ours = !answers[i].error && answers[i].name == name_;
    bool silent = answers[i].error == ETIMEDOUT && nodes.size() == 1;
    if (node_.fd < 0 && (ours || silent)) {
      node_ = nodes[i];
      verified_ = ours;
      place_ = places[i];
      sensor_ = Describe(sysfs_root_, dev_root_, place_, name_);
      if (gone_) Say("Found again: " + place_.entry, "found again as " + place_.entry);
      gone_ = false;
      access_said_ = false;
      error = ours ? 0 : ETIMEDOUT;
      continue;
    }
    ::close(nodes[i].fd);
    if (!answers[i].error && error == ENODEV && !gone_)
      WriteDiagnosticLine("USB stick " + sensor_.serial + ": " + places[i].entry + " names itself " + answers[i].name +
                          ", not " + name_ + ": passed over");
    else if (answers[i].error && error == ENODEV)
      error = answers[i].error;
  }
  return error;
}

int Stick::Verify(Deadline deadline) {
  NameAnswer answer = QueryFirmwareNames({node_}, deadline).front();
  if (!answer.error && answer.name == name_) {
    verified_ = true;
    return 0;
  }
  if (answer.error == ETIMEDOUT) return ETIMEDOUT;
  Close();
  return answer.error ? answer.error : ENODEV;
}

void Stick::Reopen(Deadline deadline) {
  std::string entry = place_.entry;
  Close();
  Say("Stick reopened: " + entry,
      "no answer " + std::to_string(timeouts_) + " times in a row: " + entry + " closed and opened again");
  Attach(deadline);
}

void Stick::Reset() {
  std::optional<StickPlace> now = DescribeStickPlace(sysfs_root_, place_.entry);
  const StickPlace& p = now && SameStick(*now, place_) ? *now : place_;
  std::string node = dev_root_ + "/" + (p.usb_node.empty() ? "bus/usb/?" : p.usb_node);
  int error = p.usb_node.empty() ? ENOENT : ResetUsbDevice(node, p.usb_dev);
  // The device starts afresh, perhaps under another node; the next reading looks for it.
  Close();
  std::string what = "no answer " + std::to_string(timeouts_) + " times in a row: ";
  std::string why = error == EMEDIUMTYPE ? "not a device node"
                    : error == ESTALE    ? "not the device that sysfs numbers for the stick"
                                         : std::strerror(error);
  if (error)
    Say("Reset failed: usb " + p.usb_path, what + "reset of " + node + " failed: " + why);
  else
    Say("Stick reset: usb " + p.usb_path, what + "USB device " + node + " reset");
}
