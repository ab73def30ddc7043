#include "web/page_builder.h"

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "platform/platform.h"
#include "web/response.h"
#include "web_fixture.h"

namespace {

// x = 3..360 are the empty records, all at y = 304 with this fixture's scales.
std::string EmptyHead() {
  std::string s;
  for (int x = 3; x <= 360; ++x)
    s += std::to_string(x) + " 304.00, ";
  return s;
}

const std::string kTempPoints = EmptyHead() + "361  54.00, 362  89.00, 363   4.00";
const std::string kHumiPoints = EmptyHead() + "361  54.00, 362  76.50, 363   4.00";

TEST(SvgPoints, NewestLastWithPaddedCoordinates) {
  WebFixture f;
  SvgPoints p = BuildSvgPoints(f.chart, f.stats, f.locale, '.');
  EXPECT_EQ(p.SvgTempPoints, kTempPoints);
  EXPECT_EQ(p.SvgHumiPoints, kHumiPoints);
  EXPECT_EQ(p.StatDateHtml, "1899.12.30 Saturday 00:00:00 >> 2024.12.14 Saturday 10:15:00");
}

TEST(SvgPoints, CoordinatesKeepAPointUnderACommaSeparator) {
  WebFixture f;
  f.locale.time_separator = '.';
  SvgPoints p = BuildSvgPoints(f.chart, f.stats, f.locale, ',');
  EXPECT_EQ(p.SvgHumiPoints, kHumiPoints);
  EXPECT_EQ(p.StatDateHtml, "1899.12.30 Saturday 00.00.00 >> 2024.12.14 Saturday 10.15.00");
}

TEST(SvgPoints, EmptyWindowStatisticsGiveWideNumbersInFull) {
  WebFixture f;
  // What an empty statistics window leaves: minimum 1000, scale -2000.
  f.stats.StatTempMin = 1000;
  f.stats.TempScale = -2000;
  SvgPoints p = BuildSvgPoints(f.chart, f.stats, f.locale, '.');
  EXPECT_EQ(p.SvgTempPoints.substr(0, 27), "3 -1999896.00, 4 -1999896.0");
}

// The chart block as the page carries it, around the two point lists.
std::string SvgBytes(const std::string& temp_points, const std::string& humi_points) {
  return "\r\n<svg preserveAspectRatio=\"xMinYMin meet\" viewBox=\"0 0 370 108\" version=\"1.1\" "
         "xmlns=\"http://www.w3.org/2000/svg\">\r\n"
         "<rect x=\"1\" y=\"1\" rx=\"0\" ry=\"0\" width=\"365\" height=\"105\" "
         "style=\"fill:white;stroke:black;stroke-width:0.5;opacity:1\"/>\r\n"
         "<polyline points=\"" +
         temp_points +
         "\" style=\"stroke:red; stroke-width: 1; fill : none;\" title=\"Temperature\"/>\r\n"
         "<polyline points=\"" +
         humi_points + "\" style=\"stroke:blue; stroke-width: 1; fill : none;\" title=\"Humidity\"/></svg>\r\n";
}

TEST(SvgText, ExactBlock) {
  EXPECT_EQ(BuildSvgText("3  1.00", "3  2.00"), SvgBytes("3  1.00", "3  2.00"));
}

TEST(DefaultTemplate, IsTheBuiltInBytes) {
  EXPECT_EQ(DefaultPageTemplate.size(), 192u);
  EXPECT_EQ(DefaultPageTemplate.substr(0, 63), "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
}

TEST(HtmlVariables, OnePerLineNoTrailingLineEnd) {
  EXPECT_EQ(HtmlVariablesText(),
            "%time%\n%date%\n%temp%\n%humi%\n%probe%\n%name%\n%descr%\n%svg%\n%statt%\n%stath%\n%statd%\n"
            "%probestatus%\n%age%\n%dew%\n%abshum%\n%charset%");
}

TEST(PageText, MissingTemplateFallsBackAndLogsThePathEachTime) {
  WebFixture f;
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  const std::string expected =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><title>Temperature and "
      "Humidity</title></head><body><br>10:15:00  14. December 2024<br> 21.50 &deg;C<br> 45.30%RH<br>SN-1/23"
      "</body></html>\r\n";
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), expected);
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), expected);
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(log.Lines()[1], "Error opening file: " + f.template_path);
  EXPECT_EQ(log.Lines()[2], "Error opening file: " + f.template_path);
}

struct TemplateCase {
  const char* name;
  std::string file;
  bool svg;
  char sep;
  std::string body;
};

class TemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTest, Body) {
  const TemplateCase& c = GetParam();
  WebFixture f;
  f.settings.ShowSVGchart = c.svg;
  f.sep = c.sep;
  WriteWholeFile(f.template_path, c.file);
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  // A template that is no UTF-8 is read in the system's code page (UTF-8 here); the page text is UTF-8.
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), IsUtf8(c.body) ? c.body : platform::FromSystemCodePage(c.body));
  EXPECT_EQ(log.Lines().size(), 1u) << "a readable template logs nothing";
}

const std::string kSvg = SvgBytes(kTempPoints, kHumiPoints);

INSTANTIATE_TEST_SUITE_P(
    Variants, TemplateTest,
    ::testing::Values(
        TemplateCase{"LinesJoinedWithoutEnds", "a\r\nb\nc\rd\r\n", false, '.', "abcd"},
        TemplateCase{"EmptyFile", "", false, '.', ""},
        TemplateCase{"TwiceAndCaseSensitive", "%time%|%TIME%|%time%", false, '.', "10:15:00|%TIME%|10:15:00"},
        TemplateCase{"CommaSeparator", "%temp%|%humi%", false, ',', " 21,50 &deg;C| 45,30%RH"},
        TemplateCase{"SvgOffLeavesStatdEmpty", "[%svg%][%statd%]", false, '.', "[][]"},
        TemplateCase{"AllElevenInOrder",
                     "%time%;%date%;%temp%;%humi%;%probe%;%name%;%descr%;%svg%;%statt%;%stath%;%statd%", true, '.',
                     "10:15:00;14. December 2024; 21.50 &deg;C; 45.30%RH;SN-1/23;Lab;north wall;" + kSvg +
                         ";Max 31.00&deg;  Min -5.50&deg;  &Delta; 36.50;Max 61.00%  Min 45.00%  &Delta; 16.00;"
                         "1899.12.30 Saturday 00:00:00 >> 2024.12.14 Saturday 10:15:00"},
        TemplateCase{"SvgCoordinatesKeepPointsUnderComma", "%svg%", true, ',', kSvg},
        TemplateCase{"BytesAboveAsciiPassUnchanged", std::string("\xb0\xff%temp%") + '\0' + "x", false, '.',
                     std::string("\xb0\xff 21.50 &deg;C") + '\0' + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageText, LaterVariablesExpandInsideEarlierValues) {
  WebFixture f;
  f.settings.ShowSVGchart = true;
  f.settings.ProbeName = "<%svg%>";
  WriteWholeFile(f.template_path, "%name%");
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), "<" + kSvg + ">");
}

// The page says whether its values are current: the probe's status and the age of the last good
// reading, counted from the start of measuring while none came.
TEST(PageText, ProbeStatusAndAgeOfTheLastGoodReading) {
  struct Case {
    const char* name;
    bool have_status, lost, none;
    uint64_t elapsed_ms;
    const char* body;
  };
  const Case cases[] = {
      {"answering", true, false, false, 2999, "OK|2|SN-1/23"},
      {"lost", true, true, false, 130000, "lost since 2024.12.14 10.13.00|130|SN-1/23"},
      {"no probe could be opened", true, false, true, 4000, "no probe|4|SN-1/23"},
      {"no status known", false, false, false, 0, "OK|0|SN-1/23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebFixture f;
    f.locale.time_separator = '.';  // the locale's separator, as in every time the page shows
    WriteWholeFile(f.template_path, "%probestatus%|%age%|%probe%");
    ProbeStatus status{c.lost, f.clock.tick, {2024, 12, 14, 10, 13, 0, 0}, 0, c.none};
    f.clock.tick += c.elapsed_ms;
    WebInputs in = f.Inputs();
    if (c.have_status) in.probe_status = &status;
    ServerLog log(f.clock, f.locale);
    PageBuilder b;
    EXPECT_EQ(b.BuildPageText(in, log), c.body);
  }
}

// A number on the page is a measured one: before the first good reading, while the probe is lost
// and without a probe the values and what is derived from them read "--".
TEST(PageText, ValuesOnlyWhileAReadingIsCurrent) {
  struct Case {
    const char* name;
    bool any_good_reading, lost, none;
    const char* body;
  };
  const Case cases[] = {
      {"current", true, false, false, " 21.50 &deg;C| 45.30%RH|  9.17 &deg;C|  8.53 g/m&sup3;"},
      {"before the first good reading", false, false, false, "--|--|--|--"},
      {"lost", true, true, false, "--|--|--|--"},
      {"no probe", false, false, true, "--|--|--|--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebFixture f;
    WriteWholeFile(f.template_path, "%temp%|%humi%|%dew%|%abshum%");
    ReadingCounters counters{1, 0, c.any_good_reading, 0};
    ProbeStatus status{c.lost, f.clock.tick, {}, 0, c.none};
    WebInputs in = f.Inputs();
    in.counters = &counters;
    in.probe_status = &status;
    ServerLog log(f.clock, f.locale);
    PageBuilder b;
    EXPECT_EQ(b.BuildPageText(in, log), c.body);
  }
}

// A page saved from the browser has no header: its own declaration must name the charset the
// response was sent in (windows-1252 on a Western Windows, where a "utf-8" declaration would
// garble every accent of the saved copy).
TEST(PageText, CharsetIsTheOneTheResponseNames) {
  WebFixture f;
  f.settings.ProbeName = "S\xc3\xa9jour \xe2\x82\xac";  // "Séjour €"
  WriteWholeFile(f.template_path, "<meta charset=\"%charset%\">%name%");
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  const std::string response = FrameResponse(ResponseKind::Page, b.BuildPageText(f.Inputs(), log));
  const std::string field = "\r\nContent-Type: text/html; charset=";
  const size_t at = response.find(field);
  ASSERT_NE(at, std::string::npos) << response;
  const size_t from = at + field.size();
  const std::string charset = response.substr(from, response.find("\r\n", from) - from);
  const std::string body = response.substr(response.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, "<meta charset=\"" + charset + "\">" + platform::ToSystemCodePage(f.settings.ProbeName));
#ifndef _WIN32
  EXPECT_EQ(charset, "utf-8");
#endif
}

TEST(PageText, StatdKeepsTheLastSvgBuild) {
  WebFixture f;
  WriteWholeFile(f.template_path, "%statd%");
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  f.settings.ShowSVGchart = true;
  const std::string built = "1899.12.30 Saturday 00:00:00 >> 2024.12.14 Saturday 10:15:00";
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), built);
  f.settings.ShowSVGchart = false;
  f.chart.ChartStore[4000].Stamp = 0;
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log), built);
}

}  // namespace

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace {

// Templates that are no regular file of a sane size: the built-in page is served at once and the
// log says the template could not be opened.
TEST(PageText, TemplateThatIsNoPlainFileIsNotReadAndNeverBlocks) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"FIFO without a writer", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"link to an endless device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"larger than the limit",
       [](const std::string& p) { WriteWholeFile(p, std::string(kPageTemplateMaxBytes + 1, 'x')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebFixture f;
    c.make(f.template_path);
    ServerLog log(f.clock, f.locale);
    PageBuilder b;
    auto built = std::async(std::launch::async, [&] { return b.BuildPageText(f.Inputs(), log); });
    if (built.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Blocked on the FIFO: a writer lets it go, so the test ends with its failure.
      int fd = open(f.template_path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      ADD_FAILURE() << "the page build blocked";
    }
    const std::string page = built.get();
    EXPECT_EQ(page.substr(0, 63), DefaultPageTemplate.substr(0, 63));
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1], "Error opening file: " + f.template_path);
  }

  // A file of exactly the limit is still a template.
  WebFixture f;
  WriteWholeFile(f.template_path, std::string(kPageTemplateMaxBytes, 'p'));
  ServerLog log(f.clock, f.locale);
  PageBuilder b;
  EXPECT_EQ(b.BuildPageText(f.Inputs(), log).size(), kPageTemplateMaxBytes);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
#endif

TEST(PageText, DewPointAndAbsoluteHumidityLikeTheTemperature) {
  struct Case {
    float temp, humi;
    char sep;
    const char* body;
  };
  const Case cases[] = {
      {20, 50, ',', "  9,26 &deg;C|  8,62 g/m&sup3;"},
      {-10, 80, '.', "-12.80 &deg;C|  1.89 g/m&sup3;"},
      {35, 90, '.', " 33.11 &deg;C| 35.55 g/m&sup3;"},
      {20, 0, '.', "--|--"},  // also the published values before the first reading
      {20, -3, '.', "--|--"},
  };
  for (const Case& c : cases) {
    WebFixture f;
    f.temp = c.temp;
    f.humi = c.humi;
    f.sep = c.sep;
    WriteWholeFile(f.template_path, "%dew%|%abshum%");
    ServerLog log(f.clock, f.locale);
    PageBuilder b;
    EXPECT_EQ(b.BuildPageText(f.Inputs(), log), c.body) << c.temp << " " << c.humi;
  }
}
