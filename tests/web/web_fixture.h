#pragma once

#include <string>

#include "chart/chart_point.h"
#include "support/live_state.h"
#include "support/test_support.h"

/// The table's first two lines for the fixture's probe.
inline const std::string kFixtureTableHeader =
    ";Probe SN: SN-1/23\t Calibration date: 2024-01-02\t Name: Lab\t Descryption: north wall\r\n"
    ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n";
/// A record of the table that no reading filled.
inline const std::string kFixtureTableEmptyLine = "30/12/1899\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\r\n";

inline std::string RepeatText(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

/// The fixture's table with "." as the separator (15352 bytes): 358 empty records, then its three
/// points oldest first.
inline std::string FixtureTableText() {
  return kFixtureTableHeader + RepeatText(kFixtureTableEmptyLine, 358) +
         "14/12/2024 10:13:00\t25.00\t50.00\t26.00\t24.00\t51.00\t49.00\r\n"
         "14/12/2024\t21.50\t45.50\t22.00\t-5.50\t46.00\t45.00\r\n"
         "14/12/2024 10:15:00\t30.00\t60.00\t31.00\t29.00\t61.00\t59.00\r\n";
}

/// A small live state: three points at the newest end of the store, hand-set statistics, a
/// template path in a temporary folder that does not exist until a test writes it.
struct WebFixture : LiveState<FakeClock> {
  TempDir dir;

  WebFixture() {
    humi = 45.3f;
    sep = '.';
    template_path = dir / "Tavrel.html.template";
    clock.now = LocalDateTime{2024, 12, 14, 10, 15, 0, 0};
    probe.serial = "SN-1/23";
    probe.cal_date = "2024-01-02";
    settings.ProbeName = "Lab";
    settings.ProbeDescription = "north wall";
    // y = 104 - (mean - min) * scale: 25 -> 54, 21.5 -> 89, 30 -> 4; humidity 50 -> 54,
    // 45.5 -> 76.5, 60 -> 4; empty records (mean 0) -> 304.
    chart.ChartStore[3998] =
        ChartPoint{24.0f, 26.0f, 49.0f, 51.0f, 25.0f, 50.0f, ToOleDate({2024, 12, 14, 10, 13, 0, 0})};
    chart.ChartStore[3999] =
        ChartPoint{-5.5f, 22.0f, 45.0f, 46.0f, 21.5f, 45.5f, ToOleDate({2024, 12, 14, 0, 0, 0, 0})};
    chart.ChartStore[4000] =
        ChartPoint{29.0f, 31.0f, 59.0f, 61.0f, 30.0f, 60.0f, ToOleDate({2024, 12, 14, 10, 15, 0, 0})};
    chart.ChartDepth = 2;
    stats.StatTempMin = 20;
    stats.TempScale = 10;
    stats.StatHumiMin = 40;
    stats.HumiScale = 5;
    stats.StatTempHtml = "Max 31.00&deg;  Min -5.50&deg;  &Delta; 36.50";
    stats.StatHumiHtml = "Max 61.00%  Min 45.00%  &Delta; 16.00";
  }
};
