// Runs the fault tests in a mount namespace of their own, so that the small file systems they
// mount are seen by nobody else and vanish with the process, whatever way it ends. As root the
// namespace is a plain one; otherwise a user namespace may allow it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "faults/small_fs.h"

namespace {

bool WriteText(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Must run before any thread starts: a user namespace is refused to a threaded process.
std::string EnterMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("no mount namespace for this user: ") + std::strerror(errno);
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("user namespace without an id map: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts cannot be made private: ") + std::strerror(errno);
  return {};
}

// Root reads and writes any file whatever its mode; without these two capabilities a file made
// read-only with chmod stays so for this process too, as for a normal user. Children that are
// started anew get them back.
void DropFilePermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    data[cap / 32].effective &= ~(1u << (cap % 32));
  ::syscall(SYS_capset, &header, data);
}

}  // namespace

int main(int argc, char** argv) {
  SmallFileSystem::Unavailable() = EnterMountNamespace();
  DropFilePermissionOverride();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
