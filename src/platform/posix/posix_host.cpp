#include <sys/stat.h>
#include <sys/utsname.h>

#include "platform/platform.h"

namespace platform {

std::string HostName() {
  utsname names{};
  if (uname(&names) != 0) return "";
  return names.nodename;
}

bool ReadableByOthers(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace platform
