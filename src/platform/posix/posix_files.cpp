#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <vector>

#include "platform/os_files.h"
#include "platform/platform.h"

namespace platform {

namespace {

FileResult NotRegular(mode_t mode) {
  const char* what = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a FIFO"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "something else";
  return {false, S_ISDIR(mode) ? EISDIR : EINVAL, std::string("is ") + what + ", not a regular file"};
}

FileResult TooLarge(size_t max_bytes) {
  return {false, EFBIG, "is larger than " + SizeText(max_bytes)};
}

// Opens `path` only when it is a regular file, after its symbolic links. Looked at before the open,
// since opening a device can act on it; opened without blocking, since a FIFO put there since the
// look would wait for its other end; looked at again on the open descriptor.
int OpenRegular(const std::string& path, int flags, mode_t mode, FileResult* failure, bool* created = nullptr) {
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && !(errno == ENOENT && (flags & O_CREAT))) {
    *failure = {false, errno};
    return -1;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    *failure = NotRegular(st.st_mode);
    return -1;
  }
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    *failure = {false, errno};
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *failure = NotRegular(st.st_mode);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (created) *created = !exists;
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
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

// Reads into `out` until end of file or `limit` bytes; false with errno on a failed read.
bool ReadUpTo(int fd, std::string* out, size_t limit) {
  char buf[65536];
  while (out->size() < limit) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Temporary files are named ".<name>.tavrel-save-XXXXXX", a name nobody else gives a file.
constexpr std::string_view kTempInfix = ".tavrel-save-";

// A writer killed between creating its temporary file and the rename leaves the file behind;
// without this, every such kill would leave one more of them for good.
void RemoveStaleTempFiles(const std::string& folder, const std::string& name) {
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
bool FollowLinks(std::string* path) {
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

}  // namespace

FileResult os::WriteFileAtomic(const std::string& link_path, const std::string& bytes) {
  std::string path = link_path;
  if (!FollowLinks(&path)) return {false, errno};
  // The rename would put a file in the place of a FIFO or a device node.
  struct stat old {};
  const bool exists = stat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return NotRegular(old.st_mode);
  std::string folder = path.substr(0, path.rfind('/') + 1);
  std::string name = path.substr(folder.size());
  RemoveStaleTempFiles(folder, name);
  std::string tmp = folder + "." + name + std::string(kTempInfix) + "XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return {false, errno};
  // The new file keeps the old one's permissions (and owner, where we may set it).
  if (exists) {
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
  int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

FileResult os::ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes, bool* truncated) {
  bytes->clear();
  if (truncated) *truncated = false;
  FileResult r;
  int fd = OpenRegular(path, O_RDONLY, 0, &r);
  if (fd < 0) return r;
  struct stat st {};
  if (!truncated && fstat(fd, &st) == 0 && static_cast<uintmax_t>(st.st_size) > max_bytes) {
    close(fd);
    return TooLarge(max_bytes);
  }
  // One byte beyond the limit tells a larger file, which may have grown since the look.
  const size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  if (!ReadUpTo(fd, bytes, limit)) {
    r = {false, errno};
    close(fd);
    bytes->clear();
    return r;
  }
  close(fd);
  if (bytes->size() > max_bytes) {
    if (!truncated) {
      bytes->clear();
      return TooLarge(max_bytes);
    }
    bytes->resize(max_bytes);
    *truncated = true;
  }
  return {};
}

FileResult os::WriteRegularFile(const std::string& path, const std::string& bytes, bool executable) {
  FileResult r;
  bool created = false;
  int fd = OpenRegular(path, O_WRONLY | O_CREAT, executable ? 0777 : 0666, &r, &created);
  if (fd < 0) return r;
  int err = 0;
  if (ftruncate(fd, 0) != 0 || !WriteAll(fd, bytes)) err = errno;
  // As the user's own scripts are: run by all, written by the owner, whatever the umask says.
  if (err == 0 && executable) fchmod(fd, 0755);
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    if (created) unlink(path.c_str());
    return {false, err};
  }
  return {};
}

FileResult os::AppendRegularFile(const std::string& path, const std::string& bytes) {
  FileResult r;
  int fd = OpenRegular(path, O_WRONLY | O_APPEND, 0, &r);
  if (fd < 0) return r;
  struct stat st {};
  const bool sized = fstat(fd, &st) == 0;
  int err = 0;
  if (!WriteAll(fd, bytes)) {
    err = errno;
    // A torn record would glue the next line onto it; a full disk must not damage the file.
    if (sized) {
      [[maybe_unused]] int cut = ftruncate(fd, st.st_size);
    }
  }
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return {false, err};
  return {};
}

FileLock::Outcome FileLock::Lock(const std::string& path, int wait_ms, FileResult* failure) {
  Unlock();
  FileResult r;
  // Held through a descriptor that cannot write: one open for writing for the whole run would keep
  // the file system from being made read-only. flock takes any descriptor.
  int fd = OpenRegular(path, O_RDONLY | O_CREAT, 0666, &r);
  // A lock file that is there already locks as well in a folder that cannot be written.
  if (fd < 0 && (r.error == EROFS || r.error == EACCES)) fd = OpenRegular(path, O_RDONLY, 0, &r);
  if (fd < 0) {
    if (failure) *failure = r;
    return Outcome::Failed;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      if (failure) *failure = {false, errno};
      close(fd);
      return Outcome::Failed;
    }
    if (std::chrono::steady_clock::now() >= end) {
      if (failure) *failure = {false, EWOULDBLOCK};
      close(fd);
      return Outcome::Busy;
    }
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  handle_ = fd;
  path_ = path;
  return Outcome::Held;
}

void FileLock::Unlock() {
  if (handle_ == kNone) return;
  close(static_cast<int>(handle_));  // drops the lock
  handle_ = kNone;
}

FileResult FileLock::WriteNote(const std::string& text) {
  if (handle_ == kNone) return {false, EBADF};
  // Closing this other descriptor keeps the lock: flock belongs to the holder's open file.
  return WriteRegularFile(path_, text);
}

int CurrentProcessId() {
  return static_cast<int>(getpid());
}

FileResult os::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {false, errno};
  return {};
}

std::vector<std::string> FileNamesIn(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(name.size() - suffix.size()) == suffix)
      names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace platform
