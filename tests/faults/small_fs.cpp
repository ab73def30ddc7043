#include "faults/small_fs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Options(size_t bytes) {
  return "size=" + std::to_string(bytes) + ",mode=0755";
}

std::string Reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string& SmallFileSystem::Unavailable() {
  static std::string reason = "the mount namespace was not set up";
  return reason;
}

SmallFileSystem::SmallFileSystem(std::string folder, size_t bytes) : folder_(std::move(folder)), bytes_(bytes) {
  if (::mount("tavrel-faults", folder_.c_str(), "tmpfs", 0, Options(bytes_).c_str()) != 0) {
    error_ = Reason("mount tmpfs");
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::SetReadOnly(bool read_only) {
  unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
  if (::mount("tavrel-faults", folder_.c_str(), "tmpfs", flags, Options(bytes_).c_str()) == 0) return true;
  error_ = Reason("remount");
  return false;
}

bool SmallFileSystem::Fill() {
  const std::string path = folder_ + "/filler";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error_ = Reason("open filler");
    return false;
  }
  // Down to single bytes, so that not even the tail of a page is left.
  std::vector<char> block(65536, 'x');
  for (size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  const bool full = errno == ENOSPC;
  if (!full) error_ = Reason("fill");
  ::close(fd);
  return full;
}

void SmallFileSystem::Unfill() {
  ::unlink((folder_ + "/filler").c_str());
}
