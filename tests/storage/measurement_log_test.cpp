/*
 * Checks the monthly text log byte for byte, from the readings gathered in LogAccumulators to the
 * line WriteMeasurementLog puts in the file. The fixture supplies a temporary folder and a filled
 * context; the tests vary the time, the readings or the folder and compare the result's flag, path
 * and error with what is on disk. File names and record lines are also checked on their own,
 * without touching the disk. The remaining tests put something unusable in the log's place and
 * expect an error text instead of a line.
 */
#include "storage/measurement_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {

// Lines end in CR LF on all systems. The serial appears here with its slash, as in ProbeSerial,
// while the file name uses ProbeFileSerial with a dash. In the columns the maximum comes before
// the minimum.
const char kHeader[] =
    ";Probe SN: 12/345\t Calibration date: 2013-01-02\t Name: Lab\t Descryption: North wall\r\n"
    ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n";

// The patterns have no leading zeros for day, month and hour, so the first of April just after
// midnight reads 1.4.2013 0:00:01.
LocaleFacts DottedLocale() {
  LocaleFacts f;
  f.decimal_separator = ',';
  f.date_separator = '.';
  f.short_date_pattern = "d.M.yyyy";
  f.long_time_pattern = "H:mm:ss";
  return f;
}

// The context is built anew for each test, so a test may change DataPath without affecting the
// others.
class MeasurementLogTest : public testing::Test {
 protected:
  MeasurementLogTest() {
    context.DataPath = dir.path();
    context.ProbeSerial = "12/345";
    context.ProbeFileSerial = "12-345";
    context.ProbeCalDate = "2013-01-02";
    context.ProbeName = "Lab";
    context.ProbeDescription = "North wall";
    context.decimal_separator = ',';
    context.locale = DottedLocale();
  }

  // With a single reading, mean, maximum and minimum are the same, which is why the expected lines
  // repeat each value three times.
  static LogAccumulators One(float temp, float humi) {
    LogAccumulators acc;
    acc.Add(temp, humi);
    return acc;
  }

  TempDir dir;
  MeasurementLogContext context;
};

TEST_F(MeasurementLogTest, CreatesAppendsAndStartsANewFileEachMonth) {
  const std::string march = dir / "2013-03_Tavrel_12-345.txt";
  const std::string april = dir / "2013-04_Tavrel_12-345.txt";

  MeasurementLogResult first = WriteMeasurementLog(One(22.41f, 45.1f), context, {2013, 3, 14, 10, 15, 1, 0});
  EXPECT_TRUE(first.written);
  EXPECT_EQ(first.path, march);
  EXPECT_FALSE(first.error);

  // The means are 67.23 / 3 = 22.41 and 135.30 / 3 = 45.10, and the readings are out of order so
  // that the extremes are neither all first nor all last.
  LogAccumulators three;
  three.Add(22.2f, 45.9f);
  three.Add(22.63f, 44.35f);
  three.Add(22.4f, 45.05f);
  // At exactly midnight the time is left out of the line, so the record starts with the date
  // alone.
  EXPECT_TRUE(WriteMeasurementLog(three, context, {2013, 3, 15, 0, 0, 0, 0}).written);
  const std::string march_bytes = std::string(kHeader) +
                                  "14.3.2013 10:15:01\t22,41\t45,10\t22,41\t22,41\t45,10\t45,10\r\n"
                                  "15.3.2013\t22,41\t45,10\t22,63\t22,20\t45,90\t44,35\r\n";
  EXPECT_EQ(ReadWholeFile(march), march_bytes);

  // One second past midnight the time is printed again. The values also show the rounding to two
  // decimals: -3.456 becomes -3,46 and 99.994 becomes 99,99.
  EXPECT_TRUE(WriteMeasurementLog(One(-3.456f, 99.994f), context, {2013, 4, 1, 0, 0, 1, 0}).written);
  EXPECT_EQ(ReadWholeFile(april),
            std::string(kHeader) + "1.4.2013 0:00:01\t-3,46\t99,99\t-3,46\t-3,46\t99,99\t99,99\r\n");
  EXPECT_EQ(ReadWholeFile(march), march_bytes);
}

TEST_F(MeasurementLogTest, FileDeletedDuringTheMonthGetsItsHeaderAgain) {
  const LocalDateTime now{2013, 3, 14, 10, 15, 1, 0};
  WriteMeasurementLog(One(1, 2), context, now);
  std::remove((dir / "2013-03_Tavrel_12-345.txt").c_str());
  // The header must depend on whether the file is there now, not on a memory of having written it
  // this month.
  WriteMeasurementLog(One(1, 2), context, now);
  EXPECT_EQ(ReadWholeFile(dir / "2013-03_Tavrel_12-345.txt"),
            std::string(kHeader) + "14.3.2013 10:15:01\t1,00\t2,00\t1,00\t1,00\t2,00\t2,00\r\n");
}

TEST_F(MeasurementLogTest, NothingDueWritesNothing) {
  // Accumulators without a reading are no error: the result has neither the flag nor a text, and
  // not even a file with a bare header is made.
  MeasurementLogResult r = WriteMeasurementLog(LogAccumulators{}, context, {2013, 3, 14, 10, 15, 1, 0});
  EXPECT_FALSE(r.written);
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(platform::FileExists(dir / "2013-03_Tavrel_12-345.txt"));
}

TEST(MeasurementLogFormat, FileNames) {
  MeasurementLogContext c;
  c.ProbeFileSerial = "12-345";
  const LocalDateTime now{2013, 3, 14, 10, 15, 1, 0};
  const struct {
    std::string data_path;
    char delimiter;
    std::string expected;
  } cases[] = {
      {"/logs", '/', "/logs/2013-03_Tavrel_12-345.txt"},
      {"/logs/", '/', "/logs/2013-03_Tavrel_12-345.txt"},
      {"D:\\Logs", '\\', "D:\\Logs\\2013-03_Tavrel_12-345.txt"},
      {"D:\\Logs\\", '\\', "D:\\Logs\\2013-03_Tavrel_12-345.txt"},
  };
  // The delimiter comes from the context and not from the system, so both path styles are checked
  // wherever the tests run. One is added where the folder does not end in it.
  for (const auto& k : cases) {
    c.DataPath = k.data_path;
    c.path_delimiter = k.delimiter;
    EXPECT_EQ(MeasurementLogFileName(c, now), k.expected);
  }
}

TEST(MeasurementLogFormat, RecordLines) {
  LocaleFacts us;
  us.short_date_pattern = "M/d/yy";
  us.long_time_pattern = "h:mm:ss AP";
  // The separator is passed apart from the locale and wins over it: the first case has a point
  // although its locale has a comma. The second shows that a small negative value keeps its sign
  // as -0,00 and that thousands are not grouped.
  const struct {
    LocalDateTime when;
    double values[6];
    char sep;
    LocaleFacts locale;
    std::string expected;
  } cases[] = {
      {{2013, 3, 14, 10, 15, 1, 0},
       {22.405, 45.1, 22.63, 22.2, 45.9, 44.35},
       '.',
       DottedLocale(),
       "14.3.2013 10:15:01\t22.41\t45.10\t22.63\t22.20\t45.90\t44.35\r\n"},
      {{2013, 3, 14, 23, 5, 9, 0},
       {-0.001, -12.5, 0, 1000, -1000, 5},
       ',',
       us,
       "3/14/13 11:05:09 PM\t-0,00\t-12,50\t0,00\t1000,00\t-1000,00\t5,00\r\n"},
      {{2013, 12, 31, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, '.', us, "12/31/13\t1.00\t2.00\t3.00\t4.00\t5.00\t6.00\r\n"},
  };
  for (const auto& k : cases) {
    // The six values go in the order of the header's columns: both means, then maximum and minimum
    // of temperature, then of humidity.
    const double* v = k.values;
    EXPECT_EQ(MeasurementLogRecord(k.when, v[0], v[1], v[2], v[3], v[4], v[5], k.sep, k.locale), k.expected);
  }
}

// Tests run as root, so an unwritable folder is made with a regular file where a folder should be.
TEST_F(MeasurementLogTest, MissingFolderReportsAndTheNextWriteTriesAgain) {
  WriteWholeFile(dir / "plain", "x");
  context.DataPath = dir / "plain/logs";
  const LocalDateTime now{2013, 3, 14, 10, 15, 1, 0};
  MeasurementLogResult r = WriteMeasurementLog(One(1, 2), context, now);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.error, "Error in file operation REWRITE: " + platform::SystemErrorText(kErrorFileAsFolder) + "\n" +
                         dir.path() + "/plain/logs/2013-03_Tavrel_12-345.txt");

  // The folder is not created by the write; the error differs from the one above because here
  // nothing exists under that name.
  context.DataPath = dir / "logs";
  r = WriteMeasurementLog(One(1, 2), context, now);
  EXPECT_EQ(r.error, "Error in file operation REWRITE: " + platform::SystemErrorText(kErrorMissingFolder) + "\n" +
                         dir.path() + "/logs/2013-03_Tavrel_12-345.txt");
  ASSERT_TRUE(platform::CreateFolders(dir / "logs"));
  // The same call now succeeds, and the header check shows that the failed attempts did not count
  // as having started the file.
  r = WriteMeasurementLog(One(1, 2), context, now);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(ReadWholeFile(r.path).substr(0, sizeof kHeader - 1), kHeader);
}

TEST_F(MeasurementLogTest, FolderWithTheFileNameIsNotAFile) {
  ASSERT_TRUE(platform::CreateFolders(dir / "2013-03_Tavrel_12-345.txt"));
  MeasurementLogResult r = WriteMeasurementLog(One(1, 2), context, {2013, 3, 14, 10, 15, 1, 0});
  EXPECT_FALSE(r.written);
  // A folder is reported under REWRITE, as if no log existed yet, whereas the sockets, FIFOs and
  // devices below are reported under APPEND.
  EXPECT_EQ(r.error, "Error in file operation REWRITE: is a folder, not a regular file\n" + dir.path() +
                         "/2013-03_Tavrel_12-345.txt");
}

#ifndef _WIN32
// Something that exists under the log's name but is no file is refused at once: a FIFO would
// otherwise hold the measuring until someone reads it, a device would take the lines. (A full
// disk is met on a real small file system in the fault tests.)
TEST_F(MeasurementLogTest, ExistingThingThatIsNoFileReportsAppend) {
  const std::string path = dir / "2013-03_Tavrel_12-345.txt";
  struct Case {
    const char* what;
    // Making each thing is a function returning void, as the ASSERT macros need; a failure there
    // leaves the function but not the loop that called it.
    std::function<void()> make;
  };
  const Case cases[] = {
      {"socket",
       [&] {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // The address holds the path in a small fixed array, so a long temporary folder must fail
         // here before the copy, which includes the closing zero.
         ASSERT_LT(path.size(), sizeof addr.sun_path);
         std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         // The name made by bind stays in the folder after the socket is closed, and that leftover
         // is what the log meets.
         close(fd);
       }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"device", [&] { ASSERT_EQ(symlink("/dev/full", path.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case made; on the first round there is nothing to remove, which is
    // no error. For a symbolic link the link goes, not its target.
    std::filesystem::remove(path);
    c.make();
    MeasurementLogResult r = WriteMeasurementLog(One(1, 2), context, {2013, 3, 14, 10, 15, 1, 0});
    EXPECT_FALSE(r.written);
    // The device case is a link to /dev/full, so the kind named is that of the link's target.
    EXPECT_EQ(r.error, std::string("Error in file operation APPEND: is a ") + c.what + ", not a regular file\n" + path);
  }
}
#endif

}  // namespace
