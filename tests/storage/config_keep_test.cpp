// A save changes only the lines of the keys it writes: everything else in the file keeps its
// bytes and its place, and a file that cannot be read faithfully is not rewritten at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/config_file.h"
#include "support/test_support.h"

namespace {

// AddedProbeKeys spells these values out as literals (1.5, 1, 8123), and the fields left unset
// here show up there as 0 or as an empty value. Change the two together.
Settings ProbeSettings() {
  Settings s;
  s.ProbeName = "Lab";
  s.TempMul = 1.5f;
  s.HumiMul = 1;
  s.HttpPort = 8123;
  return s;
}

// The keys "Save probe info" adds for serial S1, after `after` (the line they follow).
std::string AddedProbeKeys(const std::string& end) {
  // The order is part of the expectation, since whole files are compared. The S1name line is
  // absent because the cases already contain one, which the save changes in place.
  return "S1desrc=" + end + "S1TempMul=1.5" + end + "S1TempAdd=0" + end + "S1HumiMul=1" + end + "S1HumiAdd=0" + end +
         "S1CalInfo=" + end + "S1HttpPort=8123" + end;
}

struct KeepCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST(SaveProbeInfoFile, KeepsEveryLineItDoesNotWriteByteForByte) {
  const std::string n = "\n";
  // Added keys land after the last key line of the last [Probes] section, ahead of any blank line,
  // comment or line without an equals sign that trails it. With [Probes] given twice, S1name
  // therefore changes in the first section while the new keys follow S2name in the second. A
  // changed line keeps its indent and the blanks around the equals sign but loses those after the
  // value.
  const KeepCase cases[] = {
      {"lines without an equals sign and a comment at the end",
       "[Probes]\nS1name=Old\nremember to calibrate in May\n; last words\n",
       "[Probes]\nS1name=Lab\n" + AddedProbeKeys(n) + "remember to calibrate in May\n; last words\n"},
      {"duplicate keys: the last one counts and changes, the others stay",
       "[Configuration]\nDataPath=/a\nDataPath=/b\n[Probes]\nS1name=first\nS1name=second\n",
       "[Configuration]\nDataPath=/a\nDataPath=/b\n[Probes]\nS1name=first\nS1name=Lab\n" + AddedProbeKeys(n)},
      {"CR LF lines, blanks around the equals sign", "[Probes]\r\n  S1name = Old  \r\n; note\r\n",
       "[Probes]\r\n  S1name = Lab\r\n" + AddedProbeKeys("\r\n") + "; note\r\n"},
      {"last line without a line end", "[Probes]\nS1name=Old", "[Probes]\nS1name=Lab\n" + AddedProbeKeys(n)},
      {"keys before the first section and other sections after",
       "orphan=1\n[Probes]\nS1name=Old\n\n[Extra]\nfoo=bar\n# end\n",
       "orphan=1\n[Probes]\nS1name=Lab\n" + AddedProbeKeys(n) + "\n[Extra]\nfoo=bar\n# end\n"},
      {"UTF-8 signature and bytes that are no text", "\xEF\xBB\xBF[Probes]\nS2name=K\xFC\x01\nS1name=Old\n",
       "\xEF\xBB\xBF[Probes]\nS2name=K\xFC\x01\nS1name=Lab\n" + AddedProbeKeys(n)},
      {"a section given twice: the key goes where it was read",
       "[Probes]\nS1name=Old\n[Configuration]\nStoreMinute=7\n[Probes]\nS2name=Cellar\n",
       "[Probes]\nS1name=Lab\n[Configuration]\nStoreMinute=7\n[Probes]\nS2name=Cellar\n" + AddedProbeKeys(n)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    WriteWholeFile(file, c.before);
    ASSERT_TRUE(SaveProbeInfoFile(file, ProbeSettings(), "S1", '.').ok);
    EXPECT_EQ(ReadWholeFile(file), c.after);
    // A second save changes nothing more.
    ASSERT_TRUE(SaveProbeInfoFile(file, ProbeSettings(), "S1", '.').ok);
    // The S1 keys exist by now, so they must be found and set in place; appending them again would
    // show up as a longer file.
    EXPECT_EQ(ReadWholeFile(file), c.after);
    // Proves that the changed line is the one the reader takes: in the duplicate key case,
    // changing the first S1name instead would read back as "second".
    EXPECT_EQ(ReadConfigFile(file, "S1", '.', 80).settings.ProbeName, "Lab");
  }
}

TEST(SaveConfigFile, RefusesAFileItCannotReadFaithfully) {
  const std::string nul("\0", 1);
  std::string utf16 = "\xFF\xFE";
  for (char ch : std::string("[Configuration]\r\nStoreMinute=7\r\n"))
    utf16 += std::string(1, ch) + nul;
  // `after` holds the reason the save gives in words.
  const KeepCase cases[] = {
      {"NUL byte in the middle", "[Configuration]\nStoreMinute=7\n" + nul + "\n[Probes]\nS1name=Lab\n",
       "contains a NUL byte in line 3"},
      {"UTF-16 with its signature", utf16, "is UTF-16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    WriteWholeFile(file, c.before);
    platform::FileResult r = SaveConfigFile(file, ProbeSettings(), true, true, "S1", '.');
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kErrorNotText);
    // r is reused, so the wording checked below is that of the probe save; for the full save only
    // the error code is checked.
    r = SaveProbeInfoFile(file, ProbeSettings(), "S1", '.');
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kErrorNotText);
    EXPECT_EQ(platform::FileErrorText(r), c.after);
    EXPECT_TRUE(ReadWholeFile(file) == c.before);
    EXPECT_EQ(FilesBesideLocks(dir.path()), std::vector<std::string>{"Tavrel.ini"}) << "no temporary file left";
  }
}

}  // namespace
