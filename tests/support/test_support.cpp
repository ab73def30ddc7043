#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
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
