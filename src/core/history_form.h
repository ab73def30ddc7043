#pragma once

#include <cstdint>
#include <string>

#include "chart/history_draw.h"
#include "chart/history_range.h"
#include "common/locale_facts.h"
#include "storage/history_store.h"

/// The history window's logic: which range it shows, its picture from the database, the cursor
/// readout, the statistics line and the export. The window draws `picture()` and forwards clicks.
class HistoryForm {
 public:
  /// What the window shows next: the database, the probe and how texts are written.
  struct Source {
    std::string path;
    std::string serial;
    LocaleFacts locale;
    char decimal_separator = '.';
  };

  /// The current period of `kind` (All: everything stored), read afresh.
  void Show(const Source& source, HistoryRangeKind kind, int64_t now);
  /// The period before or after the one shown.
  void Back(int64_t now);
  void Forward(int64_t now);
  /// The same range read again, for minutes that came since.
  void Reload(int64_t now);

  const HistoryPicture& picture() const { return picture_; }
  HistoryRangeKind kind() const { return picture_.range.kind; }
  /// Empty, or why the database could not be read.
  const std::string& error() const { return error_; }
  /// "History - SERIAL".
  std::string WindowTitle() const;
  std::string StatisticsLine() const;
  std::string CursorText(const HistoryLayout& layout, int x) const;
  /// The shown rows as CSV (see HistoryCsv).
  std::string Csv() const;
  /// A file name for the export: SERIAL_RANGE_yyyy-mm-dd with `extension`.
  std::string SuggestedFileName(const std::string& extension) const;

 private:
  void Load(const HistoryRange& range, int64_t now);
  Source source_;
  HistoryPicture picture_;
  std::string error_;
};
