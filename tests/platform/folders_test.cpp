/*
 * Checks the platform layer's answers about folders and the clock against the real file system and
 * the C library. Outside Windows a table drives the special-folder test: each case sets HOME and
 * XDG_CONFIG_HOME, may write a user-dirs.dirs file, and then compares both returned paths. The
 * remaining tests need no such set-up and run on every platform, those that create files or
 * folders working inside a TempDir of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Accepts both delimiters on every platform. The empty check comes first because back() on an
// empty string is undefined.
bool EndsWithDelimiter(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

#ifdef _WIN32

TEST(SpecialFolders, AreTheShellFoldersWithoutTrailingDelimiter) {
  for (const std::string& folder : {platform::AppDataFolder(), platform::DocumentsFolder()}) {
    SCOPED_TRACE(folder);
    // Ends the test for anything shorter than a drive root such as "C:\", which also keeps the
    // index below in range.
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder[1], ':');  // a drive path, as the shell names it
    EXPECT_FALSE(EndsWithDelimiter(folder));
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_TRUE(platform::FolderExists(folder));
  }
  EXPECT_NE(platform::AppDataFolder(), platform::DocumentsFolder());
}

#else

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  // Undoes the changes newest first, so a name set twice ends at its oldest value: with HOME at a,
  // then set to b and to c, the saved values are a and b, and b is written back before a.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  // A nullopt value removes the variable, which is a different case from setting it to an empty
  // string.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change below, because setenv and unsetenv may invalidate
    // the pointer getenv returned.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // Name and former value in the order of the Set calls; nullopt marks a variable that did not
  // exist.
  std::vector<std::pair<std::string, std::optional<std::string> > > saved_;
};

// One environment and the two folders expected from it. A nullopt home or xdg_config means the
// variable is absent during the test, and "{t}" is filled in for the expected paths too.
struct FolderCase {
  const char* name;
  std::optional<std::string> home;        // "{t}" stands for a fresh temporary folder
  std::optional<std::string> xdg_config;  // likewise
  const char* user_dirs;                  // content of <config>/user-dirs.dirs, null for none
  const char* app_data;
  const char* documents;
};

// Replaces every "{t}", searching from the start again after each hit: "{t}/cfg" with /tmp/a
// becomes "/tmp/a/cfg". The loop ends only if tmp does not itself contain "{t}".
std::string Fill(std::string text, const std::string& tmp) {
  for (size_t pos; (pos = text.find("{t}")) != std::string::npos;)
    text.replace(pos, 3, tmp);
  return text;
}

class SpecialFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(SpecialFolders, FollowTheXdgRules) {
  const FolderCase& c = GetParam();
  TempDir tmp;
  // Declared after tmp and so destroyed before it: the variables are restored while the folder
  // they point into still has its owner.
  ScopedEnv env;
  env.Set("HOME", c.home ? std::optional(Fill(*c.home, tmp.path())) : std::nullopt);
  env.Set("XDG_CONFIG_HOME", c.xdg_config ? std::optional(Fill(*c.xdg_config, tmp.path())) : std::nullopt);
  // This has to follow both Set calls, since AppDataFolder answers from the environment. The
  // config folder is created first because the temporary folder starts without one;
  // UserDirsAbsolute, for example, writes "{t}/cfg/user-dirs.dirs".
  if (c.user_dirs) {
    ASSERT_TRUE(platform::CreateFolders(platform::AppDataFolder()));
    WriteWholeFile(platform::AppDataFolder() + "/user-dirs.dirs", c.user_dirs);
  }
  EXPECT_EQ(platform::AppDataFolder(), Fill(c.app_data, tmp.path()));
  EXPECT_EQ(platform::DocumentsFolder(), Fill(c.documents, tmp.path()));
}

// In UserDirsRelativeToHome the file's "$HOME/Dokumente" has to come back as "{t}/Dokumente", past
// a comment and another key. With neither variable set, both folders are empty strings. The lambda
// at the end turns each case's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFolders,
    testing::Values(FolderCase{"HomeOnly", "{t}", std::nullopt, nullptr, "{t}/.config", "{t}/Documents"},
                    FolderCase{"HomeWithTrailingSlash", "{t}/", std::nullopt, nullptr, "{t}/.config", "{t}/Documents"},
                    FolderCase{"XdgConfigHome", "{t}", "{t}/cfg", nullptr, "{t}/cfg", "{t}/Documents"},
                    // The XDG rules ignore relative paths in these variables.
                    FolderCase{"RelativeXdgConfigHomeIgnored", "{t}", "cfg", nullptr, "{t}/.config", "{t}/Documents"},
                    FolderCase{"UserDirsRelativeToHome", "{t}", std::nullopt,
                               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                               "{t}/.config", "{t}/Dokumente"},
                    FolderCase{"UserDirsAbsolute", "{t}", "{t}/cfg", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", "{t}/cfg",
                               "/srv/papers"},
                    // Pointing the folder at home itself switches it off; the default takes over.
                    FolderCase{"UserDirsDisabled", "{t}", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "{t}/.config",
                               "{t}/Documents"},
                    FolderCase{"NoHome", std::nullopt, std::nullopt, nullptr, "", ""}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

#endif

TEST(ExecutableFolder, EndsWithDelimiterAndHoldsThisProgram) {
  std::string folder = platform::ExecutableFolder();
  // Unlike the special folders, this path carries its delimiter, and the checks below rely on that
  // when they append a file name directly.
  ASSERT_TRUE(EndsWithDelimiter(folder));
  EXPECT_TRUE(platform::FolderExists(folder));
#ifdef _WIN32
  EXPECT_TRUE(platform::FileExists(folder + "platform_tests.exe"));
#else
  EXPECT_TRUE(platform::FileExists(folder + "platform_tests"));
#endif
}

TEST(CreateFolders, MakesMissingParents) {
  TempDir tmp;
  std::string deep = JoinPath(JoinPath(JoinPath(tmp.path(), "Quarvenn"), "Tavrel"), "sub");
  ASSERT_TRUE(platform::CreateFolders(deep));
  EXPECT_TRUE(platform::FolderExists(deep));
  // Existing folders, and a trailing delimiter, are no failure.
  EXPECT_TRUE(platform::CreateFolders(deep));
  EXPECT_TRUE(platform::CreateFolders(deep + platform::PathDelimiter()));
}

TEST(CreateFolders, FailsWhenAFileIsInTheWay) {
  TempDir tmp;
  std::string file = JoinPath(tmp.path(), "taken");
  WriteWholeFile(file, "x");
  // A plain file at the final path is reported in the platform layer's own words, not as an
  // existing folder.
  const platform::FileResult taken = platform::CreateFolders(file);
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.path, file);
  EXPECT_EQ(platform::FileErrorText(taken), "something else of that name is in the way");
  // Below a file the system's own code says why.
  const std::string below = JoinPath(JoinPath(file, "below"), "deeper");
  // Here error holds the system's code and reason stays empty. The path reported is the whole one
  // asked for, not the component that blocked it.
  const platform::FileResult r = platform::CreateFolders(below);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, 0);
  EXPECT_TRUE(r.reason.empty());
  EXPECT_EQ(r.path, below);
  // The failed attempts must leave the file a file. An empty path is refused as well.
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_FALSE(platform::FolderExists(file));
  EXPECT_FALSE(platform::CreateFolders(""));
}

TEST(FileAndFolderExists, TellTheKindApart) {
  TempDir tmp;
  std::string file = JoinPath(tmp.path(), "f.txt");
  // An empty file still counts as existing, and a missing path is neither a file nor a folder.
  WriteWholeFile(file, "");
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_FALSE(platform::FolderExists(file));
  EXPECT_TRUE(platform::FolderExists(tmp.path()));
  EXPECT_FALSE(platform::FileExists(tmp.path()));
  EXPECT_FALSE(platform::FileExists(JoinPath(tmp.path(), "none")));
  EXPECT_FALSE(platform::FolderExists(JoinPath(tmp.path(), "none")));
}

TEST(SystemClock, NowAgreesWithTheCLibrary) {
  platform::SystemClock clock;
  std::time_t t = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2. The last
  // field stays 0 because time() gives whole seconds.
  LocalDateTime expected{
      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, 0};
  // OLE dates count in days, so the difference times 86400 is in seconds. The five seconds either
  // way leave room for the lost fraction and a slow machine.
  double seconds_apart = (ToOleDate(clock.Now()) - ToOleDate(expected)) * 86400.0;
  EXPECT_GT(seconds_apart, -5.0);
  EXPECT_LT(seconds_apart, 5.0);

  uint64_t a = clock.TickMs();
  uint64_t b = clock.TickMs();
  // Two calls in a row may return the same tick, so equality passes; only going backwards fails.
  EXPECT_LE(a, b);
}

}  // namespace
