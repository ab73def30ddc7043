/*
 * Reads, writes, replaces, appends to, locks and lists files through the wide Win32 calls, taking
 * UTF-8 paths and returning Win32 error codes in FileResult. Reading, writing in place, appending
 * and locking share one opening step that turns away folders, pipes and devices. Atomic
 * replacement instead fills a new file beside the target and renames it over the target, after
 * clearing leftovers of earlier writers. A lock lives in an open handle from Lock to Unlock, and a
 * note can be written only in between. NOMINMAX keeps windows.h from defining macros that would
 * break std::min.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_files.h"
#include "platform/platform.h"
#include "platform/win/wide.h"

namespace platform {

using win::Narrow;
using win::Widen;

namespace {

FileResult NotRegular(const char* what, int code) {
  return {false, code, std::string("is ") + what + ", not a regular file"};
}

FileResult TooLarge(size_t max_bytes) {
  return {false, ERROR_FILE_TOO_LARGE, "is larger than " + SizeText(max_bytes)};
}

// Call it straight after the failing call, before another API call replaces the code.
FileResult LastError() {
  return {false, static_cast<int>(GetLastError())};
}

// A path that is missing or cannot be looked at gives false, leaving the open that follows to
// report the reason.
bool IsFolder(const std::string& path) {
  const DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens `path` only when it is a file on a disk: not a folder, not a device name (CON, COM1, NUL,
// also with an extension), not a pipe. `disposition` is CreateFile's (OPEN_EXISTING, OPEN_ALWAYS).
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition, FileResult* failure,
                   bool* created = nullptr) {
  // CreateFile would answer a folder with a bare "access denied", so it is recognised first and
  // named.
  if (IsFolder(path)) {
    *failure = NotRegular("a folder", ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Sharing all three kinds of access lets others read, write, rename or delete the file
  // meanwhile. WriteNote depends on it: it opens the lock file for writing while the lock's handle
  // is open.
  HANDLE file = CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *failure = LastError();
    return file;
  }
  // With OPEN_ALWAYS a successful open leaves ERROR_ALREADY_EXISTS when the file was there. It has
  // to be read before any other call; OPEN_EXISTING succeeds only on a file that exists.
  const bool existed = disposition == OPEN_EXISTING || GetLastError() == ERROR_ALREADY_EXISTS;
  // Names such as NUL open without error, so only the type of the open handle tells them from
  // files.
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(file);
    *failure = NotRegular(type == FILE_TYPE_PIPE ? "a pipe" : "a device", ERROR_BAD_FILE_TYPE);
    return INVALID_HANDLE_VALUE;
  }
  if (created) *created = !existed;
  return file;
}

// Returns 0 on success or the Win32 code of the write that failed.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit length, so larger texts go in pieces of at most 1 GiB: 2.5 GiB
    // takes three writes.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return GetLastError();
    done += written;
  }
  return 0;
}

std::string TempNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the atomic counter separates threads: "notes.txt" in
  // process 4120 first gives "notes.txt.4120-1.tmp".
  return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
}

// A writer killed between creating its temporary file and the rename leaves the file behind;
// without this, every such kill would leave one more of them for good. A temporary file that
// another process still has open cannot be deleted, so only abandoned ones go.
void RemoveStaleTempFiles(const std::string& path) {
  // Both separators count: "C:\data\notes.txt" splits into "C:\data\" and the prefix "notes.txt.".
  const size_t cut = path.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string prefix = path.substr(folder.size()) + ".";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Widen(path + ".*-*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Narrow(found.cFileName);
    // The wildcard matches more than our own names, so each one is checked. The length test comes
    // first because the subtraction below would wrap on a shorter name.
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // The middle is TempNameBeside's "<process id>-<counter>".
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const size_t dash = middle.find('-');
    const bool digits =
        std::all_of(middle.begin(), middle.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    // Exactly one dash with digits on both sides is required: "4120-1" passes, while "4120-", "-1"
    // and "4-1-2" are left alone.
    if (name.compare(name.size() - 4, 4, ".tmp") != 0 || !digits || dash == 0 || dash == std::string::npos ||
        dash + 1 == middle.size() || middle.find('-', dash + 1) != std::string::npos)
      continue;
    DeleteFileW(Widen(folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

FileResult os::WriteFileAtomic(const std::string& path, const std::string& bytes) {
  if (IsFolder(path)) return NotRegular("a folder", ERROR_ACCESS_DENIED);
  RemoveStaleTempFiles(path);
  std::string tmp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Only a name that is already taken is worth another try, and each try counts up to a new name;
  // any other error ends the loop.
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = TempNameBeside(path);
    // CREATE_NEW never opens an existing file, and share mode 0 keeps others from opening or
    // deleting this one while it is written.
    file = CreateFileW(Widen(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return LastError();
  // The first error is the one kept: later steps are skipped or leave it as it is, but the handle
  // is closed in every case.
  DWORD err = WriteAll(file, bytes);
  if (err == 0 && !FlushFileBuffers(file)) err = GetLastError();
  // The handle must be closed before the move, since its share mode would make the rename fail.
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  if (err == 0 &&
      !MoveFileExW(Widen(tmp).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
  }
  if (err != 0) {
    DeleteFileW(Widen(tmp).c_str());
    return {false, static_cast<int>(err)};
  }
  return {};
}

FileResult os::ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes, bool* truncated) {
  bytes->clear();
  if (truncated) *truncated = false;
  FileResult r;
  HANDLE file = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, &r);
  if (file == INVALID_HANDLE_VALUE) return r;
  LARGE_INTEGER size{};
  // A caller without `truncated` wants the whole file or nothing, so a file known to be too large
  // is refused before reading.
  if (!truncated && GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    CloseHandle(file);
    return TooLarge(max_bytes);
  }
  // One byte beyond the limit tells a larger file, which may have grown since the look.
  const size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  char buf[65536];
  DWORD err = 0;
  while (bytes->size() < limit) {
    DWORD want = static_cast<DWORD>(std::min(sizeof buf, limit - bytes->size()));
    DWORD got = 0;
    if (!::ReadFile(file, buf, want, &got, nullptr)) {
      err = GetLastError();
      break;
    }
    // A successful read of no bytes is the end of the file.
    if (got == 0) break;
    bytes->append(buf, got);
  }
  CloseHandle(file);
  if (err != 0) {
    bytes->clear();
    return {false, static_cast<int>(err)};
  }
  // With max_bytes 100 the loop stops at 101 bytes, and that extra byte proves the file larger. It
  // is then cut back to 100, or refused when the caller did not ask for truncation. SIZE_MAX gets
  // no extra byte, as adding one would wrap to 0.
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

// Rewrites the file in place, so an existing one stays the same file; after an error only a file
// that this call created is deleted. The unnamed flag has no effect here.
FileResult os::WriteRegularFile(const std::string& path, const std::string& bytes, bool) {
  FileResult r;
  bool created = false;
  HANDLE file = OpenRegular(path, GENERIC_WRITE, OPEN_ALWAYS, &r, &created);
  if (file == INVALID_HANDLE_VALUE) return r;
  // OPEN_ALWAYS keeps the old content and the handle starts at offset 0, so setting the end there
  // empties the file before the write.
  DWORD err = SetEndOfFile(file) ? WriteAll(file, bytes) : GetLastError();
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  if (err != 0) {
    if (created) DeleteFileW(Widen(path).c_str());
    return {false, static_cast<int>(err)};
  }
  return {};
}

// The file must exist already; a missing one is an error and is not created.
FileResult os::AppendRegularFile(const std::string& path, const std::string& bytes) {
  FileResult r;
  HANDLE file = OpenRegular(path, GENERIC_WRITE, OPEN_EXISTING, &r);
  if (file == INVALID_HANDLE_VALUE) return r;
  // The size before the write is what a failure goes back to: if 30 of 50 bytes reach a file of
  // 1000, it is cut to 1000 again.
  LARGE_INTEGER old_size{};
  const bool sized = GetFileSizeEx(file, &old_size) != 0;
  LARGE_INTEGER zero{};
  DWORD err = SetFilePointerEx(file, zero, nullptr, FILE_END) ? WriteAll(file, bytes) : GetLastError();
  // A torn record would glue the next line onto it; a full disk must not damage the file.
  if (err != 0 && sized && SetFilePointerEx(file, old_size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  if (err != 0) return {false, static_cast<int>(err)};
  return {};
}

namespace {
// The locked byte lies far beyond any note, which stays readable: Windows locks are mandatory.
OVERLAPPED LockedRange() {
  // The two halves form one 64-bit offset, here 4 GiB. Windows allows locks beyond the end of a
  // file, and unlocking must name exactly the same range.
  OVERLAPPED range{};
  range.Offset = 0;
  range.OffsetHigh = 1;
  return range;
}
}  // namespace

FileLock::Outcome FileLock::Lock(const std::string& path, int wait_ms, FileResult* failure) {
  // One object holds at most one lock, so an earlier one is dropped even if the new attempt then
  // fails.
  Unlock();
  FileResult r;
  // Held through a handle that cannot write; the note is written through another one.
  HANDLE file = OpenRegular(path, GENERIC_READ, OPEN_ALWAYS, &r);
  if (file == INVALID_HANDLE_VALUE) {
    if (failure) *failure = r;
    return Outcome::Failed;
  }
  // The deadline is checked only after a failed attempt, so even a wait of 0 tries once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    OVERLAPPED range = LockedRange();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) break;
    const DWORD err = GetLastError();
    // These two codes mean that someone else holds the byte and waiting may help; others end the
    // attempt as Failed.
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
      if (failure) *failure = {false, static_cast<int>(err)};
      CloseHandle(file);
      return Outcome::Failed;
    }
    if (std::chrono::steady_clock::now() >= end) {
      if (failure) *failure = {false, ERROR_LOCK_VIOLATION};
      CloseHandle(file);
      return Outcome::Busy;
    }
    Sleep(10);
  }
  // Both members are set only once the lock is held, so a handle other than kNone means a held
  // lock.
  handle_ = reinterpret_cast<intptr_t>(file);
  path_ = path;
  return Outcome::Held;
}

void FileLock::Unlock() {
  if (handle_ == kNone) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED range = LockedRange();
  // Closing the handle would release the lock too, but Windows does not promise how soon;
  // unlocking first makes it free at once.
  UnlockFileEx(file, 0, 1, 0, &range);
  CloseHandle(file);
  handle_ = kNone;
}

// Works only while the lock is held, so that a process without it cannot overwrite the holder's
// note.
FileResult FileLock::WriteNote(const std::string& text) {
  if (handle_ == kNone) return {false, ERROR_INVALID_HANDLE};
  return WriteRegularFile(path_, text);
}

int CurrentProcessId() {
  return static_cast<int>(GetCurrentProcessId());
}

FileResult os::RemoveFile(const std::string& path) {
  if (!DeleteFileW(Widen(path).c_str())) {
    const DWORD error = GetLastError();
    // A file or folder that is already missing counts as success, since the wanted state is
    // reached.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return {false, static_cast<int>(error)};
  }
  return {};
}

std::vector<std::string> FileNamesIn(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> names;
  // A separator is added only where the folder lacks one: "C:\logs", "run" and ".txt" search for
  // "C:\logs\run*.txt".
  const bool delimited = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Widen(folder + (delimited ? "" : "\\") + prefix + "*" + suffix).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The pattern also matches short 8.3 names; only the long name counts.
    const std::string name = Narrow(found.cFileName);
    // The length test keeps prefix and suffix from sharing characters: "abc" does not match "ab"
    // with "bc".
    if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace platform
