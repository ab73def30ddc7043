// What the two save commands write reads back unchanged at the next start, whatever the locale's
// decimal separator and the configured one.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "core/fakes.h"
#include "core/probe_info_form.h"

namespace {

struct SeparatorCase {
  char locale;
  const char* configured;  // the DecimalSeparator line's value; nullptr: no such line
};

// GoogleTest finds this by its name and uses it to describe a failing case. The null check
// matters, as a null `configured` must not be streamed.
void PrintTo(const SeparatorCase& c, std::ostream* os) {
  *os << "locale '" << c.locale << "', DecimalSeparator " << (c.configured ? c.configured : "missing");
}

class ConfigRoundTrip : public testing::TestWithParam<SeparatorCase> {};

// Sets the system's separator and the one in use before Start, because reading the INI there
// already depends on them.
void StartWithLocale(ReaderFixture& f, char sep) {
  f.state.locale.decimal_separator = sep;
  f.state.decimal_separator = sep;
  f.Start();
}

TEST_P(ConfigRoundTrip, SavedValuesComeBackAtTheNextStart) {
  const SeparatorCase c = GetParam();
  ReaderFixture first;
  std::filesystem::create_directories(first.ConfigDir());
  // Without a configured value no INI is written at all, so the first start also covers the
  // missing file.
  if (c.configured)
    WriteWholeFile(first.ConfigDir() + NativePath("/Tavrel.ini"),
                   std::string("[Configuration]\nDecimalSeparator=") + c.configured + "\n");
  StartWithLocale(first, c.locale);
  Settings& s = first.state.settings;
  // Values such as 35.1, 0.1 and 1.02 have no exact binary form. They are compared for equality
  // below, so the file must hold enough digits to give back the very same float.
  s.AlarmTempHigh = 35.1f;
  s.AlarmTempLow = -12.75f;
  s.AlarmHumiHigh = 80.5f;
  s.AlarmHumiLow = 0.1f;
  s.AlarmTempEnabled = true;
  s.AlarmHumiEnabled = true;
  s.TempMul = 1.02f;
  s.TempAdd = -0.5f;
  s.HumiMul = 0.975f;
  s.HumiAdd = 2.25f;
  // A copy taken before either save, so the comparison does not depend on what saving does to the
  // live settings.
  const Settings saved = s;
  first.reader.SaveConfiguration(10, 20);
  ASSERT_TRUE(first.view.infos.empty()) << first.view.infos.front();
  // Goes into the same settings file after the first save, with the separator the reader settled
  // on at its start. What is compared later has therefore been through both writes.
  ASSERT_FALSE(SaveProbeInfo("Lab", "north wall", first.state.probe, s, first.reader.SettingsFile(),
                             first.state.decimal_separator)
                   .error);

  first.reader.FormClose();  // one program per probe: the first ends before the next starts

  ReaderFixture second;
  // Points the second reader at the first one's folders; its own temporary folder stays unused.
  // `first` must outlive it, since it owns the directory.
  second.folders.root = first.dir.path();
  StartWithLocale(second, c.locale);
  // The first pass checks what Start loaded, then reads the file again for the second pass to
  // check.
  for (int read = 0; read < 2; ++read) {  // the start, then "Read configuration from file"
    SCOPED_TRACE(read == 0 ? "at start" : "read again");
    const Settings& r = second.state.settings;
    EXPECT_EQ(r.AlarmTempHigh, saved.AlarmTempHigh);
    EXPECT_EQ(r.AlarmTempLow, saved.AlarmTempLow);
    EXPECT_EQ(r.AlarmHumiHigh, saved.AlarmHumiHigh);
    EXPECT_EQ(r.AlarmHumiLow, saved.AlarmHumiLow);
    EXPECT_TRUE(r.AlarmTempEnabled);
    EXPECT_EQ(r.TempMul, saved.TempMul);
    EXPECT_EQ(r.TempAdd, saved.TempAdd);
    EXPECT_EQ(r.HumiMul, saved.HumiMul);
    EXPECT_EQ(r.HumiAdd, saved.HumiAdd);
    // Compared with the first run's separator rather than the configured text, since that text may
    // be missing or not usable as a separator.
    EXPECT_EQ(second.state.decimal_separator, first.state.decimal_separator);
    second.reader.ReadConfiguration();
  }
}

// Pairs both locale separators with a missing line, an empty value, a comma, a point and values
// that begin with a semicolon.
INSTANTIATE_TEST_SUITE_P(Separators, ConfigRoundTrip,
                         testing::Values(SeparatorCase{'.', nullptr}, SeparatorCase{',', nullptr},
                                         SeparatorCase{'.', ""}, SeparatorCase{',', ""}, SeparatorCase{'.', ","},
                                         SeparatorCase{',', ","}, SeparatorCase{'.', "."}, SeparatorCase{',', "."},
                                         SeparatorCase{'.', ";x"}, SeparatorCase{',', ";"}));

}  // namespace
