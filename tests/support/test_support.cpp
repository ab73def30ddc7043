#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

#ifdef __linux__
std::vector<std::string> ThreadNames(const std::string& pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

bool ThreadNamedSoon(const std::string& name) {
  return WaitFor(
      [&] {
        const std::vector<std::string> names = ThreadNames();
        return std::find(names.begin(), names.end(), name) != names.end();
      },
      std::chrono::seconds(10));
}
#endif

void FakeClock::Advance(uint64_t ms) {
  tick += ms;
  unix_ms += static_cast<int64_t>(ms);
  double ole = ToOleDate(now) + static_cast<double>(ms) / 86400000.0;
  now = FromOleDate(ole);
}

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/tavrel-test-XXXXXX";
#ifdef _WIN32
  // The temporary folder comes with a trailing delimiter there. The process id keeps test programs
  // run side by side apart; only a folder made here and now counts as fresh.
  static int counter = 0;
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path candidate =
        temp / ("tavrel-test-" + std::to_string(_getpid()) + "-" + std::to_string(++counter));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
#else
  char* made = mkdtemp(base.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> FilesBesideLocks(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
void WithFileSizeLimit(size_t bytes, const std::function<void()>& body) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("getrlimit failed");
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
}
#endif

#ifndef _WIN32
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string SqliteToolAnswer(const std::string& path, const std::string& sql) {
  FILE* p = popen(("sqlite3 -batch " + ShellQuoted(path) + " " + ShellQuoted(sql) + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p))
    out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}
#endif
