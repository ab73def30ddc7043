// The one reader and writer of the program's files: a regular file, or a link to one, and nothing
// else; a FIFO is never waited on, a device never opened, a folder never replaced.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Name indexes its table with these values, so the order here and there must stay the same.
enum class Thing { Fifo, Device, Folder, Socket };

// A kind of file system object and the exact words with which each call must refuse it.
struct Odd {
  Thing thing;
  const char* reason;
};

// Supplies the suffix of each parameterised test's name, so the strings have to be valid in a test
// name.
std::string Name(Thing thing) {
  const char* const names[] = {"Fifo", "Device", "Folder", "Socket"};
  return names[static_cast<int>(thing)];
}

// GoogleTest finds this overload by argument-dependent lookup and prints the reason in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Odd& o, std::ostream* os) {
  *os << o.reason;
}

// Puts the thing at `path`; a device is reached through a link, as a user's link would reach it.
void Make(Thing thing, const std::string& path) {
  switch (thing) {
    case Thing::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Thing::Device:
      std::filesystem::create_symlink("/dev/null", path);
      break;
    case Thing::Folder:
      std::filesystem::create_directory(path);
      break;
    case Thing::Socket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // sun_path is a short fixed array and strcpy checks no length. Strictly less leaves room for
      // the terminating NUL.
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      std::strcpy(addr.sun_path, path.c_str());
      // bind is what creates the socket's entry in the file system. Closing the descriptor does
      // not remove it, so a socket that nobody listens on stays at the path.
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      close(fd);
      break;
    }
  }
}

// What lies at the path, by the same names.
std::string Kind(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so the device case reports "link". That lets the comparison
  // before and after notice a link that was replaced by a file.
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISSOCK(st.st_mode)) return "socket";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

class NotARegularFile : public testing::TestWithParam<Odd> {};

TEST_P(NotARegularFile, IsRefusedInWordsByEveryReaderAndWriterAndStaysAsItWas) {
  TempDir dir;
  const std::string path = dir / "x";
  Make(GetParam().thing, path);
  const std::string before = Kind(path);
  // Starts with content so that the check after the loop can tell that a refused read empties the
  // buffer.
  std::string bytes = "stale";
  bool truncated = false;
  // Kept as functions so that each call runs inside the loop, under its own trace and with the
  // kind checked straight after it.
  const std::pair<const char*, std::function<platform::FileResult()>> calls[] = {
      {"read", [&] { return platform::ReadRegularFile(path, &bytes, 1000); }},
      {"read, cut", [&] { return platform::ReadRegularFile(path, &bytes, 1000, &truncated); }},
      {"write", [&] { return platform::WriteRegularFile(path, "data"); }},
      {"append", [&] { return platform::AppendRegularFile(path, "data"); }},
      {"replace", [&] { return platform::WriteFileAtomic(path, "data"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const platform::FileResult r = call();
    EXPECT_FALSE(r.ok);
    // A refusal carries a system error code as well as the worded reason, and FileErrorText must
    // prefer the words.
    EXPECT_NE(r.error, 0);
    EXPECT_EQ(platform::FileErrorText(r), GetParam().reason);
    EXPECT_EQ(r.path, path);
    // The full message for a FIFO is "Error in file operation RESET: is a FIFO, not a regular
    // file", followed by the path on a second line.
    EXPECT_EQ(platform::FileOperationErrorText("RESET", r),
              std::string("Error in file operation RESET: ") + GetParam().reason + "\n" + path);
    EXPECT_EQ(Kind(path), before);
  }
  EXPECT_EQ(bytes, "");
  platform::FileLock lock;
  platform::FileResult why;
  // Failed, not Busy: the object can never be locked, which differs from a lock that somebody else
  // holds.
  EXPECT_EQ(lock.Lock(path, 0, &why), platform::FileLock::Outcome::Failed);
  EXPECT_EQ(platform::FileErrorText(why), GetParam().reason);
  EXPECT_EQ(Kind(dir.path()), "folder");
  // The one entry is the object itself, so the refused atomic replacement left nothing beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Things, NotARegularFile,
                         testing::Values(Odd{Thing::Fifo, "is a FIFO, not a regular file"},
                                         Odd{Thing::Device, "is a device, not a regular file"},
                                         Odd{Thing::Folder, "is a folder, not a regular file"},
                                         Odd{Thing::Socket, "is a socket, not a regular file"}),
                         [](const auto& info) { return Name(info.param.thing); });

TEST(RegularFiles, ALinkToAFileIsTheFile) {
  TempDir dir;
  WriteWholeFile(dir / "real.txt", "one\n");
  // The relative target resolves against the link's own folder, not the working directory.
  std::filesystem::create_symlink("real.txt", dir / "link.txt");
  ASSERT_TRUE(platform::AppendRegularFile(dir / "link.txt", "two\n").ok);
  std::string bytes;
  ASSERT_TRUE(platform::ReadRegularFile(dir / "link.txt", &bytes, 100).ok);
  EXPECT_EQ(bytes, "one\ntwo\n");
  ASSERT_TRUE(platform::WriteRegularFile(dir / "link.txt", "new").ok);
  EXPECT_EQ(ReadWholeFile(dir / "real.txt"), "new");
  // Writing through the link changed the target's content and did not put a new file in the link's
  // place.
  EXPECT_EQ(Kind(dir / "link.txt"), "link");
}

TEST(ReadRegularFile, TheSizeCapRefusesOrCuts) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteWholeFile(path, std::string(1024, 'a'));
  std::string bytes;
  // Starts as true so that the read has to set it to false itself when the whole file fits.
  bool truncated = true;
  // The cap is inclusive: 1024 bytes pass a cap of 1024 whole.
  ASSERT_TRUE(platform::ReadRegularFile(path, &bytes, 1024, &truncated).ok);
  EXPECT_EQ(bytes.size(), 1024u);
  EXPECT_FALSE(truncated);
  WriteWholeFile(path, std::string(1024, 'a') + "b");
  // With 1025 bytes the last argument decides: without a truncated pointer the read fails and
  // empties the buffer, which still held 1024 bytes; with one it succeeds, returns the first 1024
  // bytes and sets the flag.
  platform::FileResult r = platform::ReadRegularFile(path, &bytes, 1024);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(platform::FileErrorText(r), "is larger than 1 KiB");
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(platform::ReadRegularFile(path, &bytes, 1024, &truncated).ok);
  EXPECT_EQ(bytes, std::string(1024, 'a'));
  EXPECT_TRUE(truncated);
  // A missing file keeps the system's own words.
  r = platform::ReadRegularFile(dir / "none", &bytes, 1024);
  EXPECT_EQ(platform::FileErrorText(r), platform::SystemErrorText(ENOENT));
}

// A write that fails half-way (the file size limit stands in for a full disk) leaves no torn line
// and no file without its beginning.
TEST(RegularFiles, AFailedWriteLeavesNothingHalfDone) {
  TempDir dir;
  const std::string log = dir / "log.txt";
  WriteWholeFile(log, "header\n");
  platform::FileResult appended, created;
  // Both writes could get part of the way. The log holds 7 bytes, so 9 of the 25 appended bytes
  // would fit under the limit, and 16 of the 27 bytes of the new file. The append must be taken
  // back to the 7 bytes, and the new file must be gone.
  WithFileSizeLimit(16, [&] {
    appended = platform::AppendRegularFile(log, "a line that does not fit\n");
    created = platform::WriteRegularFile(dir / "new.txt", "a header that does not fit\n");
  });

  EXPECT_FALSE(appended.ok);
  EXPECT_EQ(appended.error, EFBIG);
  EXPECT_EQ(ReadWholeFile(log), "header\n");
  EXPECT_FALSE(created.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
}

TEST(WriteRegularFile, ScriptsAreRunByAllWhateverTheUmask) {
  TempDir dir;
  // A mask of 077 strips all rights of group and others. The plain file obeys it and ends as 0600,
  // while the script, marked by the third argument, must still come out as 0755.
  const mode_t old_mask = umask(077);
  ASSERT_TRUE(platform::WriteRegularFile(dir / "run.sh", "#!/bin/sh\n", true).ok);
  ASSERT_TRUE(platform::WriteRegularFile(dir / "plain.txt", "x").ok);
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(old_mask);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(dir / "run.sh").permissions(),
            perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  EXPECT_EQ(std::filesystem::status(dir / "plain.txt").permissions(), perms::owner_read | perms::owner_write);
}

TEST(FileLock, OneHolderAtATimeAndItsNoteStaysReadable) {
  TempDir dir;
  const std::string path = dir / ".probe.lock";
  // Both objects live in one process and still exclude each other, so the holder is the FileLock
  // object, not the process.
  platform::FileLock first, second;
  ASSERT_EQ(first.Lock(path, 0), platform::FileLock::Outcome::Held);
  ASSERT_TRUE(first.WriteNote("1234\n").ok);
  EXPECT_EQ(second.Lock(path, 50), platform::FileLock::Outcome::Busy);
  EXPECT_FALSE(second.held());
  std::string note;
  // The lock does not keep readers out: the note can be read through an ordinary read while first
  // still holds the file.
  ASSERT_TRUE(platform::ReadRegularFile(path, &note, 64).ok);
  EXPECT_EQ(note, "1234\n");
  first.Unlock();
  EXPECT_EQ(second.Lock(path, 0), platform::FileLock::Outcome::Held);
}

// A program killed with SIGKILL leaves no stale lock, and a script it started never holds it.
TEST(FileLock, DiesWithItsProcessAndIsNotInherited) {
  TempDir dir;
  const std::string path = dir / ".probe.lock";
  // Carries one byte from the child to the parent, so the parent tries the lock only after the
  // child has reported its own result.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    platform::FileLock lock;
    const char held = lock.Lock(path, 0) == platform::FileLock::Outcome::Held ? 'y' : 'n';
    // A long-running program started while the lock is held.
    // Whether it started is not the point: only that it runs on while the lock is held.
    [[maybe_unused]] const FileResult started = platform::StartProgram("/bin/sleep", {"5"});
    // Sent only after StartProgram has returned, so the parent cannot kill the child before the
    // start was attempted.
    [[maybe_unused]] ssize_t n = write(ready[1], &held, 1);
    // Keeps the child alive, and with it the lock, until the signal arrives. Were pause ever to
    // return, _exit would end the copy without running the test program's exit handlers.
    pause();
    _exit(0);
  }
  char held = 0;
  // Blocks until the child has written. A value of 'n' ends the test below, as nothing after it
  // would mean anything without a held lock.
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  platform::FileLock mine;
  EXPECT_EQ(mine.Lock(path, 0), platform::FileLock::Outcome::Busy);
  kill(child, SIGKILL);
  // Waits until the child is really gone and reaps it, so the next attempt does not race with its
  // end.
  waitpid(child, nullptr, 0);
  // The started sleep outlives the child. Had it inherited the lock, the file would still be busy
  // after the child's death.
  EXPECT_EQ(mine.Lock(path, 2000), platform::FileLock::Outcome::Held) << "the sleeping script holds no copy of it";
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
#endif
