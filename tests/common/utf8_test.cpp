#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string text;
  bool utf8;
};

// Window texts mix the program's UTF-8 with paths and system messages in the ANSI code page; the
// cases are what each side really produces.
const Case kCases[] = {
    {"Empty", "", true},
    {"Ascii", "config: C:\\Users\\anna", true},
    {"DegreeAndDelta", "Max 21.30\xC2\xB0  \xCE\x94 0.40", true},
    {"FourByteSign", "\xF0\x9F\x8C\xA1", true},
    {"PrivateUseSymbol", "\xEF\x83\xA9", true},
    {"LatinOneUmlaut", "C:\\Users\\J\xFCrgen", false},  // ü in cp1252
    {"LatinOneDegreeBeforeC",
     "21.3\xB0"
     "C",
     false},                                         // ° in cp1252
    {"CentralEuropeanPair", "\xE8\x61\x73", false},  // "čas" in cp1250
    {"TruncatedAtEnd", "ab\xC3", false},
    {"Overlong", "\xC0\xAF", false},
    {"OverlongThreeBytes", "\xE0\x80\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"AboveUnicode", "\xF4\x90\x80\x80", false},
    {"LoneContinuation", "\x80", false},
};

class Utf8Test : public testing::TestWithParam<Case> {};

TEST_P(Utf8Test, Recognised) {
  EXPECT_EQ(IsUtf8(GetParam().text), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Test, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The code points of a text, 0 for each byte that starts no well-formed sequence.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t code = 0;
    out.push_back(NextCodePoint(text, &pos, &code) ? code : 0);
  }
  return out;
}

TEST(NextCodePointTest, DecodesEachLengthAndSkipsABrokenByteAlone) {
  EXPECT_EQ(CodePoints("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xA1"), (std::vector<char32_t>{'a', 0xE9, 0x20AC, 0x1F321}));
  // A cp1252 e acute between letters costs only itself; a sequence cut at the end costs each byte.
  EXPECT_EQ(CodePoints("S\xE9jour"), (std::vector<char32_t>{'S', 0, 'j', 'o', 'u', 'r'}));
  EXPECT_EQ(CodePoints("x\xE2\x82"), (std::vector<char32_t>{'x', 0, 0}));
  EXPECT_EQ(CodePoints("\xC0\xAF\xED\xA0\x80"), (std::vector<char32_t>{0, 0, 0, 0, 0}));
}

}  // namespace
