#include "core/history_form.h"

#include <cstdio>

#include "platform/platform.h"
#include "web/history_http.h"

void HistoryForm::Show(const Source& source, HistoryRangeKind kind, int64_t now) {
  source_ = source;
  Load(CurrentHistoryRange(source_.path, source_.serial, kind, now), now);
}

void HistoryForm::Back(int64_t now) {
  Load(ShiftHistoryRange(picture_.range, -1), now);
}

void HistoryForm::Forward(int64_t now) {
  // Nothing lies ahead of the period that holds now.
  if (picture_.range.to > now) return;
  Load(ShiftHistoryRange(picture_.range, 1), now);
}

void HistoryForm::Reload(int64_t now) {
  if (picture_.range.kind == HistoryRangeKind::All)
    Load(CurrentHistoryRange(source_.path, source_.serial, HistoryRangeKind::All, now), now);
  else
    Load(picture_.range, now);
}

void HistoryForm::Load(const HistoryRange& range, int64_t now) {
  HistoryStatus status;
  picture_ = LoadHistoryPicture(source_.path, source_.serial, range, now, &status);
  // A database not made yet is an empty history.
  error_ = status.ok() || !platform::FileExists(source_.path) ? std::string() : status.message;
  picture_.locale = source_.locale;
  picture_.decimal_separator = source_.decimal_separator;
  picture_.title = HistoryRangeTitle(range, source_.locale);
}

std::string HistoryForm::WindowTitle() const {
  return "History - " + source_.serial;
}

std::string HistoryForm::StatisticsLine() const {
  return error_.empty() ? HistoryStatsText(picture_) : error_;
}

std::string HistoryForm::CursorText(const HistoryLayout& layout, int x) const {
  if (x < layout.left || x >= layout.right) return {};
  return HistoryCursorText(layout, picture_, x);
}

std::string HistoryForm::Csv() const {
  return HistoryCsv(picture_.rows, source_.serial);
}

std::string HistoryForm::SuggestedFileName(const std::string& extension) const {
  std::string serial = source_.serial;
  for (char& c : serial)
    if (c == '/' || c == '\\' || c == ':' || c == ' ') c = '-';
  const LocalDateTime d = platform::LocalTimeAt(picture_.range.from);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year, d.month, d.day);
  return serial + "_" + HistoryRangeName(picture_.range.kind) + "_" + date + extension;
}
