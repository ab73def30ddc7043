#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/platform.h"

namespace platform {

uint64_t SystemClock::TickMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

LocalDateTime SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalDateTime dt;
  dt.year = parts.tm_year + 1900;
  dt.month = parts.tm_mon + 1;
  dt.day = parts.tm_mday;
  dt.hour = parts.tm_hour;
  dt.minute = parts.tm_min;
  dt.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
  dt.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return dt;
}

char PathDelimiter() {
  return '/';
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

static std::string HomeFolder() {
  std::string home = GetEnv("HOME");
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  return home;
}

std::string AppDataFolder() {
  std::string dir = GetEnv("XDG_CONFIG_HOME");
  if (!dir.empty() && dir[0] == '/') return dir;
  std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.config";
}

// The documents folder as xdg-user-dirs records it: a line XDG_DOCUMENTS_DIR="$HOME/Docs".
static std::string UserDirsDocuments(const std::string& home) {
  std::string config = AppDataFolder();
  if (config.empty()) return "";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/' && v != home && v != home + "/") return v;
    return "";
  }
  return "";
}

std::string DocumentsFolder() {
  std::string home = HomeFolder();
  std::string dir = UserDirsDocuments(home);
  if (!dir.empty()) return dir;
  return home.empty() ? "" : home + "/Documents";
}

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return FolderExists(path);
}

int LastErrorCode() {
  return errno;
}

std::string SystemErrorText(int code) {
  char buf[256];
  // The GNU variant may return a static text instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(code, buf, sizeof buf);
#else
  if (strerror_r(code, buf, sizeof buf) != 0) return "Unknown error " + std::to_string(code);
  return buf;
#endif
}

static bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary files are named ".<name>.tavrel-save-XXXXXX", a name nobody else gives a file.
static constexpr std::string_view kTempInfix = ".tavrel-save-";

// A writer killed between creating its temporary file and the rename leaves the file behind;
// without this, every such kill would leave one more of them for good.
static void RemoveStaleTempFiles(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + name + std::string(kTempInfix);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view file = entry->d_name;
    if (file.size() != prefix.size() + 6 || file.substr(0, prefix.size()) != prefix) continue;
    const std::string_view suffix = file.substr(prefix.size());
    // mkstemp's replacement of "XXXXXX": letters and digits only.
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      unlink((folder + std::string(file)).c_str());
  }
  closedir(dir);
}

// The file a path names once its symbolic links are followed, so that a save replaces the file
// the user linked to and the link stays. Fails with ELOOP on a cycle.
static bool FollowLinks(std::string* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    ssize_t n = readlink(path->c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return true;  // changed under us: write the path
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') target = path->substr(0, path->rfind('/') + 1) + target;
    *path = target;
  }
  errno = ELOOP;
  return false;
}

FileResult WriteFileAtomic(const std::string& link_path, const std::string& bytes) {
  std::string path = link_path;
  if (!FollowLinks(&path)) return {false, errno};
  std::string folder = path.substr(0, path.rfind('/') + 1);
  std::string name = path.substr(folder.size());
  RemoveStaleTempFiles(folder, name);
  std::string tmp = folder + "." + name + std::string(kTempInfix) + "XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return {false, errno};
  // The new file keeps the old one's permissions (and owner, where we may set it).
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    [[maybe_unused]] int owner_kept = fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
  } else {
    fchmod(fd, 0644);
  }
  int err = 0;
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(tmp.c_str());
    return {false, err};
  }
  // Make the rename itself durable.
  int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

FileResult ReadFile(const std::string& path, std::string* bytes, size_t max_bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, errno};
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return {false, EISDIR};
  }
  bytes->clear();
  char buf[65536];
  while (bytes->size() < max_bytes) {
    size_t want = std::min(sizeof buf, max_bytes - bytes->size());
    ssize_t n = read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return {false, err};
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return {};
}

FileResult ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes) {
  bytes->clear();
  // Looked at before opening: opening a device can act on it.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {false, errno};
  if (!S_ISREG(st.st_mode)) return {false, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) return {false, EFBIG};
  // Without O_NONBLOCK a FIFO put there since the look would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {false, errno};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {false, EINVAL};
  }
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      bytes->clear();
      return {false, err};
    }
    if (n == 0) break;
    // It may have grown since the look.
    if (bytes->size() + static_cast<size_t>(n) > max_bytes) {
      close(fd);
      bytes->clear();
      return {false, EFBIG};
    }
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return {};
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (access(program.c_str(), X_OK) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The grandchild reports a failed exec through this pipe; a successful exec closes it silently.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  // Double fork: the grandchild runs the program and is adopted by init, which reaps it, so a
  // script that runs for hours never leaves a zombie and we never wait for it.
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(program.c_str(), argv.data());
      int err = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
      _exit(127);
    }
    if (grandchild < 0) {
      int err = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartCommandLine(const std::string&, bool) {
  return false;
}

bool OpenWithDesktop(const std::string& target) {
  for (const char* opener : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/usr/bin/gio"}) {
    if (access(opener, X_OK) != 0) continue;
    if (std::string(opener) == "/usr/bin/gio") return StartProgram(opener, {"open", target});
    return StartProgram(opener, {target});
  }
  return false;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  dlerror();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib && error) {
    const char* why = dlerror();
    *error = why ? why : "unknown reason";
  }
  return lib;
}

void* LibrarySymbol(void* library, const char* name, std::string* error) {
  dlerror();
  void* sym = dlsym(library, name);
  if (!sym && error) {
    const char* why = dlerror();
    *error = why ? why : std::string("symbol not found: ") + name;
  }
  return sym;
}

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

std::string DriverLibraryName() {
  return "libRododiRover.so";
}

std::vector<std::string> DriverLibraryCandidates() {
  return {ExecutableFolder() + DriverLibraryName(), DriverLibraryName()};
}

int DefaultHttpPort() {
  return 8080;
}

}  // namespace platform
