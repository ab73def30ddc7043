/*
 * Reads the machine name and checks or changes file permissions through direct system calls,
 * reporting a failed call as an empty name or false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

std::string HostName() {
  utsname names{};
  if (uname(&names) != 0) return "";
  return names.nodename;
}

// Group counts as others: mode 0640 gives true, 0600 false.
bool ReadableByOthers(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool ReadOnlyFile(const std::string& path) {
  // The effective ids and capabilities decide, as they do for open().
  return ::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0 &&
         ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

bool TakeWritePermissionOf(const std::string& model, const std::string& path) {
  struct stat from {};
  struct stat to {};
  if (::stat(model.c_str(), &from) != 0 || ::stat(path.c_str(), &to) != 0 || to.st_uid != ::geteuid()) return false;
  const mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
  // Only write bits come from the model: mode 0755 with a 0444 model becomes 0555.
  return ::chmod(path.c_str(), (to.st_mode & 07777 & ~write_bits) | (from.st_mode & write_bits)) == 0;
}

}  // namespace platform
