#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/file_result.h"
#include "common/launcher.h"

// Operating-system services behind one header; posix/ and win/ implement it.
namespace platform {

/// The monotonic tick and the local wall clock of this machine.
class SystemClock : public Clock {
 public:
  uint64_t TickMs() const override;
  LocalDateTime Now() const override;
  int64_t UnixMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

/// The local date and time at a moment given as seconds since 1970-01-01 00:00 UTC, and the
/// local offset from UTC at that moment in seconds (east positive).
LocalDateTime LocalTimeAt(int64_t unix_seconds, int* utc_offset_seconds = nullptr);

/// The moment a local date and time names, in UTC seconds. A time the clock repeats when it is set
/// back is taken at its first occurrence; one it skips when set forward counts from before the
/// change (02:30 on the spring day reads as 03:30).
int64_t UnixTimeOfLocal(const LocalDateTime& local);

/// "\" on Windows, "/" elsewhere.
char PathDelimiter();

// Texts inside the program are UTF-8, paths included. Files and HTTP bodies carry them in the
// system's code page: the ANSI code page on Windows, UTF-8 elsewhere (where the two conversions
// give back what they are given). Paths reach the system through this layer.

/// Text from a file or the driver as UTF-8. On Windows, bytes that are well-formed UTF-8 (a file an
/// editor saved as UTF-8) stay as they are, without a leading signature; all others are read in
/// the code page.
std::string FromSystemCodePage(std::string_view bytes);

/// UTF-8 text in the system's code page. A character that the code page lacks becomes what
/// `missing` makes of it, "?" without one.
std::string ToSystemCodePage(std::string_view utf8, std::string (*missing)(char32_t) = nullptr);

/// The system's code page by the name that HTTP's charset parameter gives it ("utf-8",
/// "windows-1252").
std::string SystemCharset();

/// The user's application-data folder (CSIDL_APPDATA; $XDG_CONFIG_HOME or ~/.config), no
/// trailing delimiter; empty when it cannot be named.
std::string AppDataFolder();

/// The user's documents folder (CSIDL_PERSONAL; the XDG documents folder or ~/Documents).
std::string DocumentsFolder();

/// The folder of the running program, with a trailing delimiter.
std::string ExecutableFolder();

/// Creates `path` with its missing parents; ok when it exists as a folder afterwards.
FileResult CreateFolders(const std::string& path);

bool FileExists(const std::string& path);  ///< a regular file (or anything but a folder)
bool FolderExists(const std::string& path);

/// The line end of the system's text files: "\r\n" on Windows, "\n" elsewhere.
const char* TextLineEnd();

/// Failures the program finds itself, as the system's codes so its message texts name them.
enum class ErrorKind { FileTooLarge, NoMemory, NotText };
int ErrorCode(ErrorKind kind);

/// The code of the last failed call of this thread (errno / GetLastError).
int LastErrorCode();

/// The system's message text for an error code.
std::string SystemErrorText(int code);

using ::FileResult;

/// The words for a failed operation: its reason, else the system's message text for its code.
std::string FileErrorText(const FileResult& result);

/// The message for a failed operation on the program's files: "Error in file operation ",
/// `operation`, ": ", its words, a line feed and its path.
std::string FileOperationErrorText(const std::string& operation, const FileResult& result);

/// "4 MiB", "64 KiB" or "1000 bytes": a size limit as a person reads it.
std::string SizeText(size_t bytes);

// The program's own files (settings, chart, logs, scripts, templates) go through the functions
// below. They take a regular file or a symbolic link to one, and refuse anything else (a folder, a
// FIFO, a device, a socket) with a reason, without opening a device and without ever waiting on a
// FIFO.

/// Reads a whole regular file of at most `max_bytes`. A larger one fails ("is larger than ..."),
/// or, when `truncated` is given, gives its first `max_bytes` and sets `*truncated`.
FileResult ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes, bool* truncated = nullptr);

/// The first `max_bytes` of a regular file.
inline FileResult ReadFile(const std::string& path, std::string* bytes, size_t max_bytes = SIZE_MAX) {
  bool truncated = false;
  return ReadRegularFile(path, bytes, max_bytes, &truncated);
}

/// Writes `bytes` to a temporary file in the folder of `path`, flushes it to disk and renames it
/// over `path`, so that `path` holds either its old or its new content, never a part. A symbolic
/// link is followed: its target is replaced and the link stays. The file keeps its permission bits
/// (a new one gets rw-r--r--). Something other than a regular file at `path` is left alone.
FileResult WriteFileAtomic(const std::string& path, const std::string& bytes);

/// Writes `bytes` into the regular file at `path` in place, creating it when it is missing
/// (rw-r--r--; rwxr-xr-x when `executable`, which an existing file is given too). A file this call
/// created is removed again when the write fails.
FileResult WriteRegularFile(const std::string& path, const std::string& bytes, bool executable = false);

/// Appends `bytes` to the existing regular file at `path`. A failed write cuts the file back to
/// its old length, so no torn line stays behind.
FileResult AppendRegularFile(const std::string& path, const std::string& bytes);
/// Deletes the file; ok when it is gone, also when there was none.
FileResult RemoveFile(const std::string& path);
/// The names of the files in `folder` (with its trailing delimiter or without) that begin with
/// `prefix` and end with `suffix`; none when the folder cannot be read.
std::vector<std::string> FileNamesIn(const std::string& folder, const std::string& prefix, const std::string& suffix);

/// An exclusive lock on a lock file (flock; LockFileEx on Windows), held until Unlock() or the
/// object's end. The system drops it when the process ends, however it ends, so a killed program
/// never leaves a stale lock behind; the file itself stays. Not inherited by started programs.
class FileLock {
 public:
  enum class Outcome { Held, Busy, Failed };

  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Takes the lock of `path`, creating the file when it is missing; tries for at most `wait_ms`.
  /// Busy: another holds it. Failed: the file cannot be opened. `failure` says which, in codes.
  Outcome Lock(const std::string& path, int wait_ms, FileResult* failure = nullptr);
  void Unlock();
  bool held() const { return handle_ != kNone; }
  /// Replaces the lock file's content while the lock is held: a note for whoever finds it busy.
  FileResult WriteNote(const std::string& text);

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
  std::string path_;
};

/// A descriptor that becomes readable when the process is asked to end (SIGTERM, SIGINT, SIGHUP),
/// for an event loop to watch; -1 where requests come otherwise (Windows: as window messages).
/// From the first call on those signals no longer end the process by themselves.
int WatchTerminationRequests();
/// Takes what made the descriptor readable, so it waits for the next request.
void TakeTerminationRequests(int descriptor);
/// The signals end the process again as they did before.
void StopWatchingTerminationRequests();

/// Ends the sending half of a connected socket: the peer reads the end of the data after all that
/// was sent.
void ShutdownSending(intptr_t socket);

/// True when the connection of `socket` is over as far as this system knows (refused, reset), with
/// the error still pending on it in `*error` (0: none or already taken). Never waits.
bool SocketConnectionEnded(intptr_t socket, int* error);

/// This process's id.
int CurrentProcessId();

/// Names the calling thread as `top -H`, debuggers and crash reports show it; at most 15 bytes are
/// kept (Linux keeps no more). Where the system cannot name threads nothing happens.
void NameThisThread(const char* name);

/// Starts `program` with `args` as its argument list (no shell in between) without waiting. The
/// child is reaped by the system, never left as a zombie. A failure carries the system's code and,
/// where its text would mislead, a reason in words (a script whose interpreter line names a missing
/// program); `path` is `program`.
FileResult StartProgram(const std::string& program, const std::vector<std::string>& args);

/// Windows only: starts a command line as CreateProcess takes it, without waiting; a failure carries
/// the system's code. Elsewhere it fails. `path` is the command line.
FileResult StartCommandLine(const std::string& command_line, bool show_window);

/// True on Windows, where a user's script (a .bat) starts through its command line.
bool StartsScriptsByCommandLine();

/// Opens a folder, file or web address with the desktop's opener; fails when no opener could be
/// started. What the opener then does with `target` is its own affair.
FileResult OpenWithDesktop(const std::string& target);

/// How this system opens a folder, the program's help beside it (`program_folder` ends with the
/// delimiter) and a web address: Windows starts explorer.exe, hh.exe with tavrel.chm and a hidden
/// "cmd.exe /c start"; elsewhere the desktop's opener takes the folder, tavrel.html or the address.
Opening FolderOpening(const std::string& folder);
Opening HelpOpening(const std::string& program_folder);
Opening WebOpening(const std::string& address);

/// A loaded shared library, or null with the loader's reason in `error`.
void* OpenLibrary(const std::string& path, std::string* error);
void* LibrarySymbol(void* library, const char* name, std::string* error);
void CloseLibrary(void* library);

/// The platform's file name of the probe driver library.
std::string DriverLibraryName();

/// Where the probe driver is looked for when TAVREL_DRIVER is not set: beside the executable,
/// then the plain name for the loader's own search path.
std::vector<std::string> DriverLibraryCandidates();

/// The value of an environment variable, empty when unset.
std::string GetEnv(const char* name);

/// The HTTP port used when the configuration names none: 80 on Windows, 8080 elsewhere (ports
/// below 1024 need privileges there).
int DefaultHttpPort();

/// This machine's host name as the system names it (the kernel's node name; the DNS host name on
/// Windows), in UTF-8; empty when it cannot be had.
std::string HostName();

/// True when users other than the file's owner may read it (its group or others have the read
/// bit). False when that cannot be told, and on Windows, whose access lists have no such bits.
bool ReadableByOthers(const std::string& path);

/// True when `path` exists and this process may not write it (its mode or read-only attribute, a
/// read-only file system).
bool ReadOnlyFile(const std::string& path);
/// Gives `path` the write permission `model` has (the mode's write bits; on Windows the read-only
/// attribute). Only for files of this user; false when it cannot be done.
bool TakeWritePermissionOf(const std::string& model, const std::string& path);

}  // namespace platform

namespace platform {
/// Launcher over the functions above.
class SystemLauncher : public Launcher {
 public:
  FileResult StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    return platform::StartProgram(program, args);
  }
  FileResult StartCommandLine(const std::string& command_line) override {
    return platform::StartCommandLine(command_line, true);
  }
  FileResult StartHiddenCommandLine(const std::string& command_line) override {
    return platform::StartCommandLine(command_line, false);
  }
  bool StartsScriptsByCommandLine() const override { return platform::StartsScriptsByCommandLine(); }
  FileResult OpenWithDesktop(const std::string& target) override { return platform::OpenWithDesktop(target); }
};
}  // namespace platform
