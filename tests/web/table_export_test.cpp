/*
 * Compares the table text with exact expected text: two header lines, then 361 records, oldest
 * first, however few points the chart holds.
 */
#include "web/table_export.h"

#include <gtest/gtest.h>

#include "web_fixture.h"

namespace {

const std::string& kHeader = kFixtureTableHeader;
const std::string& kEmptyLine = kFixtureTableEmptyLine;

TEST(TableText, HeadersThen361RecordsOldestFirst) {
  WebFixture f;
  EXPECT_EQ(BuildTableText(f.chart, f.probe, f.settings, f.locale, '.'), FixtureTableText());
}

TEST(TableText, CommaSeparatorAndLocalePatterns) {
  WebFixture f;
  f.locale.short_date_pattern = "d.M.yyyy";
  f.locale.long_time_pattern = "H:mm:ss";
  const std::string text = BuildTableText(f.chart, f.probe, f.settings, f.locale, ',');
  // An empty record is 42 bytes long here: 10 for the date, 30 for six values with their tabs, 2
  // for the line end. Its zero stamp is 30 December 1899 at midnight, shown without a time.
  EXPECT_EQ(text.substr(kHeader.size(), 42), "30.12.1899\t0,00\t0,00\t0,00\t0,00\t0,00\t0,00\r\n");
  const std::string last = "14.12.2024 10:15:00\t30,00\t60,00\t31,00\t29,00\t61,00\t59,00\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(TableText, EmptyStoreAndNoProbeStillGiveAllLines) {
  ChartState empty;
  ProbeIdentity none;
  Settings blank;
  LocaleFacts locale;
  EXPECT_EQ(BuildTableText(empty, none, blank, locale, '.'),
            ";Probe SN: \t Calibration date: \t Name: \t Descryption: \r\n"
            ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n" +
                RepeatText(kEmptyLine, 361));
}

}  // namespace
