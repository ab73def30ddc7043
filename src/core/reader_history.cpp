// The long-term history seen from the cycle: good readings gathered per minute of UTC and handed
// to the writer thread, whose reports come back here.
#include <algorithm>

#include "common/diagnostics.h"
#include "core/reader.h"
#include "platform/platform.h"
#include "storage/history_writer.h"

namespace {

// Floor division, so a clock before 1970 still gives whole minutes.
int64_t MinuteOf(int64_t unix_ms) {
  const int64_t seconds = unix_ms >= 0 ? unix_ms / 1000 : -((-unix_ms + 999) / 1000);
  return seconds - ((seconds % 60) + 60) % 60;
}

}  // namespace

std::string Reader::HistoryFile() const {
  return HistoryFilePath(state_.settings.DataPath, platform::PathDelimiter());
}

void Reader::AddToHistory(int64_t unix_ms, float temperature, float humidity) {
  if (!history_) return;
  const int64_t minute = MinuteOf(unix_ms);
  MinuteSums& m = history_minute_;
  if (m.count > 0 && m.minute != minute) FlushHistory(true);
  if (m.count == 0) {
    m = MinuteSums{minute, 0, 0, 0, temperature, temperature, humidity, humidity};
  }
  ++m.count;
  m.temp_sum += temperature;
  m.humi_sum += humidity;
  m.temp_min = std::min(m.temp_min, temperature);
  m.temp_max = std::max(m.temp_max, temperature);
  m.humi_min = std::min(m.humi_min, humidity);
  m.humi_max = std::max(m.humi_max, humidity);
}

void Reader::FlushHistory(bool all) {
  MinuteSums& m = history_minute_;
  if (!history_ || m.count == 0) return;
  if (!all && MinuteOf(clock_.UnixMs()) == m.minute) return;
  HistoryMinute out;
  out.serial = state_.probe.serial;
  out.minute = m.minute;
  out.count = m.count;
  out.temp_mean = static_cast<float>(m.temp_sum / m.count);
  out.humi_mean = static_cast<float>(m.humi_sum / m.count);
  out.temp_min = m.temp_min;
  out.temp_max = m.temp_max;
  out.humi_min = m.humi_min;
  out.humi_max = m.humi_max;
  m.count = 0;
  history_->Offer(std::move(out));
}

void Reader::EndHistory() {
  if (!history_) return;
  FlushHistory(true);
  history_->Stop(kHistoryEndWait);
  ShowHistoryReports();
}

void Reader::ShowHistoryReports() {
  if (!history_ || !history_->HasReports()) return;
  for (const HistoryReport& r : history_->TakeReports()) {
    // A box (which goes to standard error too) when writing stops or minutes are lost at the end;
    // the rest only to standard error. A failure at the end is followed by what became of the
    // minutes, which alone decides.
    if ((r.kind == HistoryReport::Failed && !closed_) || r.kind == HistoryReport::Lost)
      view_.ShowError(r.text);
    else if (r.kind == HistoryReport::NotPruned && !closed_)
      view_.ShowStatusMessage(r.text, r.text);
    else
      WriteDiagnosticLine(r.text);
  }
}
