#pragma once

#include <string>
#include <utility>

/// Outcome of an operation on a file or folder, or of starting a program to open one. When `ok` is
/// false, `error` is the system's code and `reason`, when not empty, says in words what the
/// system's text for that code would not ("is a FIFO, not a regular file", "is larger than 4 MiB").
/// `path` names the file, folder or address the operation was given. Not to be dropped: a failure
/// is either said to the user or ignored on purpose, where the caller writes why.
struct [[nodiscard]] FileResult {
  FileResult() = default;
  FileResult(bool ok_, int error_, std::string reason_ = {}) : ok(ok_), error(error_), reason(std::move(reason_)) {}
  explicit operator bool() const { return ok; }
  bool ok = true;
  int error = 0;
  std::string reason;
  std::string path;
};

/// `result` with `path` set.
inline FileResult AtPath(FileResult result, const std::string& path) {
  result.path = path;
  return result;
}
