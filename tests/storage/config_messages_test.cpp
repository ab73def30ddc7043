// What the settings read cannot take as written is said, naming the file, the reason and, for a
// value, the key and the default taken; saves that must not rewrite a file say why in words.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "storage/config_file.h"
#include "storage/config_ini.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The text as UTF-16, little-endian with its signature or big-endian without: ASCII only.
std::string Utf16(const std::string& ascii, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "";
  for (char c : ascii) {
    // The braces build a two-character string; with parentheses the first character would be taken
    // as a repeat count. 'A' becomes 41 00 in little-endian order and 00 41 in big-endian order.
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

struct ProblemCase {
  const char* name;
  std::string text;
  std::vector<ConfigProblem> problems;  // with FILE for the path, which the test fills in
  // Shows how far the read got: -100 is the default, so another value means that the AlarmTempHigh
  // line was reached and accepted.
  float alarm_temp_high;
};

// The folder is created anew for each case, so the table cannot spell the path. Only the long text
// carries it; the brief one names the file alone.
std::string Filled(std::string text, const std::string& file) {
  const std::string mark = "FILE";
  for (size_t at; (at = text.find(mark)) != std::string::npos;)
    text.replace(at, mark.size(), file);
  return text;
}

TEST(ReadConfigFile, SaysWhatItCannotRead) {
  const std::string nul("\0", 1);
  // The alarm value stands ahead of the filler and must survive the cut. Using the current size in
  // each note's name keeps the keys distinct, and the loop ends with the text just over the limit,
  // so what the last case appends lies beyond it.
  std::string huge = "[Configuration]\nAlarmTempHigh=20\n[Notes]\n";
  while (huge.size() <= kConfigFileMaxBytes)
    huge += "note" + std::to_string(huge.size()) + "=some text\n";
  // A value is taken whole or not at all: "30.5 ; summer limit" is not cut at the semicolon but
  // gives way to the default. A decimal comma is accepted although '.' is passed as the mark, and
  // an empty or blank value is no problem. When the read stops early, at a NUL byte or at the size
  // limit, the values before that point stay, which is why those cases expect 25 and 20 and not
  // -100.
  const ProblemCase cases[] = {
      {"a clean file", "[Configuration]\nAlarmTempHigh=30,5\nStoreMinute=\nHttpPort= \n", {}, 30.5f},
      {"an inline comment",
       "[Configuration]\nAlarmTempHigh=30.5 ; summer limit\nAlarmTempEnabled=1\n",
       {{"FILE: [Configuration] AlarmTempHigh \"30.5 ; summer limit\" is not a number; the default -100 is taken",
         "Tavrel.ini: AlarmTempHigh is not a number: -100 taken"}},
       -100},
      {"a bad whole number and a bad calibration",
       "[Configuration]\nStoreMinute=12abc\n[Probes]\nS1/2TempMul=1,5x\n",
       {{"FILE: [Configuration] StoreMinute \"12abc\" is not a whole number; the default 5 is taken",
         "Tavrel.ini: StoreMinute is not a whole number: 5 taken"},
        {"FILE: [Probes] S1/2TempMul \"1,5x\" is not a number; the default 1 is taken",
         "Tavrel.ini: S1/2TempMul is not a number: 1 taken"}},
       -100},
      {"StoreMinute out of range",
       "[Configuration]\nStoreMinute=60\n",
       {{"FILE: [Configuration] StoreMinute 60 is outside 1 to 59; 5 is taken",
         "Tavrel.ini: [Configuration] StoreMinute 60 is outside 1 to 59: 5 taken"}},
       -100},
      {"UTF-16 with its signature",
       Utf16("[Configuration]\r\nAlarmTempHigh=30\r\n", true),
       {{"FILE is UTF-16; all settings take their defaults", "Tavrel.ini is UTF-16: defaults taken"}},
       -100},
      {"UTF-16 without a signature",
       Utf16("[Configuration]\r\nAlarmTempHigh=30\r\n", false),
       {{"FILE is UTF-16; all settings take their defaults", "Tavrel.ini is UTF-16: defaults taken"}},
       -100},
      {"a NUL byte",
       "[Configuration]\nAlarmTempHigh=25\nStoreMinute=7" + nul + "\nAlarmTempLow=3\n",
       {{"FILE contains a NUL byte in line 3; the lines from there on are not read",
         "Tavrel.ini contains a NUL byte in line 3: the rest is not read"}},
       25},
      {"larger than 4 MiB",
       huge + "[Configuration]\nAlarmTempLow=3\n",
       {{"FILE is larger than 4 MiB; the lines after that are not read",
         "Tavrel.ini is larger than 4 MiB: the rest is not read"}},
       20},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    WriteWholeFile(file, c.text);
    // The serial contains a slash because one case has the key S1/2TempMul: the serial is matched
    // as it stands, as the front part of the key.
    const ConfigFileValues v = ReadConfigFile(file, "S1/2", '.', 8080);
    EXPECT_EQ(v.settings.AlarmTempHigh, c.alarm_temp_high);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // count. The order counts too: the StoreMinute problem is expected before the one from
    // [Probes].
    ASSERT_EQ(v.problems.size(), c.problems.size());
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(v.problems[i].text, Filled(c.problems[i].text, file));
      EXPECT_EQ(v.problems[i].brief, c.problems[i].brief);
    }
  }
}

TEST(ReadConfigFile, AMissingFileIsNoProblemAFolderIs) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  EXPECT_TRUE(ReadConfigFile(file, "S1", '.', 8080).problems.empty());
  std::filesystem::create_directory(file);
  const ConfigFileValues v = ReadConfigFile(file, "S1", '.', 8080);
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_EQ(v.problems[0].text, file + " is a folder, not a regular file; all settings take their defaults");
  EXPECT_EQ(v.settings.StoreMinute, 5);
}

// Two copies of the program, for two probes, save the one shared file at the same time: each save
// reads the file, sets its keys and replaces it, and none may drop the other's keys.
TEST(SaveProbeInfoFile, CopiesForTwoProbesNeverLoseEachOthersKeys) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  constexpr int kSaves = 60;
  // Each thread appends only to its own list and the lists are read after both joins, so they need
  // no lock.
  std::vector<std::string> failures[2];
  auto saver = [&](int copy) {
    Settings s;
    for (int i = 1; i <= kSaves; ++i) {
      // A new name for each save makes the file differ each time, so a stale copy written back can
      // be told from the current one.
      s.ProbeName = "save " + std::to_string(i);
      platform::FileResult r = SaveProbeInfoFile(file, s, "P" + std::to_string(copy), '.');
      if (!r.ok) failures[copy].push_back(platform::FileErrorText(r));
    }
  };
  std::thread a(saver, 0), b(saver, 1);
  a.join();
  b.join();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(failures[0].empty()) << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << failures[1].front();
  // Both last names must be there. A save working from an old read could put back the other
  // probe's earlier name, for instance "save 59" after that probe had already written "save 60".
  EXPECT_EQ(ReadConfigFile(file, "P0", '.', 8080).settings.ProbeName, "save 60");
  EXPECT_EQ(ReadConfigFile(file, "P1", '.', 8080).settings.ProbeName, "save 60");
}

}  // namespace

#ifndef _WIN32
namespace {

// A FIFO in the file's place is neither waited on nor replaced.
TEST(ConfigFile, AFifoIsNeitherReadNorReplaced) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // a read that did not look at the file type first would hang the test.
  const ConfigFileValues v = ReadConfigFile(file, "S1", '.', 8080);
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_EQ(v.problems[0].text, file + " is a FIFO, not a regular file; all settings take their defaults");
  EXPECT_EQ(v.problems[0].brief, "Tavrel.ini is a FIFO, not a regular file: defaults taken");
  // The text for a failed save leaves out the path, unlike the problem text of a read, which
  // starts with it.
  const platform::FileResult r = SaveConfigFile(file, Settings{}, true, true, "S1", '.');
  EXPECT_EQ(platform::FileErrorText(r), "is a FIFO, not a regular file");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Replacing the path with a new file would leave a regular file here, even if the save had
  // reported an error.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
#endif
