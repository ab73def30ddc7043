#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
