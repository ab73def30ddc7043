/*
 * Checks reading and atomic writing of files, and the texts for system error codes, against real
 * files in a temporary folder. Each file test makes its own TempDir, prepares or inspects files
 * with helpers that do not go through the functions under test, and lists the folder to catch temp
 * files left behind. Failures are expected as a result with ok false and a nonzero system code,
 * which SystemErrorText turns into words. Symbolic links and permission bits are tested outside
 * Windows only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Lists one level, without subfolder contents. The order of directory_iterator is unspecified and
// nothing sorts here, so compare the result directly only where at most one entry is expected.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// CR LF, a lone LF, NUL and Ctrl-Z: a text-mode write or read would alter or cut these.
const std::string kAwkwardBytes(
    "line\r\nnext\n\0\x1a"
    "after\xff",
    19);

TEST(WriteFileAtomic, WritesExactBytesAndLeavesNoTempFile) {
  TempDir tmp;
  std::string path = JoinPath(tmp.path(), "chart.dat");
  ASSERT_TRUE(platform::WriteFileAtomic(path, kAwkwardBytes).ok);
  // The content holds a NUL, so its length is given as 19; built from the bare literal it would
  // end after 11 bytes. Both sides must compare by length, not as C strings.
  EXPECT_EQ(ReadWholeFile(path), kAwkwardBytes);
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"chart.dat"});
}

TEST(WriteFileAtomic, ReplacesAnExistingFile) {
  TempDir tmp;
  std::string path = JoinPath(tmp.path(), "Tavrel.ini");
  // Much longer than the new content, so that writing over the old bytes without cutting the file
  // would leave a visible tail.
  WriteWholeFile(path, std::string(5000, 'o'));
  ASSERT_TRUE(platform::WriteFileAtomic(path, "new").ok);
  EXPECT_EQ(ReadWholeFile(path), "new");
  // Empty content is a valid write: the file stays and has length zero.
  ASSERT_TRUE(platform::WriteFileAtomic(path, "").ok);
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"Tavrel.ini"});
}

TEST(WriteFileAtomic, MissingFolderFailsWithTheSystemCodeAndLeavesNothing) {
  TempDir tmp;
  std::string folder = JoinPath(tmp.path(), "missing");
  // The parent folder is not created on the way; the caller has to do that first.
  platform::FileResult r = platform::WriteFileAtomic(JoinPath(folder, "x.dat"), "data");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, 0);
  EXPECT_FALSE(platform::SystemErrorText(r.error).empty());
  EXPECT_FALSE(platform::FolderExists(folder));
  EXPECT_TRUE(Names(tmp.path()).empty());
}

TEST(WriteFileAtomic, FolderInTheWayFailsAndRemovesItsTempFile) {
  TempDir tmp;
  std::string target = JoinPath(tmp.path(), "taken");
  ASSERT_TRUE(platform::CreateFolders(target));
  // A file cannot be renamed over a folder, so this can fail as late as the last step, with the
  // data already in a temp file. The listing below shows that the temp file is gone and the folder
  // still there.
  platform::FileResult r = platform::WriteFileAtomic(target, "data");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, 0);
  EXPECT_TRUE(platform::FolderExists(target));
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"taken"});
}

TEST(ReadFile, ReadsExactBytesUpToTheCap) {
  TempDir tmp;
  std::string path = JoinPath(tmp.path(), "in.bin");
  WriteWholeFile(path, kAwkwardBytes);
  // Filled beforehand to show that ReadFile replaces the content instead of appending to it.
  std::string bytes = "stale";
  ASSERT_TRUE(platform::ReadFile(path, &bytes).ok);
  EXPECT_EQ(bytes, kAwkwardBytes);

  // Reaching the cap is a success, not an error. Twelve bytes end just after the NUL, so the cut
  // also shows that the NUL counts as an ordinary byte.
  ASSERT_TRUE(platform::ReadFile(path, &bytes, 12).ok);
  EXPECT_EQ(bytes, kAwkwardBytes.substr(0, 12));
  ASSERT_TRUE(platform::ReadFile(path, &bytes, 0).ok);
  EXPECT_EQ(bytes, "");

  // Larger than one read chunk.
  std::string big(200000, 'z');
  // Ctrl-Z ends a text-mode read on Windows. Placed this far in, it also tests the chunks after
  // the first.
  big[150000] = '\x1a';
  WriteWholeFile(path, big);
  ASSERT_TRUE(platform::ReadFile(path, &bytes).ok);
  EXPECT_EQ(bytes, big);
}

TEST(ReadFile, FailsWithTheSystemCode) {
  TempDir tmp;
  std::string bytes;
  // The second path is a folder. On POSIX systems opening one for reading can succeed and only the
  // read fails, so errors of the read must be reported as well as those of the open.
  for (const std::string& path : {JoinPath(tmp.path(), "none.txt"), tmp.path()}) {
    SCOPED_TRACE(path);
    platform::FileResult r = platform::ReadFile(path, &bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error, 0);
  }
}

TEST(SystemErrorText, IsOneTextWithoutLineEnd) {
#ifdef _WIN32
  const int codes[] = {2 /* file not found */, 3 /* path not found */, 5 /* access denied */};
#else
  const int codes[] = {ENOENT, EACCES, ENOSPC};
#endif
  std::vector<std::string> texts;
  for (int code : codes) {
    std::string text = platform::SystemErrorText(code);
    SCOPED_TRACE(text);
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    // Windows ends its system messages with a line break, which has to be trimmed for the text to
    // fit into a sentence or a log line.
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_NE(text.back(), ' ');
    // Each text must differ from the earlier ones, so one general message for every code would not
    // pass.
    for (const auto& other : texts)
      EXPECT_NE(text, other);
    texts.push_back(text);
  }
  // A code the system has no text for still gives something to show.
  EXPECT_FALSE(platform::SystemErrorText(0x3ffffff).empty());
}

TEST(SystemErrorText, NamesTheFailureOfAReadFile) {
  TempDir tmp;
  std::string bytes;
  platform::FileResult r = platform::ReadFile(JoinPath(tmp.path(), "none.txt"), &bytes);
  ASSERT_FALSE(r.ok);
  // The same text as the system gives for "file not found".
#ifdef _WIN32
  EXPECT_EQ(platform::SystemErrorText(r.error), platform::SystemErrorText(2));
#else
  // Shows that FileResult carries the plain errno value, in the same numbering SystemErrorText
  // expects.
  EXPECT_EQ(platform::SystemErrorText(r.error), platform::SystemErrorText(ENOENT));
#endif
}

}  // namespace

#ifndef _WIN32
namespace {

TEST(WriteFileAtomic, WritesThroughSymbolicLinksAndKeepsTheLinks) {
  TempDir tmp;
  const std::string real_folder = JoinPath(tmp.path(), "real");
  ASSERT_TRUE(platform::CreateFolders(real_folder));
  const std::string target = JoinPath(real_folder, "Tavrel.ini");
  WriteWholeFile(target, "old");
  struct Case {
    const char* name;
    std::string link_to;  // what the link holds
  };
  // The relative target counts from the folder that holds the link, not from the working
  // directory; resolving it against the latter would miss the file.
  const Case cases[] = {
      {"absolute link", target},
      {"relative link", "real/Tavrel.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = JoinPath(tmp.path(), "link.ini");
    // Removes the link itself, not the file it points to, and is no error in the first round, when
    // there is no link yet.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(c.link_to, link);
    // A link to the link too.
    const std::string chain = JoinPath(tmp.path(), "chain.ini");
    std::filesystem::remove(chain);
    std::filesystem::create_symlink("link.ini", chain);

    // Renaming a temp file onto the link would replace the link with a plain file, so the chain
    // must be followed to its end first: chain.ini, link.ini, then the real file. The case name in
    // the content keeps a result of the round before from passing.
    ASSERT_TRUE(platform::WriteFileAtomic(chain, std::string("new ") + c.name).ok);
    EXPECT_TRUE(std::filesystem::is_symlink(chain));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.link_to);
    EXPECT_EQ(ReadWholeFile(target), std::string("new ") + c.name);
    // Checks the real folder for leftovers, as the file that gets replaced is there.
    EXPECT_EQ(Names(real_folder), std::vector<std::string>{"Tavrel.ini"});
  }

  // A cycle of links fails; nothing is written in place of the links.
  const std::string a = JoinPath(tmp.path(), "a.ini"), b = JoinPath(tmp.path(), "b.ini");
  // A link may point to a name that does not exist yet, which is what allows the cycle to be
  // built.
  std::filesystem::create_symlink("b.ini", a);
  std::filesystem::create_symlink("a.ini", b);
  platform::FileResult r = platform::WriteFileAtomic(a, "x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, ELOOP);
  EXPECT_TRUE(std::filesystem::is_symlink(a));
}

TEST(WriteFileAtomic, KeepsThePermissionBitsOfTheFile) {
  TempDir tmp;
  const std::string path = JoinPath(tmp.path(), "Tavrel.ini");
  using std::filesystem::perms;
  // The modes are 0600, 0740 and 0664. A replaced file is a new one with its own mode, so the old
  // bits must be carried over explicitly; the group write bit of 0664 is one that a usual umask of
  // 022 would clear. All three leave the owner read and write, which the next round needs.
  for (perms mode :
       {perms::owner_read | perms::owner_write, perms::owner_all | perms::group_read,
        perms::owner_read | perms::owner_write | perms::group_read | perms::group_write | perms::others_read}) {
    WriteWholeFile(path, "old");
    std::filesystem::permissions(path, mode);
    ASSERT_TRUE(platform::WriteFileAtomic(path, "new").ok);
    EXPECT_EQ(std::filesystem::status(path).permissions(), mode) << static_cast<int>(mode);
    EXPECT_EQ(ReadWholeFile(path), "new");
  }
  // A new file is readable by all and written by its owner.
  const std::string fresh = JoinPath(tmp.path(), "fresh.ini");
  ASSERT_TRUE(platform::WriteFileAtomic(fresh, "x").ok);
  // This is 0644. With no old file there are no bits to copy, and the private 0600 that temp files
  // commonly get must not remain.
  EXPECT_EQ(std::filesystem::status(fresh).permissions(),
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

}  // namespace
#endif
