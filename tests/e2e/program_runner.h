#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

/// The real tavrel binary, started offscreen with the simulated driver in a home folder of its own.
class ProgramRunner {
 public:
  explicit ProgramRunner(std::string home);
  ~ProgramRunner();

  std::map<std::string, std::string> env;          ///< added to the program's environment
  std::string program;                             ///< what to start; empty: the build's tavrel
  std::string output_name = "program-output.txt";  ///< in the home folder: two copies there need two
  /// Writes Tavrel.ini into the configuration folder before the start.
  void WriteConfig(const std::string& text);
  void Start(const std::vector<std::string>& args = {});
  /// Sends a signal to the program.
  void Signal(int sig);
  /// Waits for the program to end; its exit code, or -signal, or INT_MIN on timeout.
  int Wait(std::chrono::milliseconds timeout);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string output() const;  ///< what it printed to stdout and stderr

  const std::string& home() const { return home_; }
  std::string config_dir() const { return home_ + "/.config/Quarvenn/Tavrel"; }
  std::string data_dir() const { return home_ + "/Documents/Quarvenn/Tavrel"; }

 private:
  std::string home_;
  pid_t pid_ = -1;
};

/// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreePort();

/// Runs a command and returns what it printed on stdout.
std::string Capture(const std::string& command);

/// The lines of a text file.
std::vector<std::string> ReadLines(const std::string& path);

/// How many readings the simulated driver noted in its call log (TAVREL_SIM_CALL_LOG).
long Reads(const std::string& call_log);

/// How many of `lines` are `what`.
long Count(const std::vector<std::string>& lines, const std::string& what);

/// How often `what` stands in `text`, overlaps counted.
long CountOf(const std::string& text, const std::string& what);
