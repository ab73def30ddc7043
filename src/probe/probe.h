#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// The probe driver's four operations as the program calls them. A library loaded at run time
/// implements it; tests use fakes that record the calls.
class ProbeDriver {
 public:
  virtual ~ProbeDriver() = default;
  virtual int16_t OpenUnit() = 0;
  /// `buffer` holds at least size + 2 bytes.
  virtual int16_t GetUnitInfo(int16_t handle, char* buffer, int32_t size, int32_t index) = 0;
  virtual int16_t GetSingleValue(int16_t handle, float* temperature, float* humidity) = 0;
  virtual int16_t CloseUnit(int16_t handle) = 0;
  /// Why the driver library could not be used, in full; empty for a working driver. The info
  /// texts are cut to the 30-byte buffer, so StartProbe takes this one as the status text instead.
  virtual std::string LoadFailure() const { return {}; }
};

/// What the probe said about itself at start-up.
struct ProbeIdentity {
  int16_t handle = 0;
  std::string serial;          ///< info 4
  std::string file_serial;     ///< serial with every "/" replaced by "-"
  std::string cal_date;        ///< info 5
  std::string hw_version;      ///< info 2
  std::string variant;         ///< info 3
  std::string driver_version;  ///< info 0, asked with handle 0 before the open
  std::string usb_version;     ///< info 1
  std::string status_text;     ///< info 7: status, or the error text when the open failed
  int16_t result = 0;          ///< result of the last call (the unused start-up reading when open)
};

/// The serial number as used in file names: every "/" becomes "-".
std::string ProbeFileSerial(const std::string& serial);

/// Loads the driver library: the path in TAVREL_DRIVER when set, otherwise the platform's driver
/// name beside the program and then on the library path. A library that cannot be loaded, or lacks
/// one of the four functions, gives a driver whose open fails (handle 0) and whose info 7 names the
/// library and the loader's reason.
std::unique_ptr<ProbeDriver> LoadProbeDriver();

/// Loads the driver from one given path (same failure behaviour as LoadProbeDriver).
std::unique_ptr<ProbeDriver> LoadProbeDriverFrom(const std::string& path);

/// Start-up calls in their fixed order: info 0 with handle 0; open; with a handle of at least 1,
/// info 4, 5, 3, 2, 1 and 7 and one reading whose result is not used; otherwise info 7 only.
/// Info texts are read from one 32-byte buffer that is never cleared, and cut at the buffer's end
/// when the driver leaves them unterminated.
ProbeIdentity StartProbe(ProbeDriver& driver);

/// Close: the close operation twice with the same handle, whatever its value.
void CloseProbe(ProbeDriver& driver, int16_t handle);
