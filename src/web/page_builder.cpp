/*
 * Builds the HTML body of the status page from a template file or the built-in fallback.
 * BuildPageText loads the template, has the chart's polylines built when the SVG is switched on,
 * then runs one ReplaceAll pass for each variable. Every pass scans the text as the previous one
 * left it, so the order of the passes is part of the result. Only the chart's date range, in
 * stat_date_html_, outlives a request.
 */
#include "web/page_builder.h"

#include "common/air.h"
#include "common/datetime.h"
#include "common/format.h"
#include "platform/platform.h"

const std::string_view DefaultPageTemplate =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<html><head><title>Temperature and Humidity</title></head><body><br>%time%  %date%<br>%temp%<br>%humi%<br>"
    "%probe%</body></html>\r\n";

// BuildPageText spells the names out itself and does not read this list, so a variable added in
// one place has to be added in the other as well.
const std::string_view kPageVariables[16] = {"%time%",  "%date%", "%temp%",   "%humi%",   "%probe%", "%name%",
                                             "%descr%", "%svg%",  "%statt%",  "%stath%",  "%statd%", "%probestatus%",
                                             "%age%",   "%dew%",  "%abshum%", "%charset%"};

std::string HtmlVariablesText() {
  std::string out;
  for (std::string_view v : kPageVariables) {
    if (!out.empty()) out += '\n';
    out += v;
  }
  return out;
}

std::string JoinTemplateLines(std::string_view bytes) {
  // Joining lines without separators is dropping every line-end byte.
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view name, std::string_view value) {
  // Without a match the text stays as it is and nothing is allocated, the usual case for variables
  // a template does not use.
  size_t pos = text.find(name);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // `pos` and `from` index the original text, never `out`, which is why a value containing `name`
  // cannot make this loop run on. `name` must not be empty, or `from` would stop advancing.
  while (pos != std::string::npos) {
    out.append(text, from, pos - from);
    out += value;
    from = pos + name.size();
    pos = text.find(name, from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

namespace {

const std::string kNoValue = "--";

void AppendCoordinate(std::string& list, int x, float y, char sep) {
  list += FormatInt(x);
  list += ' ';
  // Padded to six characters, so 4 becomes "  4.00" and the points keep an even width.
  std::string num = FormatF("%6.2f", {static_cast<double>(y)}, sep);
  // SVG needs a point whatever separator the page's numbers use.
  size_t comma = num.find(',');
  if (comma != std::string::npos) num[comma] = '.';
  list += num;
}

}  // namespace

SvgPoints BuildSvgPoints(const ChartState& chart, const ChartStatistics& stats, const LocaleFacts& locale, char sep) {
  SvgPoints out;
  // One point takes about twelve bytes: a three-digit x at most, a blank, six characters of y and
  // the ", " between points.
  out.SvgTempPoints.reserve(361 * 12);
  out.SvgHumiPoints.reserve(361 * 12);
  const ChartPoint* store = chart.ChartStore.get();
  for (int i = 0; i <= kNewestRecord - kFirstShownRecord; ++i) {
    const ChartPoint& p = store[kFirstShownRecord + i];
    // SVG's y axis points down, so the minimum sits at 104 near the bottom and larger values move
    // up. With a minimum of 20 and a scale of 10, a mean of 25 gives 104 - 50 = 54.
    const auto yt = static_cast<float>(104.0 - (static_cast<double>(p.TempMean) - stats.StatTempMin) * stats.TempScale);
    const auto yh = static_cast<float>(104.0 - (static_cast<double>(p.HumiMean) - stats.StatHumiMin) * stats.HumiScale);
    if (i != 0) {
      out.SvgTempPoints += ", ";
      out.SvgHumiPoints += ", ";
    }
    // The x values run from 3 to 363, inside the frame that BuildSvgText draws from 1 to 366.
    AppendCoordinate(out.SvgTempPoints, i + 3, yt, sep);
    AppendCoordinate(out.SvgHumiPoints, i + 3, yh, sep);
  }
  constexpr std::string_view kStampFormat = "yyyy.mm.dd dddd hh:nn:ss";
  // An empty record's Stamp of 0 is the OLE date origin, so a store not yet full shows 1899.12.30
  // as its start.
  out.StatDateHtml = FormatDateTime(kStampFormat, FromOleDate(store[kFirstShownRecord].Stamp), locale) + " >> " +
                     FormatDateTime(kStampFormat, FromOleDate(store[kNewestRecord].Stamp), locale);
  return out;
}

std::string BuildSvgText(std::string_view temp_points, std::string_view humi_points) {
  std::string out;
  out.reserve(temp_points.size() + humi_points.size() + 512);
  out +=
      "\r\n<svg preserveAspectRatio=\"xMinYMin meet\" viewBox=\"0 0 370 108\" version=\"1.1\" "
      "xmlns=\"http://www.w3.org/2000/svg\">\r\n";
  out +=
      "<rect x=\"1\" y=\"1\" rx=\"0\" ry=\"0\" width=\"365\" height=\"105\" "
      "style=\"fill:white;stroke:black;stroke-width:0.5;opacity:1\"/>\r\n";
  out += "<polyline points=\"";
  out += temp_points;
  out += "\" style=\"stroke:red; stroke-width: 1; fill : none;\" title=\"Temperature\"/>\r\n";
  out += "<polyline points=\"";
  out += humi_points;
  out += "\" style=\"stroke:blue; stroke-width: 1; fill : none;\" title=\"Humidity\"/></svg>\r\n";
  return out;
}

std::string PageBuilder::BuildPageText(const WebInputs& in, ServerLog& log) {
  std::string page;
  const std::string path = in.PageTemplateFile();
  std::string bytes;
  // Only a regular file of a sane size: a FIFO or a device would stall the server's thread, and a
  // huge file would take all memory.
  if (platform::ReadRegularFile(path, &bytes, kPageTemplateMaxBytes).ok) {
    // Only the template goes through the joining; the CR LF pairs inside the SVG block survive
    // because it is inserted afterwards.
    page = JoinTemplateLines(platform::FromSystemCodePage(bytes));
  } else {
    page = DefaultPageTemplate;
    log.Add("Error opening file: " + path);
  }

  std::string svg;
  if (in.settings.ShowSVGchart) {
    SvgPoints points = BuildSvgPoints(in.chart, in.stats, in.locale, in.decimal_separator);
    // With the chart switched off this is skipped, and %statd% shows the range of the last SVG
    // built, or nothing if there was none.
    stat_date_html_ = std::move(points.StatDateHtml);
    svg = BuildSvgText(points.SvgTempPoints, points.SvgHumiPoints);
  }

  const char sep = in.decimal_separator;
  const ProbeStatus answering;
  const ProbeStatus& status = in.probe_status ? *in.probe_status : answering;
  // No number where none was measured: before the first good reading, while the probe is lost and
  // without a probe, the values read "--" as the title shows them.
  const bool current = (!in.counters || in.counters->AnyGoodReading) && !status.lost && !status.none;
  ReplaceAll(page, "%time%", FormatDateTime("hh:nn:ss", in.clock.Now(), in.locale));
  // The clock is read again for the date.
  ReplaceAll(page, "%date%", FormatDateTime("dd. mmmm yyyy", in.clock.Now(), in.locale));
  ReplaceAll(page, "%temp%",
             current ? FormatF("%6.2f &deg;C", {static_cast<double>(in.PublishedTemp)}, sep) : kNoValue);
  ReplaceAll(page, "%humi%", current ? FormatF("%6.2f%%RH", {static_cast<double>(in.PublishedHumi)}, sep) : kNoValue);
  ReplaceAll(page, "%probe%", in.probe.serial);
  // A "%descr%" inside the probe's name is still filled in by the next pass, whereas a "%probe%"
  // there stays as text because its pass is over.
  ReplaceAll(page, "%name%", in.settings.ProbeName);
  ReplaceAll(page, "%descr%", in.settings.ProbeDescription);
  // `svg` is empty while the chart is off, so the variable simply disappears from the page.
  ReplaceAll(page, "%svg%", svg);
  ReplaceAll(page, "%statt%", in.stats.StatTempHtml);
  ReplaceAll(page, "%stath%", in.stats.StatHumiHtml);
  ReplaceAll(page, "%statd%", stat_date_html_);
  ReplaceAll(page, "%probestatus%", ProbeStatusText(status, in.locale));
  ReplaceAll(page, "%age%", in.probe_status ? FormatInt(ProbeAgeSeconds(status, in.clock.TickMs())) : "0");
  // From the published values as %temp% and %humi% show them; "--" while the humidity is 0 or below.
  const AirValues air = current ? AirOf(in.PublishedTemp, in.PublishedHumi) : AirValues{};
  ReplaceAll(page, "%dew%", air.dew_point ? FormatF("%6.2f &deg;C", {*air.dew_point}, sep) : kNoValue);
  ReplaceAll(page, "%abshum%",
             air.absolute_humidity ? FormatF("%6.2f g/m&sup3;", {*air.absolute_humidity}, sep) : kNoValue);
  // The charset the response names: a saved copy of the page, which has no header, keeps it.
  ReplaceAll(page, "%charset%", platform::SystemCharset());
  return page;
}
