// The history database of the real program at its end, checked with the sqlite3 tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// Another program that holds the database's write lock until it is ended.
class Locker {
 public:
  Locker(const std::string& db, const std::string& said) {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const std::string script =
          "(printf 'BEGIN EXCLUSIVE;\\nSELECT \"locked\";\\n'; sleep 120) | exec sqlite3 -batch '" + db + "' > '" +
          said + "' 2>&1";
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Locker() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

 private:
  pid_t pid_ = -1;
};

long Readings(const std::string& db) {
  return std::atol(SqliteToolAnswer(db, "SELECT coalesce(sum(count), 0) FROM minute").c_str());
}

// One short run: its readings, then the signal; the exit status.
int RunBriefly(ProgramRunner& program, const std::string& calls, long reads) {
  const long before = Count(ReadLines(calls), "read");
  program.Start({"/H"});
  EXPECT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") >= before + reads; }, 30s)) << program.output();
  program.Signal(SIGTERM);
  return program.Wait(20s);
}

}  // namespace

// Minutes the database cannot take at the end (another program holds its lock) are neither lost
// nor waited for: they go to a side file at once, and the next start brings them in.
TEST(HistoryAtTheEnd, MinutesALockedDatabaseCannotTakeAreKeptAndGoInAtTheNextStart) {
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 tool";
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  const std::string db = program.data_dir() + "/chart.temp/Tavrel-history.sqlite";
  const std::string side = program.data_dir() + "/chart.temp/Tavrel-history-waiting-5453494d2d323032342f30383135.tsv";

  ASSERT_EQ(RunBriefly(program, calls, 3), 0) << program.output();
  const long first = Readings(db);
  ASSERT_GE(first, 1) << program.output();

  long kept = 0;
  {
    const std::string said = home / "locker.txt";
    Locker locker(db, said);
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(said).find("locked") != std::string::npos; }, 10s));
    const auto stop = std::chrono::steady_clock::now();
    ASSERT_EQ(RunBriefly(program, calls, 3), 0) << program.output();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 60s);
    EXPECT_NE(program.output().find(" could not be written; kept in " + side + " for the next start"),
              std::string::npos)
        << program.output();
    // Each line once on standard error.
    EXPECT_EQ(CountOf(program.output(), "it is locked by another program"), 1) << program.output();
    ASSERT_TRUE(std::filesystem::exists(side)) << program.output();
    for (const std::string& line : ReadLines(side)) {
      const size_t tab = line.find('\t');
      if (!line.empty() && line[0] != '#' && tab != std::string::npos) kept += std::atol(line.c_str() + tab + 1);
    }
    EXPECT_GE(kept, 2);
    EXPECT_EQ(Readings(db), first) << "the lock let a write through";
  }

  ASSERT_EQ(RunBriefly(program, calls, 2), 0) << program.output();
  EXPECT_FALSE(std::filesystem::exists(side));
  EXPECT_NE(program.output().find(" kept at the last end are in"), std::string::npos) << program.output();
  EXPECT_GE(Readings(db), first + kept + 1);
}
