/*
 * Runs a program as a child process for the tests and gives them helpers to watch it from outside.
 * Start forks with stdout and stderr going to one file in the home folder, which output() reads
 * afresh, so it also works while the child runs. pid_ is above zero from a successful fork until
 * Wait reaps the child; Signal and the destructor act only in that state.
 */
#include "e2e/program_runner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

ProgramRunner::ProgramRunner(std::string home) : home_(std::move(home)) {}

ProgramRunner::~ProgramRunner() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ProgramRunner::Start(const std::vector<std::string>& args) {
  std::string program = this->program.empty() ? platform::ExecutableFolder() + "tavrel" : this->program;
  std::map<std::string, std::string> vars = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", ""},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"TAVREL_DRIVER", platform::ExecutableFolder() + "libtavrel_sim.so"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
  };
  // Entries of env win over the defaults above, and an empty value removes the variable from the
  // child.
  for (const auto& [k, v] : env)
    vars[k] = v;
  std::string out = home_ + "/" + output_name;
  pid_ = fork();
  if (pid_ == 0) {
    for (const auto& [k, v] : vars) {
      if (v.empty())
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    FILE* f = freopen(out.c_str(), "w", stdout);
    (void)f;
    // Sharing one descriptor, and so one file offset, keeps the two streams from overwriting each
    // other.
    dup2(fileno(stdout), fileno(stderr));
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stdio buffers inherited from
    // the test process.
    _exit(127);
  }
}

void ProgramRunner::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

// A timeout leaves pid_ as it is, so Wait(0ms) serves to ask whether the child still runs. Death
// by SIGKILL gives -9.
int ProgramRunner::Wait(std::chrono::milliseconds timeout) {
  int status = 0;
  int result = INT_MIN;
  WaitFor(
      [&] {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r != pid_) return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        pid_ = -1;
        return true;
      },
      timeout);
  return result;
}

void ProgramRunner::WriteConfig(const std::string& text) {
  std::filesystem::create_directories(config_dir());
  WriteWholeFile(config_dir() + "/Tavrel.ini", text);
}

long Count(const std::vector<std::string>& lines, const std::string& what) {
  return std::count(lines.begin(), lines.end(), what);
}

long CountOf(const std::string& text, const std::string& what) {
  long n = 0;
  // Moving on by one character counts overlaps: "aa" stands twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then tells which port it took.
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

std::string ProgramRunner::output() const {
  return ReadWholeFile(home_ + "/" + output_name);
}

// A file that cannot be opened gives no lines, so callers can poll a log before it exists.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

long Reads(const std::string& call_log) {
  const std::vector<std::string> lines = ReadLines(call_log);
  return std::count(lines.begin(), lines.end(), std::string("read"));
}
