#pragma once

#include <optional>
#include <string>
#include <vector>

/// One hidraw node of a USB stick as sysfs describes it: what identifies the stick, and the device
/// numbers its nodes must carry.
struct StickPlace {
  std::string entry;        ///< "hidraw1"
  unsigned vendor = 0;      ///< USB vendor id
  unsigned product = 0;     ///< USB product id
  std::string usb_path;     ///< the USB device's port path, "1-2" or "1-1.4"
  std::string interface;    ///< configuration and interface number, "1.1"
  std::string serial;       ///< the stick's own USB serial number; empty when it has none
  bool keyboard = false;    ///< the interface speaks the boot keyboard protocol
  std::string node_dev;     ///< "major:minor" of the hidraw node; empty when sysfs does not say
  std::string usb_node;     ///< "bus/usb/001/002", the USB device's node below the device folder
  std::string usb_dev;      ///< "major:minor" of that node
  std::string kernel_path;  ///< the node's path below the sysfs root
};

/// hidraw `entry` below `sysfs_root`/class/hidraw when it is an interface of a USB device.
std::optional<StickPlace> DescribeStickPlace(const std::string& sysfs_root, const std::string& entry);

/// The data interfaces of the supported sticks, in numeric order of their nodes.
std::vector<StickPlace> ListStickPlaces(const std::string& sysfs_root);

/// Whether two places hold the same stick: the same vendor:product and interface, and the same
/// serial number when the stick has one, otherwise the same USB port.
bool SameStick(const StickPlace& a, const StickPlace& b);
