/*
 * Checks that the chart store goes to disk and back as raw 32-byte records, from the oldest at
 * index 0 to the spare at 4001, 128064 bytes in total. The tests mostly compare byte images
 * instead of fields, so NaN values and untouched tails are checked exactly. Loading overlays as
 * many bytes as the file offers and then recounts ChartDepth, while an absent file changes
 * nothing. The last test carries damaged contents on through statistics, drawing and cursor
 * readout.
 */
#include "chart/chart_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "chart/chart_cursor.h"
#include "chart/chart_draw.h"
#include "chart/chart_statistics.h"
#include "chart/chart_store.h"
#include "platform/platform.h"
#include "recording_surface.h"
#include "support/test_support.h"

namespace {

// 1.0, -2.5, 40, 45.5, 0.25, 42, then 45000.5 as written by any build of the program.
const std::string kRecordBytes(
    "\x00\x00\x80\x3f\x00\x00\x20\xc0\x00\x00\x20\x42\x00\x00\x36\x42"
    "\x00\x00\x80\x3e\x00\x00\x28\x42\x00\x00\x00\x00\x10\xf9\xe5\x40",
    32);

// Appends whole records until the length is reached and then cuts, so a size that is no multiple
// of 32 ends in a partial record. For 128063 bytes it builds 4002 records and drops the last byte.
std::string Repeat(const ChartPoint& p, size_t bytes) {
  std::string out;
  while (out.size() < bytes)
    out.append(reinterpret_cast<const char*>(&p), sizeof p);
  out.resize(bytes);
  return out;
}

std::string StoreBytes(const ChartState& chart) {
  // Reading the store as plain bytes relies on records without padding: six floats and a double,
  // 24 + 8 = 32 bytes.
  return std::string(reinterpret_cast<const char*>(chart.ChartStore.get()), kChartFileSize);
}

// Every record valid, so that any byte the load replaces is visible.
void FillSentinel(ChartState& chart) {
  for (int i = 0; i < kChartRecords; ++i)
    chart.ChartStore[i] = {7, 8, 9, 10, 11, 12, 45001};
}

}  // namespace

TEST(ChartFilePath, ChartFolderUnderTheDataPathOnePerProbe) {
  TempDir dir;
  const std::string folder = dir.path() + "/data/chart.temp";
  EXPECT_EQ(ChartFilePath(dir.path() + "/data", "ABC-123", '/'), folder + "/ABC-123.thb4");
  // The test never creates this folder itself, so the path call has to do it.
  EXPECT_TRUE(platform::FolderExists(folder));
  // A trailing delimiter on the data path is not doubled, and an empty serial still yields a path.
  EXPECT_EQ(ChartFilePath(dir.path() + "/data/", "", '/'), folder + "/.thb4");
  // A serial that still holds a delimiter cannot leave the chart folder.
  EXPECT_EQ(ChartFilePath(dir.path() + "/data", "../../x/y", '/'), folder + "/..-..-x-y.thb4");
  // With a backslash as the delimiter, a forward slash in the serial is replaced too.
  EXPECT_EQ(ChartFilePath(dir.path() + "\\w", "A\\B/C", '\\'), dir.path() + "\\w\\chart.temp\\A-B-C.thb4");
}

TEST(ChartFile, SaveAndLoadRoundTripByteForByteWithTheSpareRecord) {
  TempDir dir;
  ChartState chart;
  uint64_t last_read = 0;
  FillChartRandom(chart, last_read, 100000, {2024, 3, 14, 10, 15, 0, 0}, 7);
  // Known bytes in the spare record pin the layout on disk: little-endian floats, with the stamp
  // at offset 24.
  std::memcpy(static_cast<void*>(&chart.ChartStore[4001]), kRecordBytes.data(), 32);
  chart.ChartStore[0].Stamp = 0;  // one invalid record
  const std::string path = dir / "P.thb4";
  // This is longer than the 128064 bytes of a chart file, so a tail left over from it would show
  // in the size check.
  WriteWholeFile(path, "an older, longer file that must be replaced completely" + std::string(200000, 'x'));
  ASSERT_TRUE(SaveChart(chart, path).ok);
  const std::string file = ReadWholeFile(path);
  ASSERT_EQ(file.size(), 128064u);
  EXPECT_EQ(file.substr(4001 * 32), kRecordBytes);
  EXPECT_EQ(file, StoreBytes(chart));
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "P.thb4");  // no temp left

  ChartState loaded;
  // A wrong starting depth proves that loading sets it. The result is the number of valid records
  // among 0 to 4000 minus one, here 4000 - 1.
  loaded.ChartDepth = 17;
  ASSERT_TRUE(LoadChart(loaded, path).ok);
  EXPECT_EQ(StoreBytes(loaded), file);
  EXPECT_EQ(loaded.ChartDepth, 3999);  // record 0 has no stamp, the spare is not counted
}

TEST(ChartFile, ShortFileFillsFromTheOldestRecordUp) {
  TempDir dir;
  const std::string path = dir / "S.thb4";
  // These 80 bytes hold two full records and the four min and max floats of a third, whose means
  // and stamp keep their old contents.
  WriteWholeFile(path, kRecordBytes + kRecordBytes + kRecordBytes.substr(0, 16));
  ChartState chart;
  FillSentinel(chart);
  ASSERT_TRUE(LoadChart(chart, path).ok);
  EXPECT_EQ(chart.ChartStore[0].TempMax, -2.5f);
  EXPECT_EQ(chart.ChartStore[1].Stamp, 45000.5);
  EXPECT_EQ(chart.ChartStore[2].TempMin, 1.0f);  // the partial record: its first 16 bytes
  EXPECT_EQ(chart.ChartStore[2].TempMean, 11);
  EXPECT_EQ(chart.ChartStore[2].Stamp, 45001);
  EXPECT_EQ(chart.ChartStore[3].TempMin, 7);
  EXPECT_EQ(chart.ChartDepth, 4000);
}

TEST(ChartFile, MissingFileChangesNothingAndUnwritableFolderReportsTheReason) {
  TempDir dir;
  ChartState chart;
  FillSentinel(chart);
  chart.ChartDepth = 12;
  const std::string before = StoreBytes(chart);
  const ChartFileResult none = LoadChart(chart, dir / "absent.thb4");
  // An absent file is reported as success, so ok alone does not tell a caller that data was
  // loaded.
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(chart.ChartDepth, 12);

  // A plain file takes the place of the data folder, so neither the chart folder nor a temporary
  // file can be created below it.
  WriteWholeFile(dir / "blocker", "a file where the data folder should be");
  const std::string path = ChartFilePath(dir / "blocker", "X", '/');
  const ChartFileResult r = SaveChart(chart, path);
  EXPECT_FALSE(r.ok);
  // The message names the step on the temporary file but shows the final path of the chart.
  EXPECT_EQ(r.message,
            "Error in file operation REWRITE Tmp: " + platform::SystemErrorText(kErrorFileAsFolder) + "\n" + path);
  EXPECT_EQ(StoreBytes(chart), before);
  EXPECT_EQ(chart.ChartDepth, 12);
}

TEST(ChartFile, BadFilesLoadDrawAndReadOutWithoutHarm) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const double dnan = std::numeric_limits<double>::quiet_NaN(), dinf = std::numeric_limits<double>::infinity();
  std::string random(128064, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (char& c : random)
    c = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string bytes;
    int32_t depth;  ///< -2: whatever the bytes give
  } const cases[] = {
      {"0 bytes", "", 4000},
      {"31 bytes", kRecordBytes.substr(0, 31), -2},
      {"128063 bytes", Repeat({1, 2, 3, 4, 5, 6, 45000}, 128063), 4000},
      {"128065 bytes", Repeat({1, 2, 3, 4, 5, 6, 45000}, 128065), 4000},
      {"1 MB", Repeat({1, 2, 3, 4, 5, 6, 45000}, 1 << 20), 4000},
      {"random bytes", random, -2},
      {"NaN everywhere", Repeat({nan, nan, nan, nan, nan, nan, dnan}, 128064), -1},
      {"infinities", Repeat({-inf, inf, -inf, inf, inf, -inf, dinf}, 128064), 4000},
      {"huge values", Repeat({-3e38f, 3e38f, -3e38f, 3e38f, 3e38f, -3e38f, 1e300}, 128064), 4000},
      {"negative stamps", Repeat({1, 2, 3, 4, 5, 6, -1e300}, 128064), -1},
  };
  TempDir dir;
  LocaleFacts locale;
  ChartState untouched;
  FillSentinel(untouched);
  const std::string sentinel = StoreBytes(untouched);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "bad.thb4";
    WriteWholeFile(path, c.bytes);
    ChartState chart;
    FillSentinel(chart);
    ASSERT_TRUE(LoadChart(chart, path).ok);
    // Bytes beyond the store size are ignored, and missing ones leave the sentinel in place. With
    // 128063 bytes, the last byte of record 4001 keeps its old value.
    const size_t n = std::min(c.bytes.size(), kChartFileSize);
    const std::string store = StoreBytes(chart);
    EXPECT_EQ(store.substr(0, n), c.bytes.substr(0, n));
    EXPECT_EQ(store.substr(n), sentinel.substr(n));
    // -2 can mean "not checked" because -1 is a real depth, that of a store without a valid stamp.
    if (c.depth != -2) {
      EXPECT_EQ(chart.ChartDepth, c.depth);
    }

    const ChartStatistics stats = UpdateChartStatistics(chart, nan, inf, '.');
    RecordingSurface surface;
    ChartDrawOptions options;
    options.alarm_limits = std::array<float, 4>{nan, inf, -inf, 3e38f};
    int32_t cursor_x = 0;
    DrawChart(surface, chart, stats, options, cursor_x);
    for (const auto& op : surface.ops) {
      if (op.kind != SurfaceOp::kLine) continue;
      // Whatever the values, nothing is drawn outside the frame.
      ASSERT_TRUE(op.x1 >= 20 && op.x2 <= 380 && op.y1 >= 118 && op.y1 <= 222 && op.y2 >= 118 && op.y2 <= 222)
          << op.x1 << "," << op.y1 << " " << op.x2 << "," << op.y2;
    }
    // Row 150 lies inside the box, so each column must return a text, even where the stamp is
    // infinite or 1e300 and cannot be a date.
    for (int x = 20; x <= 380; ++x)
      ASSERT_TRUE(ShowChartCursor(surface, cursor_x, x, 150, chart, '.', locale));
  }
}
