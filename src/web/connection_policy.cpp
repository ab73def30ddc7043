/*
 * Tracks open connections by id and decides which must be closed, without touching a socket: the
 * caller closes what Admit and Expired return. Each entry holds one time, restarted by an answer
 * and then by progress, so a single idle limit covers both phases. Entries named for closing are
 * already erased here.
 */
#include "web/connection_policy.h"

#include <algorithm>

std::optional<ConnectionPolicy::Closing> ConnectionPolicy::Admit(uint64_t id) {
  std::optional<Closing> evict;
  if (open_.size() >= max_open_) {
    auto victim = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (victim == open_.end()) {
        victim = it;
        continue;
      }
      // Waiting without a GET goes first; among equals the earlier time.
      const Entry& a = it->second;
      const Entry& b = victim->second;
      // An unanswered connection since 5000 goes before an answered one since 1000. On equal times
      // the lower id stays the victim, because the comparison is strict.
      if (a.answered != b.answered ? !a.answered : a.since < b.since) victim = it;
    }
    if (victim != open_.end()) {
      evict = Closing{victim->first, victim->second.answered};
      open_.erase(victim);
    }
  }
  open_[id] = Entry{clock_.TickMs(), false};
  return evict;
}

void ConnectionPolicy::Answered(uint64_t id) {
  auto it = open_.find(id);
  if (it != open_.end()) it->second = Entry{clock_.TickMs(), true};
}

void ConnectionPolicy::Progress(uint64_t id) {
  auto it = open_.find(id);
  // Only an answered connection gets more time; before the GET, the limit runs from Admit.
  if (it != open_.end() && it->second.answered) it->second.since = clock_.TickMs();
}

void ConnectionPolicy::Forget(uint64_t id) {
  open_.erase(id);
}

std::vector<ConnectionPolicy::Closing> ConnectionPolicy::Expired() {
  const uint64_t now = clock_.TickMs();
  std::vector<std::pair<uint64_t, Closing>> due;
  for (auto it = open_.begin(); it != open_.end();) {
    if (now - it->second.since >= idle_ms_) {
      due.push_back({it->second.since, Closing{it->first, it->second.answered}});
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
  // The map yields id order, so sort by time; equal times keep id order.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Closing> out;
  for (const auto& d : due)
    out.push_back(d.second);
  return out;
}
