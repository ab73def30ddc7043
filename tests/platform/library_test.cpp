/*
 * Loads shared libraries through the platform layer and checks both outcomes: a handle whose
 * functions can be looked up and called, or null with a reason in the error string. The success
 * path needs the simulated driver beside the test program and is skipped when that is absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "probe/driver_abi.h"
#include "support/test_support.h"

namespace {

#ifdef _WIN32
constexpr const char* kSimName = "tavrel_sim.dll";
#else
constexpr const char* kSimName = "libtavrel_sim.so";
#endif

TEST(OpenLibrary, MissingLibraryGivesNullAndTheReason) {
  TempDir tmp;
  std::string error;
  void* lib = platform::OpenLibrary(tmp / platform::DriverLibraryName(), &error);
  EXPECT_EQ(lib, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.back(), '\n');

  // A file that is no library at all.
  std::string junk = tmp / kSimName;
  // The file exists here, so the failure has to come from its content rather than from a missing
  // path.
  WriteWholeFile(junk, "not a library");
  error.clear();
  EXPECT_EQ(platform::OpenLibrary(junk, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(OpenLibrary, LoadsTheSimulatedDriverWithItsFourFunctions) {
  std::string path = platform::ExecutableFolder() + kSimName;
  if (!platform::FileExists(path)) GTEST_SKIP() << "the simulated driver is not built: " << path;
  std::string error;
  void* lib = platform::OpenLibrary(path, &error);
  ASSERT_NE(lib, nullptr) << error;

  for (const char* name :
       {"RododiRoverOpenUnit", "RododiRoverGetUnitInfo", "RododiRoverGetSingleValue", "RododiRoverCloseUnit"}) {
    EXPECT_NE(platform::LibrarySymbol(lib, name, &error), nullptr) << name << ": " << error;
  }
  // Cleared so that the text searched below can only come from this failed lookup.
  error.clear();
  EXPECT_EQ(platform::LibrarySymbol(lib, "RododiRoverNoSuchCall", &error), nullptr);
  EXPECT_NE(error.find("RododiRoverNoSuchCall"), std::string::npos) << error;

  // Called through the driver's own types, so a wrong calling convention would show.
  auto info =
      reinterpret_cast<RododiRoverGetUnitInfoFn>(platform::LibrarySymbol(lib, "RododiRoverGetUnitInfo", &error));
  ASSERT_NE(info, nullptr);
  // Starts zeroed, so a first byte other than NUL proves that the call wrote into it.
  char buffer[32] = {};
  info(0, buffer, 30, 0);
  EXPECT_NE(buffer[0], '\0');
  platform::CloseLibrary(lib);
}

}  // namespace
