#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Temporary files a killed save of chart.dat leaves, and look-alikes that belong to someone else.
#ifdef _WIN32
const std::vector<std::string> kLeftByKilledSaves = {"chart.dat.4242-1.tmp", "chart.dat.17-230.tmp"};
const std::vector<std::string> kNotOurs = {"chart.dat.bak",        "chart.dat.4242.tmp",  "chart.dat.x-1.tmp",
                                           "other.dat.4242-1.tmp", "chart.dat.1-2-3.tmp", "chart.dat.4242-1.tmp.keep"};
#else
const std::vector<std::string> kLeftByKilledSaves = {".chart.dat.tavrel-save-a1B2c3", ".chart.dat.tavrel-save-ZZZZZZ"};
// A user's backup has six letters after the name too.
const std::vector<std::string> kNotOurs = {".chart.dat.backup",
                                           ".chart.dat.a1B2c3",
                                           ".chart.dat.tavrel-save-a1B2c3d",
                                           ".chart.dat.tavrel-save-a1B2c",
                                           ".chart.dat.tavrel-save-a1B-c3",
                                           ".other.dat.tavrel-save-a1B2c3",
                                           "chart.dat.tavrel-save-a1B2c3"};
#endif

TEST(WriteFileAtomic, RemovesTempFilesThatKilledSavesOfTheSameFileLeft) {
  TempDir tmp;
  for (const auto& name : kLeftByKilledSaves)
    WriteWholeFile(tmp / name, "partial");
  for (const auto& name : kNotOurs)
    WriteWholeFile(tmp / name, "keep");
  const std::string path = tmp.path() + platform::PathDelimiter() + "chart.dat";
  WriteWholeFile(path, "old");

  ASSERT_TRUE(platform::WriteFileAtomic(path, "new").ok);

  std::vector<std::string> expected = kNotOurs;
  expected.push_back("chart.dat");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedNames(tmp.path()), expected);
  EXPECT_EQ(ReadWholeFile(path), "new");
  for (const auto& name : kNotOurs)
    EXPECT_EQ(ReadWholeFile(tmp / name), "keep") << name;
}

}  // namespace
