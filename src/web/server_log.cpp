/*
 * Appends lines to the capped in-memory log; the timed variants build their text and all end in
 * Add, which trims and then notifies.
 */
#include "web/server_log.h"

#include "common/datetime.h"
#include "common/format.h"

void ServerLog::Add(std::string line) {
  lines_.push_back(std::move(line));
  size_t dropped = 0;
  while (lines_.size() > kMaxLines) {
    lines_.pop_front();
    ++dropped;
  }
  // Called after trimming, so the listener sees the log in its final state and can drop the same
  // number of lines.
  if (listener_) listener_(lines_.back(), dropped);
}

void ServerLog::AddTimed(std::string_view text) {
  std::string line = FormatDateTime("yymmddhhnnss", clock_.Now(), locale_);
  line += text;
  Add(std::move(line));
}

void ServerLog::AddEvent(std::string_view word, std::string_view address, uint16_t port) {
  std::string text(word);
  text += address;
  text += ':';
  text += FormatInt(port);
  AddTimed(text);
}

void ServerLog::AddListen(bool ok, uint16_t port) {
  if (ok) {
    AddTimed(" Server Listen " + FormatInt(port));
  } else {
    Add("Server listen Error");
  }
}
