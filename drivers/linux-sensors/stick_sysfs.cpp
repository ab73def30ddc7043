#include "stick_sysfs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "sysfs_sensor.h"

namespace fs = std::filesystem;

namespace {

struct UsbId {
  unsigned vendor, product;
};
constexpr UsbId kSupportedIds[] = {{0x413d, 0x2107}, {0x1a86, 0xe025}, {0x3553, 0xa001}};

std::string UeventValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// "245:1" as the kernel writes a device number; anything else is no number.
std::string DeviceNumber(const std::string& path) {
  std::string text = SysfsFirstLine(path);
  unsigned major = 0, minor = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &end) != 2) return {};
  return std::to_string(major) + ":" + std::to_string(minor);
}

unsigned Number(const std::string& path) {
  unsigned n = 0;
  char end = 0;
  return std::sscanf(SysfsFirstLine(path).c_str(), "%u%c", &n, &end) == 1 ? n : 0;
}

}  // namespace

std::optional<StickPlace> DescribeStickPlace(const std::string& sysfs_root, const std::string& entry) {
  std::error_code ec;
  fs::path root = fs::canonical(sysfs_root, ec);
  if (ec) return std::nullopt;
  // .../usb1/1-2/1-2:1.1/0003:413D:2107.0002/hidraw/hidraw1: the node, the HID device, the USB
  // interface and the USB device.
  fs::path real = fs::canonical(root / "class/hidraw" / entry, ec);
  if (ec) return std::nullopt;
  fs::path hid = real.parent_path().parent_path();
  unsigned bus = 0;
  StickPlace p;
  char end = 0;
  if (std::sscanf(UeventValue((hid / "uevent").string(), "HID_ID").c_str(), "%x:%x:%x%c", &bus, &p.vendor, &p.product,
                  &end) != 3 ||
      bus != 3)
    return std::nullopt;
  fs::path interface = hid.parent_path();
  fs::path usb = interface.parent_path();
  std::string interface_name = interface.filename().string();
  p.usb_path = usb.filename().string();
  // A USB interface is named after its device: "1-2:1.1".
  if (interface_name.rfind(p.usb_path + ":", 0) != 0) return std::nullopt;
  p.entry = entry;
  p.interface = interface_name.substr(p.usb_path.size() + 1);
  p.keyboard = SysfsFirstLine((interface / "bInterfaceProtocol").string()) == "01";
  p.serial = UeventValue((hid / "uevent").string(), "HID_UNIQ");
  if (p.serial.empty()) p.serial = SysfsFirstLine((usb / "serial").string());
  p.node_dev = DeviceNumber((real / "dev").string());
  unsigned busnum = Number((usb / "busnum").string()), devnum = Number((usb / "devnum").string());
  if (busnum > 0 && busnum < 1000 && devnum > 0 && devnum < 1000) {
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/%03u/%03u", busnum, devnum);
    p.usb_node = node;
    p.usb_dev = DeviceNumber((usb / "dev").string());
  }
  std::string text = real.string(), root_text = root.string();
  p.kernel_path = text.rfind(root_text, 0) == 0 ? text.substr(root_text.size()) : text;
  return p;
}

std::vector<StickPlace> ListStickPlaces(const std::string& sysfs_root) {
  std::vector<StickPlace> places;
  for (const std::string& entry : SysfsEntries(sysfs_root + "/class/hidraw", "hidraw")) {
    std::optional<StickPlace> p = DescribeStickPlace(sysfs_root, entry);
    if (!p || p->keyboard) continue;
    for (const UsbId& id : kSupportedIds)
      if (id.vendor == p->vendor && id.product == p->product) places.push_back(*p);
  }
  return places;
}

bool SameStick(const StickPlace& a, const StickPlace& b) {
  if (a.vendor != b.vendor || a.product != b.product || a.interface != b.interface || a.serial != b.serial)
    return false;
  // With a serial number of its own the stick is the same on any port; without, the port names it.
  return !a.serial.empty() || a.usb_path == b.usb_path;
}
