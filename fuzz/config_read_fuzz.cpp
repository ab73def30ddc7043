// The configuration read on a file of arbitrary bytes.
#include <cstdlib>

#include "fuzz_support.h"
#include "storage/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzFile("Tavrel.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  for (char sep : {'.', ','}) {
    ConfigFileValues v = ReadConfigFile(path, "SN-1/23", sep, 8080);
    if (v.settings.StoreMinute < 1 || v.settings.StoreMinute > 59) std::abort();
  }
  return 0;
}
