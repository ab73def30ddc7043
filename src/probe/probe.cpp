#include "probe/probe.h"

#include <algorithm>

#include "platform/platform.h"

std::string ProbeFileSerial(const std::string& serial) {
  std::string out = serial;
  std::replace(out.begin(), out.end(), '/', '-');
  return out;
}

namespace {

// One buffer for all info calls, never cleared between them: a driver that writes nothing leaves
// the previous text, as callers of this driver have always seen it.
class InfoReader {
 public:
  InfoReader(ProbeDriver& driver, ProbeIdentity& identity) : driver_(driver), identity_(identity) {}

  std::string Read(int16_t handle, int32_t index) {
    identity_.result = driver_.GetUnitInfo(handle, buffer_, kSizeArgument, index);
    // The driver may fill the buffer to its end without a terminator.
    buffer_[sizeof buffer_ - 1] = '\0';
    // The driver's texts are in the system's code page.
    return platform::FromSystemCodePage(buffer_);
  }

 private:
  static constexpr int32_t kSizeArgument = 30;
  ProbeDriver& driver_;
  ProbeIdentity& identity_;
  char buffer_[32] = {};
};

}  // namespace

ProbeIdentity StartProbe(ProbeDriver& driver) {
  ProbeIdentity id;
  InfoReader info(driver, id);
  id.driver_version = info.Read(0, 0);
  id.handle = driver.OpenUnit();
  if (id.handle < 1) {
    id.status_text = info.Read(id.handle, 7);
    std::string why = driver.LoadFailure();
    if (!why.empty()) id.status_text = why;
    return id;
  }
  id.serial = info.Read(id.handle, 4);
  id.file_serial = ProbeFileSerial(id.serial);
  id.cal_date = info.Read(id.handle, 5);
  id.variant = info.Read(id.handle, 3);
  id.hw_version = info.Read(id.handle, 2);
  id.usb_version = info.Read(id.handle, 1);
  id.status_text = info.Read(id.handle, 7);
  // The first reading after the open is discarded.
  float temperature = 0;
  float humidity = 0;
  id.result = driver.GetSingleValue(id.handle, &temperature, &humidity);
  return id;
}

void CloseProbe(ProbeDriver& driver, int16_t handle) {
  // Twice in a row, whatever the handle: the close sequence this driver has always been given.
  driver.CloseUnit(handle);
  driver.CloseUnit(handle);
}
