/*
 * Runs a real mosquitto as a child process for the tests and reads its retained messages through
 * the mosquitto_sub tool. The constructor picks the port and writes the configuration once, so a
 * Start after a Stop comes back on the same port with the same settings. The child's pid links the
 * two: above zero there is a process to end, -1 means none. The queries connect to that port, so
 * they need a started broker to find anything.
 */
#include "e2e/broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "e2e/program_runner.h"
#include "support/test_support.h"

namespace {

bool Listens(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

Broker::Broker(std::string dir, std::string extra) : dir_(std::move(dir)), port_(FreePort()) {
  const passwd* pw = getpwuid(getuid());
  // Run as root, the broker would switch to the user "mosquitto", who cannot read our folder.
  const std::string user = pw ? std::string("user ") + pw->pw_name + "\n" : "";
  WriteWholeFile(dir_ + "/broker.conf", "listener " + std::to_string(port_) + " 127.0.0.1\n" + user +
                                            "persistence false\nlog_dest file " + dir_ + "/broker.log\n" + extra);
}

Broker::~Broker() {
  if (pid_ > 0) Stop(SIGKILL);
}

void Broker::Start() {
  pid_ = fork();
  if (pid_ == 0) {
    const std::string conf = dir_ + "/broker.conf";
    // Its start-up warnings go to its own file, not into the test's output.
    const std::string out = dir_ + "/broker.out";
    if (std::freopen(out.c_str(), "a", stdout)) dup2(fileno(stdout), fileno(stderr));
    execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // An accepted connection proves readiness. On a timeout pid_ is already set, so the destructor
  // still ends the child.
  if (!WaitFor([&] { return Listens(port_); }, std::chrono::seconds(10)))
    throw std::runtime_error("the broker did not start: " + ReadWholeFile(dir_ + "/broker.log"));
}

void Broker::Stop(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  // Reaping waits until the process is gone, so its listening socket is closed before Start binds
  // the port again.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Broker::Retained(const std::string& topic, std::chrono::seconds wait) const {
  std::string out = Capture("mosquitto_sub " + client_options + " -h 127.0.0.1 -p " + std::to_string(port_) + " -t '" +
                            topic + "' --retained-only -C 1 -W " + std::to_string(wait.count()) + " 2>/dev/null");
  // Drops the newline mosquitto_sub adds, so "online\n" compares equal to "online".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Without -C nothing ends the listing early, so a call takes the full 2 s of -W.
std::string Broker::RetainedLines(const std::string& filter) const {
  return Capture("mosquitto_sub " + client_options + " -h 127.0.0.1 -p " + std::to_string(port_) + " -t '" + filter +
                 "' --retained-only -v -W 2 2>/dev/null");
}

void MakeBrokerPasswordFile(const std::string& path, const std::string& user, const std::string& password) {
  const std::string command = "mosquitto_passwd -c -b '" + path + "' '" + user + "' '" + password + "' 2>&1";
  Capture(command);
}
