#include "hid_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr size_t kReportSize = 8;
constexpr uint8_t kFirmwareQuery[kReportSize] = {0x01, 0x86, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kReadingQuery[kReportSize] = {0x01, 0x80, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kReadingReply = 0x80;

struct UsbId {
  unsigned vendor, product;
};
constexpr UsbId kSupportedIds[] = {{0x413d, 0x2107}, {0x1a86, 0xe025}, {0x3553, 0xa001}};

// Models whose reading reply carries temperature and humidity in hundredths, big-endian, in bytes
// 2-3 and 4-5. One id covers several products, so the firmware name decides. Sticks of the same ids
// without humidity (TEMPerGold, TEMPer2, TEMPerX_V3.2 with an outer probe) are refused.
constexpr const char* kHumidityModels[] = {"TEMPerHUM_V3", "TEMPerHUM_V4", "TEMPerX_V3.1", "TEMPerX_V3.3"};

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::string UeventValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (StartsWith(line, (key + "=").c_str())) return line.substr(key.size() + 1);
  return {};
}

// "0003:0000413D:00002107": the bus (3 for USB), vendor and product.
bool SupportedUsbId(const std::string& hid_id) {
  unsigned bus = 0, vendor = 0, product = 0;
  char end = 0;
  if (std::sscanf(hid_id.c_str(), "%x:%x:%x%c", &bus, &vendor, &product, &end) != 3 || bus != 3) return false;
  for (const UsbId& id : kSupportedIds)
    if (id.vendor == vendor && id.product == product) return true;
  return false;
}

int RemainingMs(SteadyClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A gone stick shows as a hang-up or an input/output error on its node.
int GoneOrError(int error) {
  return error == EIO || error == ENODEV || error == ENXIO ? ENODEV : error;
}

// Drops reports left over from an earlier exchange, such as the tail of a long firmware name.
int Drain(int fd) {
  uint8_t buffer[64];
  for (int i = 0; i < 64; ++i) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return 0;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return ENODEV;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return GoneOrError(errno);
    if (n == 0) return ENODEV;
  }
  return 0;
}

// Devices without numbered reports take the report number 0 in front of the report.
int Send(int fd, const uint8_t (&query)[kReportSize]) {
  uint8_t frame[kReportSize + 1] = {0};
  std::memcpy(frame + 1, query, kReportSize);
  ssize_t n;
  do {
    n = ::write(fd, frame, sizeof frame);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return GoneOrError(errno);
  return n == static_cast<ssize_t>(sizeof frame) ? 0 : EIO;
}

// One input report, waiting at most until `deadline`: its length, or minus the errno.
ssize_t Receive(int fd, uint8_t (&report)[kReportSize], SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -errno;
    if (ready == 0) return -ETIMEDOUT;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -ENODEV;
    // One read returns one report; a longer one is cut to the part these sticks use.
    ssize_t n = ::read(fd, report, sizeof report);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return -GoneOrError(errno);
    if (n == 0) return -ENODEV;
    return n;
  }
}

// The name comes in two reports, padded with blanks or NULs; empty when it is not text.
std::string QueryFirmwareName(int fd, int* error) {
  *error = Drain(fd);
  if (!*error) *error = Send(fd, kFirmwareQuery);
  if (*error) return {};
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(kHidTimeoutMs);
  std::string bytes;
  for (int part = 0; part < 2; ++part) {
    uint8_t report[kReportSize];
    ssize_t n = Receive(fd, report, deadline);
    if (n < 0) {
      // A name of one report is still a name; no report at all is no answer.
      if (n != -ETIMEDOUT || bytes.empty()) *error = static_cast<int>(-n);
      break;
    }
    bytes.append(reinterpret_cast<const char*>(report), static_cast<size_t>(n));
  }
  if (*error) return {};
  bytes = bytes.substr(0, bytes.find('\0'));
  while (!bytes.empty() && bytes.back() == ' ')
    bytes.pop_back();
  // A few sticks repeat stale bytes after the name: the model and version end at a blank.
  bytes = bytes.substr(0, bytes.find(' '));
  for (char c : bytes)
    if (c < 0x21 || c > 0x7e) return {};
  return bytes;
}

std::string ErrorText(int error, const std::string& entry) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "No access: " + entry;
    case ETIMEDOUT:
      return "No answer: " + entry;
    default:
      return "Cannot open " + entry;
  }
}

}  // namespace

int OpenHidProbe(const SysfsSensor& probe) {
  int fd = ::open(probe.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    return -ENODEV;
  }
  return fd;
}

std::vector<SysfsSensor> FindHidProbes(const std::string& sysfs_root, const std::string& dev_root,
                                       std::string* problem) {
  std::error_code ec;
  fs::path root = fs::canonical(sysfs_root, ec);
  if (ec) return {};
  auto refuse = [&](const std::string& why) {
    if (problem && problem->empty()) *problem = why;
  };
  std::vector<SysfsSensor> found;
  std::string parent = root.string() + "/class/hidraw";
  for (const std::string& entry : SysfsEntries(parent, "hidraw")) {
    // .../usb1/1-2/1-2:1.1/0003:413D:2107.0002/hidraw/hidraw1: the node, the HID device, the
    // USB interface and the USB device.
    fs::path real = fs::canonical(parent + "/" + entry, ec);
    if (ec) continue;
    fs::path hid = real.parent_path().parent_path();
    std::string uevent = (hid / "uevent").string();
    if (!SupportedUsbId(UeventValue(uevent, "HID_ID"))) continue;
    fs::path interface = hid.parent_path();
    if (SysfsFirstLine((interface / "bInterfaceProtocol").string()) == "01") continue;  // the keyboard
    fs::path usb = interface.parent_path();

    SysfsSensor s;
    s.folder = parent + "/" + entry;
    s.kind = "hidraw";
    s.entry = entry;
    s.node = dev_root + "/" + entry;
    int fd = OpenHidProbe(s);
    if (fd < 0) {
      refuse(ErrorText(-fd, entry));
      continue;
    }
    int error = 0;
    s.name = QueryFirmwareName(fd, &error);
    ::close(fd);
    if (error) {
      refuse(ErrorText(error, entry));
      continue;
    }
    if (s.name.empty()) {
      refuse("Stick name not text: " + entry);
      continue;
    }
    bool humidity = false;
    for (const char* model : kHumidityModels)
      humidity = humidity || StartsWith(s.name, model);
    if (!humidity) {
      refuse("Unsupported " + s.name);
      continue;
    }
    std::string text = real.string();
    s.kernel_path = StartsWith(text, root.string().c_str()) ? text.substr(root.string().size()) : text;
    std::string usb_path = usb.filename().string();
    s.bus = "usb " + usb_path;
    std::string serial = UeventValue(uevent, "HID_UNIQ");
    if (serial.empty()) serial = SysfsFirstLine((usb / "serial").string());
    // With a serial number of its own the stick keeps its name on any port; without, the port names it.
    s.serial = FileSafeSerial(s.name + "-" + (serial.empty() ? "usb-" + usb_path : serial), 29);
    found.push_back(s);
  }
  return found;
}

int ReadHidProbe(int fd, double* temperature, double* humidity) {
  if (int error = Drain(fd)) return error;
  if (int error = Send(fd, kReadingQuery)) return error;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(kHidTimeoutMs);
  bool garbage = false;
  for (;;) {
    uint8_t r[kReportSize];
    ssize_t n = Receive(fd, r, deadline);
    if (n == -ETIMEDOUT) return garbage ? EBADMSG : ETIMEDOUT;
    if (n < 0) return static_cast<int>(-n);
    // Late reports of an earlier exchange may come first; only a whole reading reply counts.
    if (n != static_cast<ssize_t>(kReportSize) || r[0] != kReadingReply) {
      garbage = true;
      continue;
    }
    unsigned raw_t = r[2] << 8 | r[3];
    unsigned raw_h = r[4] << 8 | r[5];
    if (raw_t == 0xffff || raw_h == 0xffff) return ENODATA;  // the sensor is missing or not ready
    double t = static_cast<int16_t>(raw_t) / 100.0;
    double h = raw_h / 100.0;
    // Temperature-only sticks send 200.00 %RH; nothing outside these bounds was measured.
    if (h > 100 || t < -50 || t > 150) return ENODATA;
    *temperature = t;
    *humidity = h;
    return 0;
  }
}
