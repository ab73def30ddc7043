/*
 * Passes file operations to the system's implementation in `os` and adds the caller's path to the
 * result, which FileOperationErrorText prints.
 */
#include "platform/os_files.h"
#include "platform/platform.h"

namespace platform {

FileResult WriteFileAtomic(const std::string& path, const std::string& bytes) {
  return AtPath(os::WriteFileAtomic(path, bytes), path);
}

// ReadFile comes through here with a flag of its own, so an oversized file reaches its callers cut
// short, not as a failure.
FileResult ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes, bool* truncated) {
  return AtPath(os::ReadRegularFile(path, bytes, max_bytes, truncated), path);
}

FileResult WriteRegularFile(const std::string& path, const std::string& bytes, bool executable) {
  return AtPath(os::WriteRegularFile(path, bytes, executable), path);
}

FileResult AppendRegularFile(const std::string& path, const std::string& bytes) {
  return AtPath(os::AppendRegularFile(path, bytes), path);
}

FileResult RemoveFile(const std::string& path) {
  return AtPath(os::RemoveFile(path), path);
}

}  // namespace platform
