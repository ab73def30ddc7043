#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

std::string Reference(char32_t code) {
  return "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
}

// Off Windows the code page is UTF-8 and the conversions leave every byte alone.
TEST(CodePageTest, Utf8SystemKeepsEveryByte) {
  if (platform::SystemCharset() != "utf-8") GTEST_SKIP() << "code page " << platform::SystemCharset();
  for (const std::string text : {"S\xC3\xA9jour \xC5\x81\xC3\xB3"
                                 "d\xC5\xBA",
                                 "S\xE9jour", "\xEF\xBB\xBFx", ""}) {
    EXPECT_EQ(platform::ToSystemCodePage(text, Reference), text);
    EXPECT_EQ(platform::FromSystemCodePage(text), text);
  }
}

// The Western European code page, as Windows has it in France or Spain (the Windows tests run
// under Wine in it).
TEST(CodePageTest, Windows1252ConvertsAtTheEdge) {
  if (platform::SystemCharset() != "windows-1252") GTEST_SKIP() << "code page " << platform::SystemCharset();
  // Out: French and Spanish names to single bytes; what 1252 lacks to the caller's choice.
  EXPECT_EQ(platform::ToSystemCodePage("d\xC3\xA9"
                                       "cembre mi\xC3\xA9rcoles 21\xC2\xB0"),
            "d\xE9"
            "cembre mi\xE9rcoles 21\xB0");
  EXPECT_EQ(platform::ToSystemCodePage("\xC5\x81\xC3\xB3"
                                       "d\xC5\xBA \xE2\x82\xAC"),
            "?\xF3"
            "d? \x80");
  EXPECT_EQ(platform::ToSystemCodePage("\xC5\x81\xF0\x9F\x8C\xA1", Reference), "&#321;&#127777;");
  // In: the code page's bytes, and a file an editor saved as UTF-8 (its signature dropped).
  EXPECT_EQ(platform::FromSystemCodePage("S\xE9jour \x80"), "S\xC3\xA9jour \xE2\x82\xAC");
  EXPECT_EQ(platform::FromSystemCodePage("S\xC3\xA9jour"), "S\xC3\xA9jour");
  EXPECT_EQ(platform::FromSystemCodePage("\xEF\xBB\xBFS\xC3\xA9jour"), "S\xC3\xA9jour");
  // Both ways give back what they were given.
  const std::string name =
      "Jos\xC3\xA9 \xC3\x91"
      "and\xC3\xBA";
  EXPECT_EQ(platform::FromSystemCodePage(platform::ToSystemCodePage(name)), name);
}

}  // namespace
