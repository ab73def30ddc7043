#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Report = std::vector<uint8_t>;

/// A USB thermo-hygrometer stick as its hidraw node behaves, served on a pseudo-terminal in raw mode
/// by a thread: it takes a report number 0 and an 8-byte query, and answers the firmware query and
/// the reading query with the reports it was given, each written on its own. An empty answer is
/// never given. A second pseudo-terminal stands for its USB device node; opens of both are seen.
class StickEmulator {
 public:
  /// A stick that names itself `firmware` (cut into 8-byte reports) and answers readings with `reading`.
  StickEmulator(const std::string& firmware, const Report& reading);
  ~StickEmulator();
  StickEmulator(const StickEmulator&) = delete;
  StickEmulator& operator=(const StickEmulator&) = delete;

  /// The node the driver opens, e.g. "/dev/pts/5".
  const std::string& node() const { return node_; }
  /// The node standing for the stick's USB device (the one a USB reset goes to).
  const std::string& usb_node() const { return usb_node_; }
  /// Answers to the coming name queries, in turn, each cut into 8-byte reports; the last one stays.
  void SetFirmwareAnswers(const std::vector<std::string>& answers);
  void SetReadingReports(const std::vector<Report>& reports);

  /// What ends a stuck spell.
  enum class Wake { kNever, kOnReopen, kOnUsbReset };
  /// From now on answers nothing until `wake` happens: the node opened again, or the USB node opened.
  void GetStuck(Wake wake);
  /// Hangs the node up, as a stick pulled out of its port does.
  void Unplug();
  /// Queries received so far; a frame without the leading report number 0 counts as bad.
  int queries() const { return queries_; }
  int name_queries() const { return name_queries_; }
  int bad_frames() const { return bad_frames_; }
  /// Opens of the node and of the USB node by others, up to now.
  int opens() {
    SeeOpens();
    return opens_;
  }
  int usb_opens() {
    SeeOpens();
    return usb_opens_;
  }

 private:
  void Serve();
  // Counts the opens the kernel told of; any thread may ask.
  void SeeOpens();
  void Answer(const std::vector<uint8_t>& frame);

  int master_ = -1;
  int slave_ = -1;  // held open so that the raw mode stays while the driver has it closed
  int usb_master_ = -1;
  int watch_ = -1;  // inotify on both nodes
  int node_watch_ = -1, usb_watch_ = -1;
  std::string node_, usb_node_;
  std::mutex mutex_;
  std::vector<std::vector<Report>> firmware_;
  std::vector<Report> reading_;
  std::atomic<Wake> stuck_until_{Wake::kNever};
  std::atomic<bool> stuck_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0}, name_queries_{0}, bad_frames_{0}, opens_{0}, usb_opens_{0};
  std::thread thread_;
};

/// The firmware name's bytes as a stick sends them: padded to 16 with `pad`.
std::string FirmwareBytes(const std::string& name, char pad = ' ');

/// A sysfs tree and a device folder laid out as the kernel and udev lay them out for USB HID sticks.
class StickTree {
 public:
  StickTree(std::string sysfs_root, std::string dev_root) : sys_(std::move(sysfs_root)), dev_(std::move(dev_root)) {}

  struct Stick {
    std::string usb_path = "1-2";  ///< the USB device's port path
    unsigned vendor = 0x3553, product = 0xa001;
    int interface = 1;      ///< bInterfaceNumber
    bool keyboard = false;  ///< bInterfaceProtocol 01
    std::string serial;     ///< HID_UNIQ and the USB serial file; empty: none

    Stick& Port(const std::string& path) { return usb_path = path, *this; }
    Stick& Id(unsigned v, unsigned p) { return vendor = v, product = p, *this; }
    /// The keyboard interface 0.
    Stick& Keyboard() { return interface = 0, keyboard = true, *this; }
    Stick& Serial(const std::string& text) { return serial = text, *this; }
  };
  /// Adds interface `stick` as hidrawN whose node leads to `node`, and, when given, its USB device
  /// as bus/usb/001/<N+1> leading to `usb_node`. Sysfs numbers each as the node it leads to.
  void Add(int n, const Stick& stick, const std::string& node, const std::string& usb_node = "");
  void Add(int n, const Stick& stick, const StickEmulator& emulator) {
    Add(n, stick, emulator.node(), emulator.usb_node());
  }
  /// Removes hidrawN as the kernel does when the stick is pulled out.
  void Remove(int n);

 private:
  std::string sys_, dev_;
};
