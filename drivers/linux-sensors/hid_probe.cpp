#include "hid_probe.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/diagnostics.h"
#include "stick_models.h"

namespace {

constexpr size_t kReportSize = 8;
using Report = uint8_t[kReportSize];
constexpr Report kFirmwareQuery = {0x01, 0x86, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr Report kReadingQuery = {0x01, 0x80, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kReadingReply = 0x80;
// The sticks' own marker for a sensor that is not there (200.00 in the value's place).
constexpr unsigned kNoSensor = 0x4e20;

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

// Devices without numbered reports take the report number 0 in front of the report. The kernel
// may hold the write until the stick takes it, up to its own USB timeout: that is reported.
int Send(const StickNode& stick, const Report& query) {
  uint8_t frame[kReportSize + 1] = {0};
  std::memcpy(frame + 1, query, kReportSize);
  auto start = SteadyClock::now();
  ssize_t n;
  do {
    n = ::write(stick.fd, frame, sizeof frame);
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? GoneOrError(errno) : n == static_cast<ssize_t>(sizeof frame) ? 0 : EIO;
  auto end = SteadyClock::now();
  auto held = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  // Once a minute at most for each node: a wedged stick would otherwise fill the log.
  static std::map<std::string, SteadyClock::time_point> said;
  auto last = said.find(stick.label);
  if (held >= kHeldWriteMs && (last == said.end() || end - last->second >= std::chrono::minutes(1))) {
    said[stick.label] = end;
    char text[160];
    std::snprintf(text, sizeof text, "USB stick %s: the kernel held a write for %.1f s", stick.label.c_str(),
                  static_cast<double>(held) / 1000);
    WriteDiagnosticLine(text);
  }
  return error;
}

// One input report from a node that poll found ready: its length, or minus the errno.
ssize_t ReadReport(int fd, short revents, Report& report) {
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) return -ENODEV;
  // One read returns one report; a longer one is cut to the part these sticks use.
  ssize_t n = ::read(fd, report, sizeof report);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -GoneOrError(errno);
  return n == 0 ? -ENODEV : n;
}

// One input report, waiting at most until `deadline`: its length, 0 for nothing yet, or minus the errno.
ssize_t Receive(int fd, Report& report, Deadline deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -errno;
    if (ready == 0) return -ETIMEDOUT;
    ssize_t n = ReadReport(fd, p.revents, report);
    if (n != 0) return n;
  }
}

std::string DeviceText(dev_t dev) {
  return std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

// Opens only the character device that sysfs numbers `dev`: never a file, a pipe or a node that
// now leads elsewhere.
int OpenDevice(const std::string& node, const std::string& dev, int flags) {
  struct stat st;
  if (::stat(node.c_str(), &st) != 0) return -errno;
  if (!S_ISCHR(st.st_mode)) return -EMEDIUMTYPE;
  if (dev.empty() || DeviceText(st.st_rdev) != dev) return -ESTALE;
  int fd = ::open(node.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -errno;
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || DeviceText(st.st_rdev) != dev) {
    ::close(fd);
    return -ESTALE;
  }
  return fd;
}

// One stick's part in the name query.
struct NameQuery {
  StickNode stick;
  std::vector<std::string> answers;
  std::string bytes;
  int reports = 0;
  bool heard = false;
  NameAnswer result;
  bool done = false;
};

// Collects the two reports of each asked stick until all came or `deadline` passes.
void CollectNames(std::vector<NameQuery*>& asked, Deadline deadline) {
  for (;;) {
    std::vector<pollfd> polls;
    std::vector<NameQuery*> waiting;
    for (NameQuery* q : asked) {
      if (q->done || q->reports >= 2) continue;
      polls.push_back({q->stick.fd, POLLIN, 0});
      waiting.push_back(q);
    }
    if (polls.empty()) return;
    int ready = ::poll(polls.data(), polls.size(), RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    for (size_t i = 0; i < polls.size(); ++i) {
      if (!polls[i].revents) continue;
      Report report;
      ssize_t n = ReadReport(polls[i].fd, polls[i].revents, report);
      if (n < 0) {
        waiting[i]->result.error = static_cast<int>(-n);
        waiting[i]->done = true;
      } else if (n > 0) {
        waiting[i]->bytes.append(reinterpret_cast<const char*>(report), static_cast<size_t>(n));
        ++waiting[i]->reports;
      }
    }
  }
}

}  // namespace

int RemainingMs(Deadline deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int OpenStickNode(const std::string& node, const std::string& dev) {
  return OpenDevice(node, dev, O_RDWR);
}

std::vector<NameAnswer> QueryFirmwareNames(const std::vector<StickNode>& sticks, Deadline deadline) {
  std::vector<NameQuery> queries(sticks.size());
  for (size_t i = 0; i < sticks.size(); ++i)
    queries[i].stick = sticks[i];
  for (int attempt = 0; attempt < kNameTries && RemainingMs(deadline) > 0; ++attempt) {
    std::vector<NameQuery*> asked;
    for (NameQuery& q : queries) {
      if (q.done) continue;
      q.bytes.clear();
      q.reports = 0;
      int error = Drain(q.stick.fd);
      if (!error) error = Send(q.stick, kFirmwareQuery);
      if (error) {
        q.result.error = error;
        q.done = true;
        continue;
      }
      asked.push_back(&q);
    }
    if (asked.empty()) break;
    CollectNames(asked, std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(kNameTryMs)));
    for (NameQuery* q : asked) {
      if (q->done) continue;
      // Partial or shifted answers happen: they count only when another one agrees.
      if (q->reports > 0) {
        q->heard = true;
        q->answers.push_back(NameInAnswer(q->bytes));
      }
      q->result.name = SettledName(q->answers);
      q->done = !q->result.name.empty();
    }
  }
  std::vector<NameAnswer> results;
  for (NameQuery& q : queries) {
    if (!q.done) {
      bool text = std::any_of(q.answers.begin(), q.answers.end(), [](const std::string& a) { return !a.empty(); });
      q.result.error = !q.heard ? ETIMEDOUT : text ? EPROTO : EILSEQ;
    }
    results.push_back(q.result);
  }
  return results;
}

int ReadHidProbe(const StickNode& stick, Deadline deadline, double* temperature, double* humidity) {
  if (int error = Drain(stick.fd)) return error;
  if (int error = Send(stick, kReadingQuery)) return error;
  bool garbage = false;
  for (;;) {
    Report r;
    ssize_t n = Receive(stick.fd, r, deadline);
    if (n == -ETIMEDOUT) return garbage ? EBADMSG : ETIMEDOUT;
    if (n < 0) return static_cast<int>(-n);
    // Late reports of an earlier exchange may come first; only a whole reading reply counts.
    if (n != static_cast<ssize_t>(kReportSize) || r[0] != kReadingReply) {
      garbage = true;
      continue;
    }
    unsigned raw_t = r[2] << 8 | r[3];
    unsigned raw_h = r[4] << 8 | r[5];
    if (raw_t == kNoSensor || raw_h == kNoSensor) return ENODATA;
    // Hundredths, the temperature as a signed number: 0xFFFF is -0.01 degrees.
    double t = static_cast<int16_t>(raw_t) / 100.0;
    double h = raw_h / 100.0;
    if (h > 100 || t < -50 || t > 150) return ENODATA;
    *temperature = t;
    *humidity = h;
    return 0;
  }
}

int ResetUsbDevice(const std::string& node, const std::string& dev) {
  int fd = OpenDevice(node, dev, O_WRONLY);
  if (fd < 0) return -fd;
  int error = ::ioctl(fd, USBDEVFS_RESET, 0) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}
