// The line with the dew point and absolute humidity under the values: off by default, switched by
// its menu item, kept in the INI, and "--" whenever the values are not current.
#include "core/air_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/fakes.h"
#include "core/reader.h"

namespace {

// Writes the INI before Start, since the configuration is read while the reader starts; a file
// written later would need ReadConfiguration.
struct AirLineFixture : ReaderFixture {
  explicit AirLineFixture(const std::string& configuration) {
    std::filesystem::create_directories(ConfigDir());
    WriteWholeFile(Ini(), "[Configuration]\n" + configuration);
    Start();
  }
  std::string Ini() const { return ConfigDir() + NativePath("/Tavrel.ini"); }
  // One timer tick, 2003 ms after the last, with the driver returning `result`: 1 for a good
  // reading, 0 for a failed one.
  void Reading(int16_t result) {
    driver.read_result = result;
    clock.Advance(2003);
    reader.Timer1Timer();
  }
};

TEST(AirLineText, ValuesWithTheSeparatorOrDashes) {
  EXPECT_EQ(AirLineText(true, 20, 50, ','), "Dew point 9,26 °C   Abs. humidity 8,62 g/m³");
  EXPECT_EQ(AirLineText(true, -10, 80, '.'), "Dew point -12.80 °C   Abs. humidity 1.89 g/m³");
  // At 0 % humidity there is no dew point, as its formula takes a logarithm, and both values turn
  // to dashes although the reading counts as current.
  EXPECT_EQ(AirLineText(true, 20, 0, '.'), "Dew point --   Abs. humidity --");
  EXPECT_EQ(AirLineText(false, 20, 50, '.'), "Dew point --   Abs. humidity --");
}

TEST(AirLine, OffByDefaultAndTheItemIsKeptInTheIni) {
  AirLineFixture f("ProbeLostSeconds=10\n");
  EXPECT_FALSE(f.view.air_line_visible);
  f.Reading(1);
  EXPECT_FALSE(f.view.air_line_visible);
  // The numbers follow from FakeDriver's 21.5 °C and 45.25 %.
  EXPECT_EQ(f.view.air_line, "Dew point 9.15 °C   Abs. humidity 8.52 g/m³") << "kept current while hidden";

  f.reader.ToggleAirLine();
  EXPECT_TRUE(f.view.air_line_visible);
  f.reader.SaveConfiguration(10, 20);
  EXPECT_NE(ReadWholeFile(f.Ini()).find("DerivedValuesVisible=1\n"), std::string::npos);

  // `next` has a temporary folder of its own, so the file saved by `f` has to be copied over and
  // read again before the switch shows.
  AirLineFixture next("");  // the same folder layout, its own file
  EXPECT_FALSE(next.view.air_line_visible);
  WriteWholeFile(next.Ini(), ReadWholeFile(f.Ini()));
  next.reader.ReadConfiguration();
  EXPECT_TRUE(next.view.air_line_visible);
  next.reader.ToggleAirLine();
  EXPECT_FALSE(next.view.air_line_visible);
  next.reader.SaveConfiguration(10, 20);
  // Switching off is written as an explicit 0, so the saved file states the choice either way.
  EXPECT_NE(ReadWholeFile(next.Ini()).find("DerivedValuesVisible=0\n"), std::string::npos);
}

TEST(AirLine, DashesBeforeTheFirstReadingAndWhileTheProbeIsLost) {
  AirLineFixture f("ProbeLostSeconds=10\nDerivedValuesVisible=1\nDecimalSeparator=,\n");
  EXPECT_TRUE(f.view.air_line_visible);
  EXPECT_EQ(f.view.air_line, "Dew point --   Abs. humidity --");
  f.Reading(1);
  EXPECT_EQ(f.view.air_line, "Dew point 9,15 °C   Abs. humidity 8,52 g/m³");
  // Five failed ticks of 2003 ms make 10015 ms, just past ProbeLostSeconds=10; four would reach
  // only 8012 ms.
  for (int i = 0; i < 5; ++i)
    f.Reading(0);
  ASSERT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.view.air_line, "Dew point --   Abs. humidity --");
  // A single good reading is enough to bring the values back.
  f.Reading(1);
  EXPECT_EQ(f.view.air_line, "Dew point 9,15 °C   Abs. humidity 8,52 g/m³");
}

}  // namespace
