#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "probe/driver_abi.h"
#include "probe/probe.h"

namespace {

// Writes `text` the way a driver would: at most `size` bytes including the terminator.
void CopyInfoText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return;
  // One byte is kept for the terminator: a size of 30 takes at most 29 bytes of text.
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Stands in for a library that could not be used: no probe ever opens, no value is ever made up.
class UnavailableDriver : public ProbeDriver {
 public:
  explicit UnavailableDriver(std::string why) : why_(std::move(why)) {}
  int16_t OpenUnit() override { return 0; }
  int16_t GetUnitInfo(int16_t, char* buffer, int32_t size, int32_t index) override {
    // Index 7 is the status text StartProbe asks for after a failed open; other indexes give an
    // empty text.
    CopyInfoText(index == 7 ? why_ : std::string(), buffer, size);
    return 0;
  }
  int16_t GetSingleValue(int16_t, float*, float*) override { return 0; }
  int16_t CloseUnit(int16_t) override { return 0; }
  std::string LoadFailure() const override { return why_; }

 private:
  std::string why_;
};

struct DriverFunctions {
  RododiRoverOpenUnitFn open = nullptr;
  RododiRoverGetUnitInfoFn info = nullptr;
  RododiRoverGetSingleValueFn read = nullptr;
  RododiRoverCloseUnitFn close = nullptr;
};

// Owns the library handle and frees it on destruction. The function pointers lead into that
// library, so they are valid only as long as this object lives. Copying is deleted because two
// owners would free the handle twice.
class LibraryDriver : public ProbeDriver {
 public:
  LibraryDriver(void* library, const DriverFunctions& fn) : library_(library), fn_(fn) {}
  ~LibraryDriver() override { platform::CloseLibrary(library_); }
  LibraryDriver(const LibraryDriver&) = delete;
  LibraryDriver& operator=(const LibraryDriver&) = delete;

  int16_t OpenUnit() override { return fn_.open(); }
  int16_t GetUnitInfo(int16_t handle, char* buffer, int32_t size, int32_t index) override {
    return fn_.info(handle, buffer, size, index);
  }
  int16_t GetSingleValue(int16_t handle, float* temperature, float* humidity) override {
    return fn_.read(handle, temperature, 1, humidity, 1);
  }
  int16_t CloseUnit(int16_t handle) override { return fn_.close(handle); }

 private:
  void* library_;
  DriverFunctions fn_;
};

// Converts a looked-up symbol to its function pointer type; the loader returns data pointers.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn* fn, std::string* error) {
  std::string why;
  void* sym = platform::LibrarySymbol(library, name, &why);
  if (!sym) {
    // Not every loader's reason names the missing function.
    *error = std::string("lacks ") + name + " (" + why + ")";
    return false;
  }
  static_assert(sizeof(Fn) == sizeof(void*));
  // Copies the pointer's bytes, since standard C++ does not guarantee a cast from a data pointer
  // to a function pointer. The assertion above makes sure the sizes match.
  std::memcpy(fn, &sym, sizeof sym);
  return true;
}

// The driver at `path`, or null with the loader's reason in `error`.
std::unique_ptr<ProbeDriver> TryLoad(const std::string& path, std::string* error) {
  void* library = platform::OpenLibrary(path, error);
  if (!library) return nullptr;
  DriverFunctions fn;
  // Stops at the first missing function, so `error` names that one. The library has no owner yet
  // and must be closed here.
  if (!Resolve(library, "RododiRoverOpenUnit", &fn.open, error) ||
      !Resolve(library, "RododiRoverGetUnitInfo", &fn.info, error) ||
      !Resolve(library, "RododiRoverGetSingleValue", &fn.read, error) ||
      !Resolve(library, "RododiRoverCloseUnit", &fn.close, error)) {
    platform::CloseLibrary(library);
    return nullptr;
  }
  return std::make_unique<LibraryDriver>(library, fn);
}

std::unique_ptr<ProbeDriver> LoadFirst(const std::vector<std::string>& paths) {
  std::string failures;
  for (const std::string& path : paths) {
    std::string error;
    if (auto driver = TryLoad(path, &error)) return driver;
    if (!failures.empty()) failures += "; ";
    // Every path keeps its own reason, joined as "a.dll: reason; b.dll: reason", and the text is
    // used only when all of them fail.
    failures += path + ": " + error;
  }
  return std::make_unique<UnavailableDriver>("Cannot load probe driver " + failures);
}

}  // namespace

std::unique_ptr<ProbeDriver> LoadProbeDriverFrom(const std::string& path) {
  return LoadFirst({path});
}

std::unique_ptr<ProbeDriver> LoadProbeDriver() {
  std::string chosen = platform::GetEnv("TAVREL_DRIVER");
  // A path set in the environment is the only one tried; if it fails, the usual candidates are not
  // used instead.
  if (!chosen.empty()) return LoadFirst({chosen});
  return LoadFirst(platform::DriverLibraryCandidates());
}
