#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win/command_line.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The started program records its arguments only once the test has created "<out>.go": if
// StartProgram waited for it, the program would give up and record "waited" instead.
constexpr const char* kEchoSwitch = "--tavrel-echo-args";

// Arguments as the child saw them, each ended by a NUL; empty when nothing came within 20 s.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 2000 && !platform::FileExists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return platform::FileExists(path) ? ReadWholeFile(path) : "";
}

std::string Recorded(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args)
    out += a + '\0';
  return out;
}

struct Echo {
  std::string program;
  std::vector<std::string> leading;  // arguments before the ones under test
};

#ifdef _WIN32

// This very program serves as the started program on Windows: the C runtime splits its command
// line, so what it records is exactly what any program would see.
const bool kRunAsEchoHelper = [] {
  if (__argc < 3 || std::string(__argv[1]) != kEchoSwitch) return false;
  std::string out = __argv[2];
  bool go = false;
  for (int i = 0; i < 1000 && !(go = platform::FileExists(out + ".go")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::ofstream f(out + ".part", std::ios::binary);
    if (!go) f << "waited" << '\0';
    for (int i = 3; go && i < __argc; ++i)
      f << __argv[i] << '\0';
  }
  std::filesystem::rename(out + ".part", out);
  std::_Exit(0);
}();

Echo MakeEcho(const TempDir&, const std::string& out) {
  return {platform::ExecutableFolder() + "platform_tests.exe", {kEchoSwitch, out}};
}

#else

Echo MakeEcho(const TempDir& tmp, const std::string& out) {
  std::string script = tmp / "echo.sh";
  WriteWholeFile(script,
                 "#!/bin/sh\n"
                 "out=\"$1\"; shift\n"
                 "i=0\n"
                 "while [ ! -e \"$out.go\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                 "if [ -e \"$out.go\" ]; then printf '%s\\0' \"$@\" > \"$out.part\"; "
                 "else printf 'waited\\0' > \"$out.part\"; fi\n"
                 "mv \"$out.part\" \"$out\"\n");
  chmod(script.c_str(), 0755);
  return {script, {out}};
}

// Children of this process, zombies included.
int CountChildren() {
  int count = 0;
  std::string me = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string stat = ReadWholeFile(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After "pid (name)": state, then the parent's pid.
    std::string rest = stat.substr(close + 2);
    size_t a = rest.find(' ');
    size_t b = rest.find(' ', a + 1);
    if (a != std::string::npos && rest.substr(a + 1, b - a - 1) == me) ++count;
  }
  return count;
}

#endif

TEST(StartProgram, PassesEveryArgumentUnchangedWithoutWaiting) {
  const std::vector<std::string> args = {"plain",         "with blank",   "",          "\"quoted\"", "a\"b",
                                         "back\\slash\\", "trailing\\\\", "\\\"",      ";&|<>$`%^",  "%PATH%",
                                         "$(echo no)",    "line\nbreak",  "tab\there", "Ümlaut °C"};
  TempDir tmp;
  std::string out = JoinPath(tmp.path(), "args.out");
  Echo echo = MakeEcho(tmp, out);
  std::vector<std::string> all = echo.leading;
  all.insert(all.end(), args.begin(), args.end());

  ASSERT_TRUE(platform::StartProgram(echo.program, all));
  WriteWholeFile(out + ".go", "");
  // The child reads its arguments in the system's code page (UTF-8 here).
  EXPECT_EQ(WaitForFile(out), platform::ToSystemCodePage(Recorded(args)));
#ifndef _WIN32
  EXPECT_EQ(CountChildren(), 0);
#endif
}

TEST(StartProgram, RefusesWhatCannotRun) {
  TempDir tmp;
  std::string not_a_program = JoinPath(tmp.path(), "notes.txt");
  WriteWholeFile(not_a_program, "just text\n");
  for (const std::string& program : {JoinPath(tmp.path(), "missing"), not_a_program}) {
    SCOPED_TRACE(program);
    const FileResult r = platform::StartProgram(program, {"x"});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.path, program);
  }
#ifndef _WIN32
  EXPECT_EQ(CountChildren(), 0);
#endif
}

TEST(StartProgram, RefusesAFolderAndAFileItCannotStart) {
  TempDir tmp;
  const FileResult folder = platform::StartProgram(tmp.path(), {});
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.path, tmp.path());
}

#ifndef _WIN32

// Each way a user's script can fail to start, as the user is told it: the reason names what is
// wrong with that file, and the parent learns it without waiting for anything to run.
TEST(StartProgram, SaysWhyAScriptCannotStart) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    int error;
    std::string text;
  };
  const Case cases[] = {
      {"no-run-bit", "#!/bin/sh\nexit 0\n", 0644, EACCES, "Permission denied"},
      {"bad-interpreter", "#!/nonexistent/sh -e\nexit 0\n", 0755, ENOENT,
       "its interpreter /nonexistent/sh cannot be started"},
      {"windows-line-ends", "#!/bin/sh\r\nexit 0\r\n", 0755, ENOENT,
       "its #! line ends in a carriage return (Windows line ends)"},
      {"no-interpreter-line", "exit 0\n", 0755, ENOEXEC,
       "it is neither a program nor a script with an interpreter line (#!)"},
      {"junk",
       std::string("\x7f"
                   "ELF junk",
                   8),
       0755, ENOEXEC, "it is neither a program nor a script with an interpreter line (#!)"},
      {"folder", "", 0, EISDIR, "Is a directory"},
      {"missing", "", 0, ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp / c.name;
    if (std::string(c.name) == "folder") {
      std::filesystem::create_directory(path);
    } else if (c.mode != 0) {
      WriteWholeFile(path, c.content);
      chmod(path.c_str(), c.mode);
    }
    const FileResult r = platform::StartProgram(path, {"x"});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(platform::FileErrorText(r), c.text);
    EXPECT_EQ(r.path, path);
  }
  EXPECT_EQ(CountChildren(), 0);
}

#endif

#ifdef _WIN32

TEST(StartCommandLine, RunsTheCommandLineAsGiven) {
  TempDir tmp;
  std::string out = JoinPath(tmp.path(), "cmd.out");
  std::string line = "\"" + platform::ExecutableFolder() + "platform_tests.exe\" " + kEchoSwitch + " \"" + out +
                     "\" TEMP_HI 2346  950 TSIM-2024/0815 \"two words\"";
  ASSERT_TRUE(platform::StartCommandLine(line, false));
  WriteWholeFile(out + ".go", "");
  EXPECT_EQ(WaitForFile(out), Recorded({"TEMP_HI", "2346", "950", "TSIM-2024/0815", "two words"}));
  EXPECT_FALSE(platform::StartCommandLine("\"" + JoinPath(tmp.path(), "missing.bat") + "\"", true));
}

#else

TEST(StartCommandLine, IsWindowsOnly) {
  const FileResult r = platform::StartCommandLine("/bin/true", true);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.path, "/bin/true");
}

#endif

// The quoting rules of Windows command lines, checked on every build; under Wine the round trip
// above checks them against the real C runtime.
struct CommandLineCase {
  const char* program;
  std::vector<std::string> args;
  bool ok;
  const char* line;
};

class BuildCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(BuildCommandLine, QuotesAsTheCRuntimeSplits) {
  const CommandLineCase& c = GetParam();
  std::string line = "unchanged";
  EXPECT_EQ(platform::win::BuildCommandLine(c.program, c.args, &line), c.ok);
  EXPECT_EQ(line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildCommandLine,
    testing::Values(CommandLineCase{"C:\\Program Files\\t.exe", {}, true, "\"C:\\Program Files\\t.exe\""},
                    CommandLineCase{"t.exe", {"a", "b c", ""}, true, "\"t.exe\" a \"b c\" \"\""},
                    CommandLineCase{"t.exe", {"a\"b", "c:\\dir\\"}, true, "\"t.exe\" \"a\\\"b\" c:\\dir\\"},
                    // Backslashes double only before a quote, the closing one included.
                    CommandLineCase{
                        "t.exe", {"c:\\my dir\\", "x\\\"y z"}, true, "\"t.exe\" \"c:\\my dir\\\\\" \"x\\\\\\\"y z\""},
                    CommandLineCase{"t.exe", {"line\nbreak", "&|<>%"}, true, "\"t.exe\" \"line\nbreak\" &|<>%"},
                    CommandLineCase{"bad\"name.exe", {}, false, "unchanged"},
                    CommandLineCase{"", {}, false, "unchanged"},
                    // The command interpreter runs batch files: nothing that it would expand or obey passes.
                    CommandLineCase{"C:\\a\\Alarm.bat",
                                    {"TEMP_HI", "2346", "a b", "x;y"},
                                    true,
                                    "\"C:\\a\\Alarm.bat\" TEMP_HI 2346 \"a b\" \"x;y\""},
                    CommandLineCase{"C:\\a\\Alarm.BAT", {"S&calc"}, false, "unchanged"},
                    CommandLineCase{"run.cmd", {"%PATH%"}, false, "unchanged"},
                    CommandLineCase{"run.cmd", {"a\"b"}, false, "unchanged"},
                    CommandLineCase{"run.cmd", {"x^y"}, false, "unchanged"},
                    CommandLineCase{"C:\\dir.bat\\t.exe", {"a&b"}, true, "\"C:\\dir.bat\\t.exe\" a&b"}));

}  // namespace
