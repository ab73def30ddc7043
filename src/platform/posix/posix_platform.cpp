/*
 * Supplies the program's clock, standard folders, program start, termination signals, socket
 * checks and library loading on POSIX calls. The folder functions build on each other, from the
 * home folder to the configuration folder to the documents folder, and give an empty string when
 * the environment names no usable home. Programs start detached through a double fork, with a pipe
 * bringing back a failed exec, and opening a target on the desktop uses the same path. Termination
 * signals become bytes on a socket pair, so that an event loop can wait for them beside its other
 * descriptors. The two ends of that pair are the state that the signal functions share.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Counts from an arbitrary start and is not moved when the wall clock is set, so only differences
// between two readings mean anything.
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
  // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
  dt.year = parts.tm_year + 1900;
  dt.month = parts.tm_mon + 1;
  dt.day = parts.tm_mday;
  dt.hour = parts.tm_hour;
  dt.minute = parts.tm_min;
  dt.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
  dt.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return dt;
}

LocalDateTime LocalTimeAt(int64_t unix_seconds, int* utc_offset_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  tm parts{};
  localtime_r(&t, &parts);
  // The offset is the one in force at that moment, daylight saving included, and is positive east
  // of Greenwich: 3600 for UTC+1.
  if (utc_offset_seconds) *utc_offset_seconds = static_cast<int>(parts.tm_gmtoff);
  return LocalDateTime{parts.tm_year + 1900,
                       parts.tm_mon + 1,
                       parts.tm_mday,
                       parts.tm_hour,
                       parts.tm_min,
                       parts.tm_sec > 59 ? 59 : parts.tm_sec,
                       0};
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
  // Callers append "/..." and compare with this text, so "/home/u//" becomes "/home/u"; a lone "/"
  // stays.
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  return home;
}

std::string AppDataFolder() {
  std::string dir = GetEnv("XDG_CONFIG_HOME");
  // A relative value is ignored, since it would change its meaning with the working folder.
  if (!dir.empty() && dir[0] == '/') return dir;
  std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.config";
}

// The documents folder as xdg-user-dirs records it: a line XDG_DOCUMENTS_DIR="$HOME/Docs".
static std::string UserDirsDocuments(const std::string& home) {
  std::string config = AppDataFolder();
  if (config.empty()) return "";
  std::string text;
  if (!ReadRegularFile(config + "/user-dirs.dirs", &text, 64 * 1024).ok) return "";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // rfind from position 0 tests only the start of the line, so commented or indented entries are
    // passed over.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Drops the five characters of "$HOME": with home "/home/u", "$HOME/Docs" becomes
    // "/home/u/Docs".
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // An entry that points at the home folder itself means that no separate documents folder is
    // set. The first matching line decides; if it is refused, the caller falls back to "Documents"
    // under home.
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
  // readlink writes no terminator, so the length has to come from its result. The folder keeps its
  // final slash, as "./" does, and a file name can be appended directly: "/opt/app/tavrel" gives
  // "/opt/app/".
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whatever is not a folder counts, a FIFO or device too. stat follows links, so a link to nothing
// counts as absent.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileResult CreateFolders(const std::string& path) {
  if (path.empty()) return AtPath({false, ENOENT}, path);
  // Starting at 1 keeps the leading slash from yielding an empty part: "/a/b" makes "/a", then
  // "/a/b". Parts that exist already are passed over.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return AtPath({false, errno}, path);
    }
  }
  // mkdir reports EEXIST for a plain file as well, so only this look tells whether the last part
  // really is a folder.
  if (!FolderExists(path)) return AtPath({false, ENOTDIR, "something else of that name is in the way"}, path);
  return AtPath({}, path);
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

namespace {

// The program named on a script's "#!" line, empty when it has none.
std::string InterpreterOf(const std::string& script) {
  int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char head[256];
  ssize_t got = read(fd, head, sizeof head);
  close(fd);
  if (got < 2 || head[0] != '#' || head[1] != '!') return {};
  std::string_view line(head + 2, static_cast<size_t>(got) - 2);
  // Without a line end in the 256 bytes read, the whole remainder is taken as the line.
  line = line.substr(0, line.find('\n'));
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  line = line.substr(first);
  // Only the first word is the interpreter: "#! /usr/bin/env python3" gives "/usr/bin/env".
  return std::string(line.substr(0, line.find_first_of(" \t")));
}

// Words for the failures whose system text would send the user to the wrong file.
std::string ExecFailureReason(const std::string& program, int error) {
  // exec reports ENOENT for a missing interpreter too. When the program itself is there, the fault
  // lies with what its first line names.
  if (error == ENOENT && access(program.c_str(), F_OK) == 0) {
    const std::string interpreter = InterpreterOf(program);
    // A script saved with Windows line ends names "/bin/sh\r", which no system has.
    if (!interpreter.empty() && interpreter.back() == '\r')
      return "its #! line ends in a carriage return (Windows line ends)";
    if (!interpreter.empty()) return "its interpreter " + interpreter + " cannot be started";
  }
  if (error == ENOEXEC) return "it is neither a program nor a script with an interpreter line (#!)";
  return {};
}

}  // namespace

// Success means that the exec took place, not that the program then did its work; its exit status
// is never seen here.
FileResult StartProgram(const std::string& program, const std::vector<std::string>& args) {
  auto failed = [&program](int error) { return AtPath({false, error, ExecFailureReason(program, error)}, program); };
  struct stat st {};
  if (stat(program.c_str(), &st) != 0) return failed(errno);
  // exec would say "Permission denied" of a folder.
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  // Built before the fork, because a child forked from a process with several threads may only
  // make async-signal-safe calls, and allocating memory is not one. The pointers borrow from
  // program and args.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The grandchild reports a failed exec through this pipe; a successful exec closes it silently,
  // so the parent learns either without waiting for the program to end.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return failed(errno);
  // Double fork: the grandchild runs the program and is adopted by init, which reaps it, so a
  // script that runs for hours never leaves a zombie and we never wait for it.
  pid_t child = fork();
  if (child < 0) {
    // The closes below may change errno, so it is kept first.
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return failed(error);
  }
  if (child == 0) {
    close(report[0]);
    // A session of its own detaches the program from our terminal, so a Ctrl+C there does not
    // reach it.
    setsid();
    // The signal mask survives exec; without this the program would start with the signals blocked
    // that the calling thread blocks.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(program.c_str(), argv.data());
      int err = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
      // _exit skips the exit handlers and stdio buffers copied from the parent, which would
      // otherwise run or be flushed a second time.
      _exit(127);
    }
    if (grandchild < 0) {
      int err = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
    }
    // Leaving at once orphans the grandchild and lets the parent's waitpid return without delay.
    _exit(0);
  }
  // The parent's own write end must go before the read, which would otherwise never see end of
  // file.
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
  // A whole int is the errno of a failed exec or second fork. End of file with a clean exit of the
  // child means that the program runs; anything else is reported as ECHILD.
  if (got == static_cast<ssize_t>(sizeof err)) return failed(err);
  if (got != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed(ECHILD);
  return AtPath({}, program);
}

void NameThisThread(const char* name) {
  // A name longer than the kernel keeps is refused whole, so it is cut here.
  char kept[16];
  std::snprintf(kept, sizeof kept, "%s", name);
  pthread_setname_np(pthread_self(), kept);
}

FileResult StartCommandLine(const std::string& command_line, bool) {
  return AtPath({false, ENOSYS, "command lines start only on Windows"}, command_line);
}

namespace {
// The signal handler writes to end 0 and the event loop reads from end 1; -1 means that the pair
// is not made yet.
int g_termination_fds[2] = {-1, -1};
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnTerminationSignal(int) {
  // Only async-signal-safe work here: wake the event loop.
  const char one = 1;
  [[maybe_unused]] ssize_t n = ::write(g_termination_fds[0], &one, 1);
}
}  // namespace

int WatchTerminationRequests() {
  // The pair is made once; later calls hand out the same descriptor.
  if (g_termination_fds[1] >= 0) return g_termination_fds[1];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termination_fds) != 0) return -1;
  // Handlers go in only after the pair exists, since a signal may arrive at once and the handler
  // writes to it.
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted calls such as read resume by themselves instead of failing with EINTR; poll still
  // returns.
  sa.sa_flags = SA_RESTART;
  for (int sig : kTerminationSignals)
    sigaction(sig, &sa, nullptr);
  return g_termination_fds[1];
}

// Call it once the descriptor is reported readable, since the read waits when nothing is there.
// One read takes up to 16 bytes, so several signals in a row merge into one request.
void TakeTerminationRequests(int descriptor) {
  char buffer[16];
  [[maybe_unused]] ssize_t n = ::read(descriptor, buffer, sizeof buffer);
}

// Gives the signals back their default action, so that the next one ends the process directly.
void StopWatchingTerminationRequests() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : kTerminationSignals)
    sigaction(sig, &sa, nullptr);
}

void ShutdownSending(intptr_t socket) {
  ::shutdown(static_cast<int>(socket), SHUT_WR);
}

bool SocketConnectionEnded(intptr_t socket, int* error) {
  *error = 0;
  // POLLHUP and POLLERR are reported without being asked for, and the zero timeout makes this a
  // look without waiting. A peer that has only finished sending shows as readable, not as ended.
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLERR))) return false;
  // SO_ERROR hands over the pending error and clears it, so a second call may report 0 for the
  // same connection.
  socklen_t size = sizeof *error;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, error, &size) != 0) *error = 0;
  return true;
}

const char* TextLineEnd() {
  return "\n";
}

int ErrorCode(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileTooLarge:
      return EFBIG;
    case ErrorKind::NoMemory:
      return ENOMEM;
    case ErrorKind::NotText:
      break;
  }
  return EILSEQ;
}

Opening FolderOpening(const std::string& folder) {
  return {"", false, folder};
}

Opening HelpOpening(const std::string& program_folder) {
  return {"", false, program_folder + "tavrel.html"};
}

Opening WebOpening(const std::string& address) {
  return {"", false, address};
}

bool StartsScriptsByCommandLine() {
  return false;
}

// The first installed opener decides; when it fails to start, the later ones are not tried.
// Success tells that the opener started, not that it could show the target.
FileResult OpenWithDesktop(const std::string& target) {
  for (const char* opener : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/usr/bin/gio"}) {
    if (access(opener, X_OK) != 0) continue;
    // gio needs the subcommand "open" before the target, while xdg-open takes the target alone.
    const FileResult started =
        std::string(opener) == "/usr/bin/gio" ? StartProgram(opener, {"open", target}) : StartProgram(opener, {target});
    if (started) return AtPath({}, target);
    return AtPath({false, started.error, std::string("could not start ") + opener}, target);
  }
  return AtPath({false, ENOENT, "no program to open it (xdg-open or gio) is installed"}, target);
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // Clears an older message, so that a later dlerror speaks of this call.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the library's symbols out of those loaded later.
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
  // A symbol whose address is null counts as missing; dlerror may then have no message, hence the
  // substitute text.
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
  // The copy beside the program comes first. The bare name has no slash, so dlopen looks for it
  // along the system's library search path.
  return {ExecutableFolder() + DriverLibraryName(), DriverLibraryName()};
}

int DefaultHttpPort() {
  return 8080;
}

}  // namespace platform
