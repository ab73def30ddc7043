#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "probe/probe.h"

namespace {

using ::testing::ElementsAre;

// Records every call; info texts come from a script. A scripted text is copied byte for byte with
// no terminator added, so a test can leave one out. Indices without a script write nothing.
class FakeDriver : public ProbeDriver {
 public:
  int16_t handle = 1;
  std::map<int32_t, std::string> texts;
  std::vector<std::string> calls;
  std::set<const char*> buffers;
  std::vector<int32_t> sizes;

  int16_t OpenUnit() override {
    calls.push_back("open");
    return handle;
  }
  int16_t GetUnitInfo(int16_t h, char* buffer, int32_t size, int32_t index) override {
    calls.push_back("info " + std::to_string(index) + " h=" + std::to_string(h));
    buffers.insert(buffer);
    sizes.push_back(size);
    auto it = texts.find(index);
    if (it == texts.end()) return 0;
    std::memcpy(buffer, it->second.data(), it->second.size());
    return static_cast<int16_t>(10 + index);
  }
  int16_t GetSingleValue(int16_t h, float* t, float* rh) override {
    calls.push_back("read h=" + std::to_string(h));
    *t = 20;
    *rh = 40;
    return 1;
  }
  int16_t CloseUnit(int16_t h) override {
    calls.push_back("close h=" + std::to_string(h));
    return 1;
  }
};

FakeDriver OpenedDriver() {
  FakeDriver d;
  d.texts = {{0, std::string("drv 2.0\0", 8)},  {1, std::string("usb 1.1\0", 8)},
             {2, std::string("hw 5\0", 5)},     {3, std::string("variant B\0", 10)},
             {4, std::string("AB-12/34\0", 9)}, {5, std::string("2023.11.02\0", 11)},
             {7, std::string("Probe OK\0", 9)}};
  return d;
}

TEST(StartProbe, OpenedProbeIsAskedInTheFixedOrderWithOneBuffer) {
  FakeDriver d = OpenedDriver();
  d.handle = 3;
  ProbeIdentity id = StartProbe(d);

  EXPECT_THAT(d.calls, ElementsAre("info 0 h=0", "open", "info 4 h=3", "info 5 h=3", "info 3 h=3", "info 2 h=3",
                                   "info 1 h=3", "info 7 h=3", "read h=3"));
  EXPECT_EQ(d.buffers.size(), 1u);
  EXPECT_THAT(d.sizes, ::testing::Each(30));

  EXPECT_EQ(id.handle, 3);
  EXPECT_EQ(id.driver_version, "drv 2.0");
  EXPECT_EQ(id.usb_version, "usb 1.1");
  EXPECT_EQ(id.hw_version, "hw 5");
  EXPECT_EQ(id.variant, "variant B");
  EXPECT_EQ(id.serial, "AB-12/34");
  EXPECT_EQ(id.file_serial, "AB-12-34");
  EXPECT_EQ(id.cal_date, "2023.11.02");
  EXPECT_EQ(id.status_text, "Probe OK");
  EXPECT_EQ(id.result, 1);
}

TEST(StartProbe, FailedOpenAsksOnlyForTheStatusText) {
  for (int16_t handle : {0, -1, -32768}) {
    SCOPED_TRACE(handle);
    FakeDriver d = OpenedDriver();
    d.handle = handle;
    d.texts[7] = std::string("No unit\0", 8);
    ProbeIdentity id = StartProbe(d);

    std::string h = "h=" + std::to_string(handle);
    EXPECT_THAT(d.calls, ElementsAre("info 0 h=0", "open", "info 7 " + h));
    EXPECT_EQ(id.handle, handle);
    EXPECT_EQ(id.status_text, "No unit");
    EXPECT_EQ(id.driver_version, "drv 2.0");
    EXPECT_EQ(id.serial, "");
    EXPECT_EQ(id.result, 17);
  }
}

TEST(StartProbe, UnterminatedTextIsCutAtTheBufferEnd) {
  FakeDriver d = OpenedDriver();
  d.texts[4] = std::string(32, 'S');  // fills the whole buffer, no terminator
  d.texts[5] = std::string("short\0", 6);
  ProbeIdentity id = StartProbe(d);
  EXPECT_EQ(id.serial, std::string(31, 'S'));
  EXPECT_EQ(id.cal_date, "short");
}

TEST(StartProbe, TextNotWrittenLeavesThePreviousOne) {
  FakeDriver d = OpenedDriver();
  d.texts.erase(3);  // the variant call writes nothing
  ProbeIdentity id = StartProbe(d);
  EXPECT_EQ(id.variant, "2023.11.02");
  EXPECT_EQ(id.hw_version, "hw 5");
}

TEST(CloseProbe, ClosesTwiceWithTheSameHandle) {
  for (int16_t handle : {1, 0, -5}) {
    FakeDriver d;
    CloseProbe(d, handle);
    std::string call = "close h=" + std::to_string(handle);
    EXPECT_THAT(d.calls, ElementsAre(call, call));
  }
}

TEST(ProbeFileSerial, EverySlashBecomesADash) {
  struct Case {
    const char* serial;
    const char* file_serial;
  } cases[] = {
      {"TSIM-2024/0815", "TSIM-2024-0815"}, {"/a//b/", "-a--b-"}, {"NoSlash", "NoSlash"}, {"", ""}, {"a\\b", "a\\b"}};
  for (const Case& c : cases)
    EXPECT_EQ(ProbeFileSerial(c.serial), c.file_serial) << c.serial;
}

}  // namespace
