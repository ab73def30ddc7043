#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "probe/probe.h"
#include "support/test_support.h"

namespace {

using ::testing::HasSubstr;

#ifdef _WIN32
const std::string kSimPath = platform::ExecutableFolder() + "tavrel_sim.dll";
// The C runtime there has no setenv; an empty value removes the variable.
void SetEnvVar(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}
void UnsetEnvVar(const std::string& name) {
  _putenv_s(name.c_str(), "");
}
#else
const std::string kSimPath = platform::ExecutableFolder() + "libtavrel_sim.so";
void SetEnvVar(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}
void UnsetEnvVar(const std::string& name) {
  unsetenv(name.c_str());
}
#endif

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old)
        SetEnvVar(name, *old);
      else
        UnsetEnvVar(name);
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    SetEnvVar(name, value);
  }
  void Unset(const std::string& name) {
    Remember(name);
    UnsetEnvVar(name);
  }

 private:
  void Remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Every test starts from the sim's default mode, whatever the calling shell has set.
class SimDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TAVREL_SIM_NO_PROBE", "TAVREL_SIM_FAIL_EVERY", "TAVREL_SIM_FAIL_RESULT",
                             "TAVREL_SIM_TEMP", "TAVREL_SIM_HUMI", "TAVREL_SIM_SERIAL", "TAVREL_SIM_CALL_LOG"})
      env.Unset(name);
  }
  ScopedEnv env;
};

TEST_F(SimDriver, OpensAndGivesPlausibleSmoothRoomClimate) {
  auto driver = LoadProbeDriverFrom(kSimPath);
  ProbeIdentity id = StartProbe(*driver);
  ASSERT_EQ(id.handle, 1) << id.status_text;
  EXPECT_EQ(id.serial, "TSIM-2024/0815");
  EXPECT_EQ(id.file_serial, "TSIM-2024-0815");
  EXPECT_EQ(id.status_text, "Probe OK");
  EXPECT_FALSE(id.driver_version.empty());
  EXPECT_EQ(id.result, 1);

  float t1 = 0, rh1 = 0, t2 = 0, rh2 = 0;
  ASSERT_EQ(driver->GetSingleValue(id.handle, &t1, &rh1), 1);
  ASSERT_EQ(driver->GetSingleValue(id.handle, &t2, &rh2), 1);
  EXPECT_GT(t1, 15.f);
  EXPECT_LT(t1, 27.f);
  EXPECT_GT(rh1, 30.f);
  EXPECT_LT(rh1, 60.f);
  EXPECT_NEAR(t1, t2, 0.2f);
  EXPECT_NEAR(rh1, rh2, 0.5f);
  CloseProbe(*driver, id.handle);
}

TEST_F(SimDriver, InfoTextsFitTheBufferAndHonourTheSizeGiven) {
  env.Set("TAVREL_SIM_SERIAL", "A-VERY-LONG-SERIAL-NUMBER/0123456789");
  auto driver = LoadProbeDriverFrom(kSimPath);
  int16_t h = driver->OpenUnit();
  ASSERT_EQ(h, 1);
  for (int index = 0; index <= 7; ++index) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    driver->GetUnitInfo(h, buf, 30, index);
    EXPECT_LT(std::strlen(buf), 30u) << index;
    EXPECT_EQ(buf[30], '#') << "wrote past the size given, info " << index;
  }
  char small[8];
  std::memset(small, '#', sizeof small);
  driver->GetUnitInfo(h, small, 5, 4);
  EXPECT_STREQ(small, "A-VE");
  EXPECT_EQ(small[5], '#');
  CloseProbe(*driver, h);
}

TEST_F(SimDriver, NoProbeModeFailsTheOpenWithAText) {
  env.Set("TAVREL_SIM_NO_PROBE", "1");
  auto driver = LoadProbeDriverFrom(kSimPath);
  ProbeIdentity id = StartProbe(*driver);
  EXPECT_EQ(id.handle, 0);
  EXPECT_EQ(id.status_text, "No probe found");
  float t = -99, rh = -99;
  EXPECT_LT(driver->GetSingleValue(1, &t, &rh), 1);
  EXPECT_EQ(t, -99);
}

TEST_F(SimDriver, FixedValuesAndSerialOverride) {
  env.Set("TAVREL_SIM_TEMP", "-12.25");
  env.Set("TAVREL_SIM_HUMI", "97.5");
  env.Set("TAVREL_SIM_SERIAL", "X/Y/Z");
  auto driver = LoadProbeDriverFrom(kSimPath);
  ProbeIdentity id = StartProbe(*driver);
  EXPECT_EQ(id.serial, "X/Y/Z");
  EXPECT_EQ(id.file_serial, "X-Y-Z");
  float t = 0, rh = 0;
  ASSERT_EQ(driver->GetSingleValue(id.handle, &t, &rh), 1);
  EXPECT_EQ(t, -12.25f);
  EXPECT_EQ(rh, 97.5f);
}

// The reading right after the open is the first one counted.
TEST_F(SimDriver, FailingReadingsFollowTheChosenPattern) {
  struct Case {
    const char* every;
    const char* result;  // null: not set
    std::vector<int> expected;
  } cases[] = {
      {"1", nullptr, {0, 0, 0, 0}}, {"3", "-2", {1, 1, -2, 1, 1, -2}},
      {"2", "5", {1, 0, 1, 0}},   // a positive failure result would not fail: taken as 0
      {"0", nullptr, {1, 1, 1}},  // 0 and junk: never fail
      {"x3", "-1", {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.every) + " / " + (c.result ? c.result : "-"));
    env.Set("TAVREL_SIM_FAIL_EVERY", c.every);
    if (c.result)
      env.Set("TAVREL_SIM_FAIL_RESULT", c.result);
    else
      env.Unset("TAVREL_SIM_FAIL_RESULT");
    auto driver = LoadProbeDriverFrom(kSimPath);
    int16_t h = driver->OpenUnit();
    ASSERT_EQ(h, 1);
    std::vector<int> got;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      float t = 0, rh = 0;
      got.push_back(driver->GetSingleValue(h, &t, &rh));
    }
    EXPECT_EQ(got, c.expected);
    CloseProbe(*driver, h);
  }
}

TEST_F(SimDriver, CallLogRecordsTheStartAndCloseSequence) {
  TempDir dir;
  env.Set("TAVREL_SIM_CALL_LOG", dir / "calls.log");
  auto driver = LoadProbeDriverFrom(kSimPath);
  ProbeIdentity id = StartProbe(*driver);
  CloseProbe(*driver, id.handle);
  EXPECT_EQ(ReadWholeFile(dir / "calls.log"),
            "info 0 h=0\nopen\ninfo 4 h=1\ninfo 5 h=1\ninfo 3 h=1\ninfo 2 h=1\ninfo 1 h=1\ninfo 7 h=1\nread\n"
            "close h=1\nclose h=1\n");

  env.Set("TAVREL_SIM_NO_PROBE", "1");
  WriteWholeFile(dir / "calls.log", "");
  id = StartProbe(*driver);
  CloseProbe(*driver, id.handle);
  EXPECT_EQ(ReadWholeFile(dir / "calls.log"), "info 0 h=0\nopen\ninfo 7 h=0\nclose h=0\nclose h=0\n");
}

// A driver that cannot be used never opens, and says which library failed and why, in full.
TEST(LoadProbeDriver, UnusableLibraryGivesHandleZeroAndTheReason) {
  TempDir dir;
  WriteWholeFile(dir / "libnot_a_library.so", "plain text, not a shared object\n");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
#ifdef _WIN32
      {dir / "libmissing.so", platform::SystemErrorText(126)},        // module not found
      {dir / "libnot_a_library.so", platform::SystemErrorText(193)},  // not a valid application
      {"kernel32.dll", "lacks RododiRoverOpenUnit"},
#else
      {dir / "libmissing.so", "No such file or directory"},
      {dir / "libnot_a_library.so", "libnot_a_library.so"},
      {"libc.so.6", "lacks RododiRoverOpenUnit"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto driver = LoadProbeDriverFrom(c.path);
    ProbeIdentity id = StartProbe(*driver);
    EXPECT_EQ(id.handle, 0);
    EXPECT_THAT(id.status_text, HasSubstr("Cannot load probe driver " + c.path + ": "));
    EXPECT_THAT(id.status_text, HasSubstr(c.reason));
    EXPECT_EQ(driver->LoadFailure(), id.status_text);

    float t = 0, rh = 0;
    EXPECT_EQ(driver->GetSingleValue(1, &t, &rh), 0);
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    driver->GetUnitInfo(0, buf, 30, 7);
    EXPECT_LT(std::strlen(buf), 30u);
    CloseProbe(*driver, id.handle);
  }
}

TEST(LoadProbeDriver, TakesThePathFromTheEnvironment) {
  ScopedEnv env;
  env.Unset("TAVREL_SIM_NO_PROBE");
  env.Set("TAVREL_DRIVER", kSimPath);
  EXPECT_EQ(StartProbe(*LoadProbeDriver()).handle, 1);

  env.Set("TAVREL_DRIVER", "/nonexistent/libdriver.so");
  ProbeIdentity id = StartProbe(*LoadProbeDriver());
  EXPECT_EQ(id.handle, 0);
  EXPECT_THAT(id.status_text, HasSubstr("Cannot load probe driver /nonexistent/libdriver.so: "));
}

// Without TAVREL_DRIVER every candidate is tried and each failure is named.
TEST(LoadProbeDriver, NamesEveryCandidateTriedWhenNoneLoads) {
  ScopedEnv env;
  env.Unset("TAVREL_DRIVER");
  ProbeIdentity id = StartProbe(*LoadProbeDriver());
  ASSERT_EQ(id.handle, 0) << "a probe driver is installed on this machine";
  for (const std::string& path : platform::DriverLibraryCandidates())
    EXPECT_THAT(id.status_text, HasSubstr(path + ": "));
}

}  // namespace
