// The history writer killed with SIGKILL again and again while it writes: the database always
// passes SQLite's integrity check, its minutes have no holes, every hour agrees with its
// minutes, and of the minutes the writer announced at most the last is missing.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

constexpr int64_t kFirstMinute = 28000000;  // a minute number: 2023-03-28

const std::string kWriter = platform::ExecutableFolder() + "history_crash_writer";

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Start(const std::string& db, int64_t first, int pace_ms) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string first_text = std::to_string(first), pace_text = std::to_string(pace_ms);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(kWriter.c_str(), kWriter.c_str(), db.c_str(), first_text.c_str(), pace_text.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Waits up to 10 s for the child's first output: it prints a minute's number just before it hands
// that minute over, so the kill that follows comes while it writes, however slowly it started.
std::string FirstOutput(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) return {};
  char c = 0;
  return read(fd, &c, 1) == 1 ? std::string(1, c) : std::string();
}

// The last number the child printed in full, `text` being what was read of it before; -1 when none.
int64_t LastPrinted(int fd, std::string text) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  close(fd);
  const size_t end = text.rfind('\n');
  if (end == std::string::npos) return -1;
  const size_t begin = text.rfind('\n', end - 1);
  return std::atoll(text.substr(begin == std::string::npos ? 0 : begin + 1, end).c_str());
}

bool HaveSqliteTool() {
  return std::system("sqlite3 -version >/dev/null 2>&1") == 0;
}

TEST(HistoryKill, KilledWhileWritingLeavesASoundDatabaseMissingAtMostTheLastMinute) {
  if (!HaveSqliteTool()) GTEST_SKIP() << "the sqlite3 tool is not installed";
  const char* text = std::getenv("TAVREL_CRASH_KILLS");
  const int kills = text && std::atoi(text) > 0 ? std::atoi(text) : 200;
  TempDir dir;
  const std::string db = dir / "Tavrel-history.sqlite";
  std::mt19937 random(20240229);
  std::uniform_int_distribution<int> delay_ms(0, 120);
  int64_t next = kFirstMinute;
  int64_t handed_over = 0, lost = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (int kill = 1; kill <= kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loop took too long";
    Child child = Start(db, next, 20);
    ASSERT_GT(child.pid, 0);
    const std::string started = FirstOutput(child.out);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    const int64_t last = LastPrinted(child.out, started);

    ASSERT_EQ(SqliteToolAnswer(db, "PRAGMA integrity_check"), "ok");
    if (last < next) continue;  // killed before it handed anything over
    handed_over += last - next + 1;
    std::istringstream stored(SqliteToolAnswer(db,
                                               "SELECT count(*), coalesce(min(minute), 0) / 60, coalesce(max(minute), "
                                               "0) / 60 FROM minute"));
    int64_t count = 0, first = 0, newest = 0;
    char bar;
    stored >> count >> bar >> first >> bar >> newest;
    if (count == 0) {
      // Killed before the very first minute reached the file, perhaps before its tables were made:
      // then none of them is there, never a part.
      ASSERT_EQ(next, kFirstMinute) << "minutes stored before are gone";
      const std::string tables = SqliteToolAnswer(
          db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('minute', 'hour')");
      ASSERT_TRUE(tables == "0" || tables == "2") << tables;
      if (tables == "0") continue;
      newest = next - 1;
    } else {
      // No holes: the minutes stored are one run.
      ASSERT_EQ(count, newest - first + 1);
    }
    ASSERT_GE(newest, last - 1) << "more than the last minute handed over is missing";
    ASSERT_LE(newest, last);
    lost += last - newest;
    ASSERT_EQ(SqliteToolAnswer(db,
                               "SELECT count(*) FROM hour h WHERE count <> (SELECT sum(m.count) FROM minute m WHERE "
                               "m.probe = h.probe AND m.minute >= h.hour AND m.minute < h.hour + 3600)"),
              "0");
    next = newest + 1;
  }
  std::printf("%d kills, %lld minutes handed over, %lld of them lost as the last one\n", kills,
              static_cast<long long>(handed_over), static_cast<long long>(lost));
  EXPECT_GT(handed_over, kills) << "the kills came too early to prove much";
}

}  // namespace
