#include "sensors/stick_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const Report kFirmwareQuery = {0x01, 0x86, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00};
const Report kReadingQuery = {0x01, 0x80, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

std::vector<Report> Split(const std::string& bytes) {
  std::vector<Report> reports;
  for (size_t at = 0; at < bytes.size(); at += 8)
    reports.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 8));
  return reports;
}

// The node's own device number where it is a device, as sysfs would give it; else `otherwise`.
std::string DeviceNumber(const std::string& node, const std::string& otherwise) {
  struct stat st;
  if (node.empty() || stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return otherwise;
  return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// The USB device number that the stick as hidrawN gets: "002" for hidraw1.
std::string UsbDeviceNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", n + 1);
  return text;
}

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

}  // namespace

std::string FirmwareBytes(const std::string& name, char pad) {
  std::string bytes = name;
  bytes.resize(16, pad);
  return bytes;
}

namespace {

// A pseudo-terminal pair: the master's descriptor and the other end's name.
int OpenPty(std::string* name) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  *name = ptsname(master);
  return master;
}

}  // namespace

StickEmulator::StickEmulator(const std::string& firmware, const Report& reading)
    : firmware_{Split(firmware)}, reading_{reading} {
  master_ = OpenPty(&node_);
  slave_ = open(node_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) throw std::runtime_error("cannot open " + node_);
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
  usb_master_ = OpenPty(&usb_node_);
  // The kernel tells of every open of a node; the driver's are the only ones from here on.
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  node_watch_ = inotify_add_watch(watch_, node_.c_str(), IN_OPEN);
  usb_watch_ = inotify_add_watch(watch_, usb_node_.c_str(), IN_OPEN);
  if (node_watch_ < 0 || usb_watch_ < 0) throw std::runtime_error("cannot watch " + node_);
  thread_ = std::thread([this] { Serve(); });
}

StickEmulator::~StickEmulator() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : {master_, slave_, usb_master_, watch_})
    if (fd >= 0) close(fd);
}

void StickEmulator::SetFirmwareAnswers(const std::vector<std::string>& answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  firmware_.clear();
  for (const std::string& a : answers)
    firmware_.push_back(Split(a));
}

void StickEmulator::SetReadingReports(const std::vector<Report>& reports) {
  std::lock_guard<std::mutex> lock(mutex_);
  reading_ = reports;
}

void StickEmulator::GetStuck(Wake wake) {
  stuck_until_ = wake;
  stuck_ = true;
}

void StickEmulator::Unplug() {
  stop_ = true;
  thread_.join();
  // With the master gone the driver's side reads a hang-up and input/output errors.
  close(master_);
  close(slave_);
  master_ = slave_ = -1;
}

void StickEmulator::SeeOpens() {
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(watch_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
      bool usb = reinterpret_cast<inotify_event*>(at)->wd == usb_watch_;
      ++(usb ? usb_opens_ : opens_);
      if (stuck_ && stuck_until_ == (usb ? Wake::kOnUsbReset : Wake::kOnReopen)) stuck_ = false;
    }
  }
}

void StickEmulator::Serve() {
  std::vector<uint8_t> pending;
  while (!stop_) {
    pollfd p[2] = {{master_, POLLIN, 0}, {watch_, POLLIN, 0}};
    if (poll(p, 2, 20) <= 0) continue;
    // An open comes before the queries that follow it.
    SeeOpens();
    if (!(p[0].revents & POLLIN)) continue;
    uint8_t buffer[64];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    pending.insert(pending.end(), buffer, buffer + n);
    // A hidraw write is the report number and the 8-byte report.
    while (pending.size() >= 9) {
      Answer(std::vector<uint8_t>(pending.begin(), pending.begin() + 9));
      pending.erase(pending.begin(), pending.begin() + 9);
    }
  }
}

void StickEmulator::Answer(const std::vector<uint8_t>& frame) {
  ++queries_;
  if (frame[0] != 0) {
    ++bad_frames_;
    return;
  }
  Report query(frame.begin() + 1, frame.end());
  std::vector<Report> answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (query == kFirmwareQuery) {
      ++name_queries_;
      if (!firmware_.empty()) answer = firmware_.front();
      if (firmware_.size() > 1) firmware_.erase(firmware_.begin());
    }
    if (query == kReadingQuery) answer = reading_;
  }
  if (stuck_) return;
  for (const Report& r : answer) {
    if (write(master_, r.data(), r.size()) != static_cast<ssize_t>(r.size())) return;
    // One report per read on the other side, as hidraw gives them.
    usleep(2000);
  }
}

void StickTree::Add(int n, const Stick& s, const std::string& node, const std::string& usb_node) {
  std::string entry = "hidraw" + std::to_string(n);
  std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/" + s.usb_path;
  std::string interface = usb + "/" + s.usb_path + ":1." + std::to_string(s.interface);
  std::string hid = interface + "/0003:" + Hex4(s.vendor) + ":" + Hex4(s.product) + "." + Hex4(n + 1);
  fs::create_directories(sys_ + "/" + hid + "/hidraw/" + entry);
  WriteWholeFile(sys_ + "/" + usb + "/idVendor", Hex4(s.vendor) + "\n");
  WriteWholeFile(sys_ + "/" + usb + "/idProduct", Hex4(s.product) + "\n");
  if (!s.serial.empty()) WriteWholeFile(sys_ + "/" + usb + "/serial", s.serial + "\n");
  WriteWholeFile(sys_ + "/" + interface + "/bInterfaceNumber", "0" + std::to_string(s.interface) + "\n");
  WriteWholeFile(sys_ + "/" + interface + "/bInterfaceClass", "03\n");
  WriteWholeFile(sys_ + "/" + interface + "/bInterfaceProtocol", s.keyboard ? "01\n" : "00\n");
  WriteWholeFile(sys_ + "/" + hid + "/uevent",
                 "DRIVER=hid-generic\nHID_ID=0003:0000" + Hex4(s.vendor) + ":0000" + Hex4(s.product) +
                     "\nHID_NAME=PCsensor TEMPer\nHID_PHYS=usb-0000:00:14.0-" + s.usb_path.substr(2) + "/input" +
                     std::to_string(s.interface) + "\nHID_UNIQ=" + s.serial + "\nMODALIAS=hid:b0003g0001v0000" +
                     Hex4(s.vendor) + "p0000" + Hex4(s.product) + "\n");
  WriteWholeFile(sys_ + "/" + hid + "/hidraw/" + entry + "/uevent",
                 "MAJOR=245\nMINOR=" + std::to_string(n) + "\nDEVNAME=" + entry + "\n");
  WriteWholeFile(sys_ + "/" + hid + "/hidraw/" + entry + "/dev", DeviceNumber(node, "245:" + std::to_string(n)) + "\n");
  const std::string devnum = UsbDeviceNumber(n);
  WriteWholeFile(sys_ + "/" + usb + "/busnum", "1\n");
  WriteWholeFile(sys_ + "/" + usb + "/devnum", std::to_string(n + 1) + "\n");
  WriteWholeFile(sys_ + "/" + usb + "/dev", DeviceNumber(usb_node, "189:" + std::to_string(n)) + "\n");
  fs::create_directories(sys_ + "/class/hidraw");
  fs::create_symlink("../../" + hid + "/hidraw/" + entry, sys_ + "/class/hidraw/" + entry);
  fs::create_directories(dev_);
  fs::create_symlink(node, dev_ + "/" + entry);
  if (!usb_node.empty()) {
    fs::create_directories(dev_ + "/bus/usb/001");
    fs::remove(dev_ + "/bus/usb/001/" + devnum);
    fs::create_symlink(usb_node, dev_ + "/bus/usb/001/" + devnum);
  }
}

void StickTree::Remove(int n) {
  std::string entry = "hidraw" + std::to_string(n);
  fs::path link = sys_ + "/class/hidraw/" + entry;
  fs::path hid = fs::canonical(link).parent_path().parent_path();
  fs::remove_all(hid);
  fs::remove(link);
  fs::remove(dev_ + "/" + entry);
  const std::string devnum = UsbDeviceNumber(n);
  fs::remove(dev_ + "/bus/usb/001/" + devnum);
}
