/*
 * Writes the shown chart records as a tab-separated table, two header lines first, using the
 * caller's locale for dates and separator for numbers.
 */
#include "web/table_export.h"

#include "common/datetime.h"
#include "common/format.h"

std::string BuildTableText(const ChartState& chart, const ProbeIdentity& probe, const Settings& settings,
                           const LocaleFacts& locale, char sep) {
  std::string out;
  out.reserve(361 * 64 + 256);
  out += ";Probe SN: " + probe.serial + "\t Calibration date: " + probe.cal_date + "\t Name: " + settings.ProbeName +
         "\t Descryption: " + settings.ProbeDescription + "\r\n";
  out += ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n";
  const ChartPoint* store = chart.ChartStore.get();
  for (int i = kFirstShownRecord; i <= kNewestRecord; ++i) {
    const ChartPoint& p = store[i];
    AppendLocaleDateTime(out, FromOleDate(p.Stamp), locale);
    // The log file's "%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f", written straight into the table.
    for (float v : {p.TempMean, p.HumiMean, p.TempMax, p.TempMin, p.HumiMax, p.HumiMin}) {
      out += '\t';
      AppendFixed(out, v, 2, sep);
    }
    out += "\r\n";
  }
  return out;
}
