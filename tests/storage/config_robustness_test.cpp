/*
 * Puts the settings read and the two saves through files and folders that make them fail or strain
 * the parser. A save that fails must return an error and leave the old bytes and no extra file
 * behind; one that succeeds must read back as saved and give the same bytes when repeated. Reads
 * of damaged, cut or random text must end in usable values, with defaults where nothing valid was
 * found. SomeSettings supplies the values to save and EntriesIn counts what a folder holds
 * afterwards. Each test works in a temporary folder of its own, so the tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "ini_line_ends.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/config_ini.h"
#include "support/test_support.h"

namespace {

// StoreMinute and ChartUpdateTime differ from the defaults 5 and 3 that a read falls back to, so
// reading them back shows that they came from the file.
Settings SomeSettings() {
  Settings s;
  s.ChartUpdateTime = 2;
  s.AlarmHumiLow = 40.5f;
  s.AlarmHumiHigh = 60;
  s.AlarmTempLow = -3.25f;
  s.AlarmTempHigh = 28.1f;
  s.StoreMinute = 10;
  // Two ports, two places: this one is written as HttpPort in [Configuration], while HttpPort
  // below is the probe's own and goes under the serial's key. Distinct numbers expose a mix-up.
  s.DefaultHttpPort = 8080;
  s.ReadSaveChart = true;
  s.AlarmHumiEnabled = true;
  s.WindowX = 40;
  s.WindowY = 50;
  s.ProbeName = "Lab";
  s.TempMul = 1.5f;
  s.HttpPort = 8123;
  return s;
}

// Folders count as well as files. A temporary file left by a failed save raises the number by one.
size_t EntriesIn(const std::string& folder) {
  return FilesBesideLocks(folder).size();
}

TEST(SaveConfigFile, FailureReturnsTheErrorAndWritesNothing) {
  TempDir dir;
  WriteWholeFile(dir / "plain", "not a folder");
  struct Case {
    const char* name;
    std::string file;
    int error;
  };
  const Case cases[] = {
      {"folder missing", dir / "missing/Tavrel.ini", kErrorMissingFolder},
      {"parent is a regular file", dir / "plain/Tavrel.ini", kErrorFileAsFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileResult r = SaveConfigFile(c.file, SomeSettings(), true, true, "S1", '.');
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    r = SaveProbeInfoFile(c.file, SomeSettings(), "S1", '.');
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(ReadWholeFile(dir / "plain"), "not a folder");
  // Only "plain" may be there: a failed save must not create the missing folder either.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(SaveConfigFile, FileThatCannotBeReadInFullIsLeftAlone) {
  TempDir dir;
  // A folder where the file should be: unreadable as text.
  std::filesystem::create_directory(dir / "Tavrel.ini");
  platform::FileResult r = SaveConfigFile(dir / "Tavrel.ini", SomeSettings(), true, true, "S1", '.');
  EXPECT_FALSE(r.ok);
  // Only the presence of an error is checked, not which one.
  EXPECT_NE(r.error, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Tavrel.ini"));

  // Rewriting only the first 4 MiB would drop the rest.
  const std::string file = dir / "big.ini";
  std::string big = "[Configuration]\nStoreMinute=7\n[Notes]\n";
  // Stops with the first line that passes the limit, so the file is too large by less than one
  // line.
  while (big.size() <= kConfigFileMaxBytes)
    big += "note" + std::to_string(big.size()) + "=some text the user keeps\n";
  WriteWholeFile(file, big);
  r = SaveConfigFile(file, SomeSettings(), true, true, "S1", '.');
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kErrorFileTooLarge);
  EXPECT_EQ(platform::FileErrorText(r), "is larger than 4 MiB");
  r = SaveProbeInfoFile(file, SomeSettings(), "S1", '.');
  EXPECT_FALSE(r.ok);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of over 4 MiB, as
  // EXPECT_EQ would try to do.
  EXPECT_TRUE(ReadWholeFile(file) == big);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

#ifndef _WIN32
// Root ignores permissions, so the write itself is made to fail through the file size limit.
TEST(SaveConfigFile, FailedWriteKeepsTheOldFileByteIdentical) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  const std::string old = "[Configuration]\nStoreMinute=7\n";
  WriteWholeFile(file, old);

  // Declared outside the lambda so that the result outlives it.
  platform::FileResult r;
  // The old file has 30 bytes and fits within the 64, but the text with all the settings does not,
  // so it is the writing of the new content that fails.
  WithFileSizeLimit(64, [&] { r = SaveConfigFile(file, SomeSettings(), true, true, "S1", '.'); });

  EXPECT_FALSE(r.ok);
  // EFBIG is what POSIX reports for a write past the file size limit, so this confirms that the
  // save failed for the intended reason and passed the cause on.
  EXPECT_EQ(r.error, EFBIG);
  EXPECT_EQ(ReadWholeFile(file), old);
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file left behind";
}
#endif

TEST(SaveConfigFile, RepeatedSavesGiveTheSameBytes) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  WriteWholeFile(file,
                 "; written by hand\n"
                 "\n"
                 "[Configuration]\n"
                 "DataPath = /srv/data\n"
                 "# port for the page\n"
                 "HttpPort=81\n");
  ASSERT_TRUE(SaveConfigFile(file, SomeSettings(), true, true, "S1", '.').ok);
  ASSERT_TRUE(SaveProbeInfoFile(file, SomeSettings(), "S1", '.').ok);
  const std::string first = ReadWholeFile(file);
  // Lines keep their own line ends, the changed one too.
  EXPECT_EQ(first.rfind("; written by hand\n", 0), 0u);
  // The port must change on its own line, 81 to 8080, still right below its comment. A second
  // HttpPort line added elsewhere would leave the 81 here.
  EXPECT_NE(first.find("\n# port for the page\nHttpPort=8080\n"), std::string::npos);
  EXPECT_NE(first.find("DataPath = /srv/data\n"), std::string::npos);
  // The same two saves in the same order now find their keys present, so nothing may be appended
  // or moved.
  ASSERT_TRUE(SaveConfigFile(file, SomeSettings(), true, true, "S1", '.').ok);
  ASSERT_TRUE(SaveProbeInfoFile(file, SomeSettings(), "S1", '.').ok);
  EXPECT_EQ(ReadWholeFile(file), first);
}

struct OddFileCase {
  const char* name;
  std::string text;
  int32_t store_minute;
  std::string probe_name;
};

TEST(ReadConfigFile, OddFiles) {
  const std::string nul("\0", 1);
  // "[Configuration" without its bracket opens no section, so the StoreMinute=4 below it is not
  // taken and the default 5 stands. The same default results from "StoreMinute" with no equals
  // sign and from "=4" with no key. After the NUL byte S1name is not reached, which leaves the
  // name empty. The huge value is 1 MiB, well within the 4 MiB limit, and must arrive uncut.
  const OddFileCase cases[] = {
      {"CR LF line ends", "[Configuration]\r\nStoreMinute=7\r\n[Probes]\r\nS1name=Lab\r\n", 7, "Lab"},
      {"UTF-8 signature", "\xEF\xBB\xBF[Configuration]\nStoreMinute=7\n[Probes]\nS1name=K\u00fcche\n", 7, "K\u00fcche"},
      // Of a key given twice the last one counts.
      {"duplicate keys", "[Configuration]\nStoreMinute=7\nStoreMinute=9\n[Probes]\nS1name=a\nS1name=b\n", 9, "b"},
      {"duplicate sections merge", "[Probes]\nS1name=Lab\n[Configuration]\nStoreMinute=8\n[Probes]\nX=1\n", 8, "Lab"},
      {"names without regard to case", "[configuration]\nstoreminute=12\n[PROBES]\ns1NAME=Lab\n", 12, "Lab"},
      {"blanks around the equals sign", "[Configuration]\n  StoreMinute = 11  \n[Probes]\nS1name =  Lab 2 \n", 11,
       "Lab 2"},
      {"binary bytes in a value", "[Configuration]\nStoreMinute=3\n[Probes]\nS1name=\x01\x7F\xFF\xFE\n", 3,
       "\x01\x7F\xFF\xFE"},
      // A NUL byte ends the text, as a zero-filled tail left by a crash should.
      {"NUL byte", "[Configuration]\nStoreMinute=4\n" + nul + "\n[Probes]\nS1name=Lab\n", 4, ""},
      {"section never closed", "[Configuration\nStoreMinute=4\n[Probes]\nS1name=Lab\n", 5, "Lab"},
      {"lines without equals sign", "[Configuration]\nStoreMinute\n=4\n[Probes]\nS1name=Lab\n", 5, "Lab"},
      {"huge value", "[Probes]\nS1name=" + std::string(1 << 20, 'x') + "\n", 5, std::string(1 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    WriteWholeFile(file, c.text);
    ConfigFileValues v = ReadConfigFile(file, "S1", '.', 8080);
    EXPECT_EQ(v.settings.StoreMinute, c.store_minute);
    // A file that is no UTF-8 is read in the system's code page (UTF-8 here) and held as UTF-8.
    EXPECT_TRUE(v.settings.ProbeName == platform::FromSystemCodePage(c.probe_name));
  }
}

TEST(SaveProbeInfoFile, KeepsTheUtf8SignatureAndLineBytes) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  WriteWholeFile(file, "\xEF\xBB\xBF[Probes]\r\nS2name=K\u00fcche\r\n");
  ASSERT_TRUE(SaveProbeInfoFile(file, SomeSettings(), "S1", '.').ok);
  const std::string text = ReadWholeFile(file);
  // rfind from position 0 tests only the start of the text, so the other S1 keys may follow
  // freely. The new line takes CR LF like the lines already there.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF[Probes]\r\nS2name=K\u00fcche\r\nS1name=Lab\r\n", 0), 0u) << text;
}

TEST(ReadConfigFile, HugeFileIsReadOnlyUpToTheLimit) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  // With the filler and its line end the text is 9 bytes short of the limit. The next line thus
  // gets "S1name=" and two more letters inside it, and a reader that took the cut line would
  // report the name "cu".
  std::string text = "[Configuration]\nStoreMinute=7\n[Probes]\nfiller=";
  // Leave the limit in the middle of the S1name line: half a value must not be taken.
  text += std::string(kConfigFileMaxBytes - text.size() - 10, 'x') + "\n";
  text += "S1name=cut in the middle\n[Configuration]\nChartUpdateTime=6\n";
  WriteWholeFile(file, text);
  ConfigFileValues v = ReadConfigFile(file, "S1", '.', 8080);
  EXPECT_EQ(v.settings.StoreMinute, 7);
  EXPECT_EQ(v.settings.ProbeName, "");
  // The 6 lies beyond the limit, so the default 3 remains.
  EXPECT_EQ(v.settings.ChartUpdateTime, 3);
}

TEST(ReadConfigFile, RandomBytesNeverCrash) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  // The fixed seed makes the files the same on each run with the same standard library, so the
  // round number printed by a failed check is enough to find the input again.
  std::mt19937 rng(20240314);
  // Mostly INI punctuation and our own key names, so the parser sees structure, not just noise;
  // the random bytes include NUL.
  const char* const pieces[] = {"[",
                                "]",
                                "=",
                                "\n",
                                "\r",
                                ";",
                                "#",
                                " ",
                                "\t",
                                "\xEF\xBB\xBF",
                                "Configuration",
                                "Probes",
                                "StoreMinute",
                                "HttpPort",
                                "S1name",
                                "TempMul",
                                "1",
                                "-",
                                ",",
                                ".",
                                "e",
                                "99999999999",
                                "<<<",
                                "\""};
  // The upper bound is included and is one past the last index on purpose: of the values 0 to 24,
  // the 24 pieces use 0 to 23, and 24 stands for a random byte.
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(pieces)));
  std::uniform_int_distribution<int> byte(0, 255);
  // A length of 0 is possible, so empty files are covered too.
  std::uniform_int_distribution<int> length(0, 80);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int i = length(rng); i > 0; --i) {
      int p = piece(rng);
      // Building the string from a count and a character keeps a zero byte, which a C string would
      // lose.
      text += p < static_cast<int>(std::size(pieces)) ? pieces[p] : std::string(1, static_cast<char>(byte(rng)));
    }
    WriteWholeFile(file, text);
    ConfigFileValues v = ReadConfigFile(file, "S1", round % 2 ? ',' : '.', 8080);
    // Holds for inputs such as 99999999999 or -1 as well: a StoreMinute that is no number or out
    // of range is replaced by the default, never passed on.
    ASSERT_GE(v.settings.StoreMinute, 1) << round;
    ASSERT_LE(v.settings.StoreMinute, 59) << round;

    // Whatever the file held, a save makes its own keys read back as saved.
    if (round % 40 == 0) {
      // Reached in ten of the 400 rounds, 0 to 360. These are even, so the read above used '.',
      // the same mark as the saves and the read back.
      const Settings s = SomeSettings();
      if (text.find('\0') != std::string::npos) {
        // What follows a NUL byte is not read, so the file is not rewritten either.
        ASSERT_EQ(SaveConfigFile(file, s, false, true, "S1", '.').error, kErrorNotText) << round;
        ASSERT_EQ(ReadWholeFile(file), text) << round;
        continue;
      }
      ASSERT_TRUE(SaveConfigFile(file, s, false, true, "S1", '.').ok);
      ASSERT_TRUE(SaveProbeInfoFile(file, s, "S1", '.').ok);
      // The fallback port is 1 here, so finding 8123 below proves that the port was read from the
      // file.
      ConfigFileValues back = ReadConfigFile(file, "S1", '.', 1);
      ASSERT_EQ(back.settings.StoreMinute, s.StoreMinute) << round;
      // Exact comparison of floats works because -3.25 and 1.5 have exact binary forms.
      ASSERT_EQ(back.settings.AlarmTempLow, s.AlarmTempLow) << round;
      ASSERT_EQ(back.settings.TempMul, s.TempMul) << round;
      ASSERT_EQ(back.settings.ProbeName, s.ProbeName) << round;
      ASSERT_EQ(back.settings.HttpPort, s.HttpPort) << round;
      ASSERT_EQ(back.settings.WindowY, s.WindowY) << round;
      ASSERT_FALSE(back.chart_visible) << round;
    }
  }
}

}  // namespace
