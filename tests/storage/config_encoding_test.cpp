#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "storage/config_ini.h"

namespace {

const std::string kUtf8Name = "S\xC3\xA9jour";
const std::string kNewUtf8 = "Cuisine \xC3\xA9t\xC3\xA9";

struct Case {
  const char* name;
  std::string file;        // the settings file as it lies on disk
  std::string added_line;  // how a value set now is written into it
};

// A file holds its values in one encoding: the code page's, or UTF-8 when an editor saved it so.
// Reading gives UTF-8 either way, and what a save adds keeps to the file's encoding.
TEST(ConfigEncodingTest, ValuesAreUtf8InsideAndInTheFilesEncodingOutside) {
  const bool utf8_system = platform::SystemCharset() == "utf-8";
  if (!utf8_system && platform::SystemCharset() != "windows-1252")
    GTEST_SKIP() << "code page " << platform::SystemCharset();
  const std::string utf8_line = "S1desrc=" + kNewUtf8 + "\r\n";
  Case cases[] = {
      {"UTF-8 without signature", "[Probes]\r\nS1name=" + kUtf8Name + "\r\n", utf8_line},
      {"UTF-8 with signature", "\xEF\xBB\xBF[Probes]\r\nS1name=" + kUtf8Name + "\r\n", utf8_line},
      {"ASCII so far", "[Probes]\r\nS1name=Sejour\r\n", utf8_system ? utf8_line : "S1desrc=Cuisine \xE9t\xE9\r\n"},
      {"code page 1252", "[Probes]\r\nS1name=S\xE9jour\r\n", "S1desrc=Cuisine \xE9t\xE9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A UTF-8 system reads 1252 bytes as they are; only Windows has that code page.
    if (utf8_system && std::string(c.name) == "code page 1252") continue;
    ConfigIni ini;
    ASSERT_TRUE(ini.Load(c.file));
    const std::string name = ini.GetString("Probes", "S1name", "");
    if (name != "Sejour") {
      EXPECT_EQ(name, kUtf8Name);
    }
    ini.SetString("Probes", "S1desrc", kNewUtf8);
    // The line that was there keeps its bytes; the new one is in the file's encoding.
    EXPECT_EQ(ini.Save(), c.file + c.added_line);
    EXPECT_EQ(ini.GetString("Probes", "S1desrc", ""), kNewUtf8);
  }
}

}  // namespace
