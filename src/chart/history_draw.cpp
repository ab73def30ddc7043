#include "chart/history_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/chart_draw.h"
#include "common/datetime.h"
#include "common/format.h"
#include "platform/platform.h"

namespace {

using namespace history_geometry;

constexpr const char* kFont = "DejaVu Sans";

double Low(const HistoryRow& r, bool temp) {
  return temp ? r.temp_min : r.humi_min;
}
double High(const HistoryRow& r, bool temp) {
  return temp ? r.temp_max : r.humi_max;
}
double Mean(const HistoryRow& r, bool temp) {
  return temp ? r.temp_mean : r.humi_mean;
}

int ValueY(const HistoryLayout& l, const HistoryScale& s, double v) {
  const double span = s.high - s.low;
  const double y = l.bottom - 1 - (v - s.low) * (l.bottom - 1 - l.top) / (span > 0 ? span : 1);
  return static_cast<int>(std::lround(std::clamp(y, static_cast<double>(l.top), static_cast<double>(l.bottom - 1))));
}

std::string Number(double v, double step, char sep) {
  return FormatF(step < 1 ? "%.1f" : "%.0f", {v}, sep);
}

// One column's share of the rows: what is drawn at x.
struct Column {
  int x = 0;
  double low = 0, high = 0, sum = 0;
  int64_t count = 0;
  bool joins_previous = false;  ///< no stretch without readings since the previous column
};

// The rows in columns: rows that share a pixel are merged, a gap always starts a new column so
// that no line crosses it.
std::vector<Column> Columns(const HistoryLayout& l, const HistoryPicture& p, bool temp) {
  std::vector<Column> out;
  int64_t covered_to = 0;
  for (const HistoryRow& r : p.rows) {
    if (r.count <= 0) continue;
    const bool follows = !out.empty() && r.start <= covered_to;
    const int x0 = HistoryX(l, p.range, r.start);
    const int x1 = std::max(x0 + 1, HistoryX(l, p.range, r.start + r.seconds));
    for (int x = x0; x < x1; ++x) {
      if (x < l.left || x >= l.right) continue;
      if (out.empty() || out.back().x != x || (!follows && x == x0)) {
        Column c;
        c.x = x;
        c.low = Low(r, temp);
        c.high = High(r, temp);
        c.joins_previous = !out.empty() && (follows || x != x0);
        out.push_back(c);
      }
      Column& c = out.back();
      c.low = std::min(c.low, Low(r, temp));
      c.high = std::max(c.high, High(r, temp));
      c.sum += Mean(r, temp) * static_cast<double>(r.count);
      c.count += r.count;
    }
    covered_to = r.start + r.seconds;
  }
  return out;
}

void DrawBand(Surface& s, const HistoryLayout& l, const HistoryPicture& p, bool temp) {
  const HistoryScale scale = HistoryScaleOf(p.rows, temp);
  s.SetPenStyle(PenStyle::kSolid);
  s.SetPenWidth(1);
  s.SetPenColour(temp ? chart_geometry::kTempBand : chart_geometry::kHumiBand);
  for (const Column& c : Columns(l, p, temp)) {
    s.MoveTo(c.x, ValueY(l, scale, c.low));
    s.LineTo(c.x, ValueY(l, scale, c.high));
  }
}

void DrawMeanLine(Surface& s, const HistoryLayout& l, const HistoryPicture& p, bool temp) {
  const HistoryScale scale = HistoryScaleOf(p.rows, temp);
  const std::vector<Column> columns = Columns(l, p, temp);
  s.SetPenStyle(PenStyle::kSolid);
  s.SetPenWidth(1);
  s.SetPenColour(temp ? chart_geometry::kTempLine : chart_geometry::kHumiLine);
  for (const Column& c : columns) {
    const int y = ValueY(l, scale, c.sum / static_cast<double>(c.count));
    if (c.joins_previous)
      s.LineTo(c.x, y);
    else
      s.MoveTo(c.x, y);
    // A lone column still shows its mean as a dot.
    if (!c.joins_previous) s.LineTo(c.x, y);
  }
}

void DrawValueAxis(Surface& s, const HistoryLayout& l, const HistoryPicture& p, bool temp) {
  const HistoryScale scale = HistoryScaleOf(p.rows, temp);
  s.SetFont(kFont, 7, temp ? chart_geometry::kTempLine : chart_geometry::kHumiLine);
  const int x = temp ? 2 : l.right + 4;
  for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
    const int y = ValueY(l, scale, v);
    s.TextOut(x, y - 6, Number(v, scale.step, p.decimal_separator));
  }
  // On the title's line, clear of the topmost value.
  s.TextOut(x, 4, temp ? "\u00B0C" : "%RH");
}

}  // namespace

HistoryLayout HistoryLayoutFor(int width, int height) {
  HistoryLayout l;
  l.width = width;
  l.height = height;
  l.left = kLeftMargin;
  l.top = kTopMargin;
  l.right = std::max(l.left + 2, width - kRightMargin);
  l.bottom = std::max(l.top + 2, height - kBottomMargin);
  return l;
}

int HistoryX(const HistoryLayout& l, const HistoryRange& r, int64_t t) {
  const double span = static_cast<double>(std::max<int64_t>(1, r.to - r.from));
  const double x = l.left + static_cast<double>(t - r.from) * (l.right - l.left) / span;
  return static_cast<int>(std::floor(std::clamp(x, -1e6, 1e6)));
}

int64_t HistoryTimeAt(const HistoryLayout& l, const HistoryRange& r, int x) {
  const double span = static_cast<double>(r.to - r.from);
  return r.from + static_cast<int64_t>(std::ceil((x - l.left) * span / std::max(1, l.right - l.left)));
}

HistoryScale HistoryScaleOf(const std::vector<HistoryRow>& rows, bool temp) {
  double low = 0, high = 0;
  bool any = false;
  for (const HistoryRow& r : rows) {
    if (r.count <= 0) continue;
    low = any ? std::min(low, Low(r, temp)) : Low(r, temp);
    high = any ? std::max(high, High(r, temp)) : High(r, temp);
    any = true;
  }
  if (!any) {
    low = temp ? 15 : 30;
    high = temp ? 25 : 70;
  }
  if (high - low < 0.5) {
    low -= 0.25;
    high += 0.25;
  }
  // About five labels at steps of 1, 2 or 5 times a power of ten.
  const double raw = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    step = f * power;
    if (step >= raw) break;
  }
  return HistoryScale{std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

void DrawHistory(Surface& s, const HistoryLayout& l, const HistoryPicture& p) {
  s.SetPenMode(PenMode::kCopy);
  s.SetPenStyle(PenStyle::kSolid);
  s.SetPenWidth(1);
  s.SetBrush(BrushStyle::kSolid, 0xFFFFFF);
  s.FillRect(0, 0, l.width, l.height);
  s.SetPenColour(chart_geometry::kFrameGrey);
  s.Rectangle(l.left - 1, l.top - 1, l.right + 1, l.bottom + 1);

  // Stretches without readings, up to now: at least one pixel wide however short.
  s.SetBrush(BrushStyle::kSolid, kGapShade);
  for (const auto& [from, to] : HistoryGaps(p.rows, p.range.from, std::min(p.now, p.range.to))) {
    const int x0 = std::max(l.left, HistoryX(l, p.range, from));
    const int x1 = std::min(l.right, std::max(x0 + 1, HistoryX(l, p.range, to)));
    if (x1 > x0) s.FillRect(x0, l.top, x1, l.bottom);
  }

  s.SetFont(kFont, 7, kText);
  for (const HistoryTick& tick : HistoryTimeTicks(p.range, p.locale)) {
    const int x = HistoryX(l, p.range, tick.at);
    if (x < l.left || x >= l.right) continue;
    s.SetPenColour(kGrid);
    s.SetPenStyle(PenStyle::kDotted);
    s.MoveTo(x, l.top);
    s.LineTo(x, l.bottom - 1);
    if (!tick.label.empty()) s.TextOut(x + 2, l.bottom + 4, tick.label);
  }
  s.SetPenStyle(PenStyle::kSolid);

  if (p.humi) DrawValueAxis(s, l, p, false);
  if (p.temp) DrawValueAxis(s, l, p, true);
  // Both bands under both mean lines: a band never hides the other quantity's line.
  if (p.humi) DrawBand(s, l, p, false);
  if (p.temp) DrawBand(s, l, p, true);
  if (p.humi) DrawMeanLine(s, l, p, false);
  if (p.temp) DrawMeanLine(s, l, p, true);

  s.SetFont(kFont, 9, kText);
  s.TextOut(l.left + 60, 4, p.title);
}

const HistoryRow* HistoryRowAt(const std::vector<HistoryRow>& rows, int64_t t) {
  auto it = std::upper_bound(rows.begin(), rows.end(), t, [](int64_t v, const HistoryRow& r) { return v < r.start; });
  if (it == rows.begin()) return nullptr;
  --it;
  return t < it->start + it->seconds ? &*it : nullptr;
}

std::string HistoryCursorText(const HistoryLayout& l, const HistoryPicture& p, int x) {
  const int64_t t = HistoryTimeAt(l, p.range, x);
  const HistoryRow* r = HistoryRowAt(p.rows, t);
  const LocalDateTime at = platform::LocalTimeAt(r ? r->start : t);
  const char* pattern = p.range.step >= 3600 ? "yyyy-mm-dd hh:00" : "yyyy-mm-dd hh:nn";
  LocaleFacts plain = p.locale;
  plain.time_separator = ':';
  std::string text = FormatDateTime(pattern, at, plain);
  if (!r) return text + "  no data";
  return text + FormatF("  %.2f\u00B0 [%.2f\u00B0 %.2f\u00B0]  -  %.2f%% [%.2f%% %.2f%%]",
                        {r->temp_mean, r->temp_min, r->temp_max, r->humi_mean, r->humi_min, r->humi_max},
                        p.decimal_separator);
}

std::string HistoryStatsText(const HistoryPicture& p) {
  const HistoryStats s = SumHistory(p.rows);
  if (s.readings == 0) return "No readings in this range";
  const int64_t until = std::min(p.now, p.range.to);
  const double span = static_cast<double>(std::max<int64_t>(1, until - p.range.from));
  const double share = std::min(100.0, 100.0 * static_cast<double>(s.covered_seconds) / span);
  return FormatInt(s.readings) + (s.readings == 1 ? " reading" : " readings") +
         FormatF(
             ", %.1f%% of the time  -  Mean %.2f\u00B0  Min %.2f\u00B0  Max %.2f\u00B0   -   "
             "Mean %.2f%%  Min %.2f%%  Max %.2f%%",
             {share, s.temp_mean, s.temp_min, s.temp_max, s.humi_mean, s.humi_min, s.humi_max}, p.decimal_separator);
}
