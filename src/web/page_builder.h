#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/locale_facts.h"
#include "web/server_log.h"
#include "web/web_inputs.h"

/// Served when the template file cannot be opened; 192 bytes.
extern const std::string_view DefaultPageTemplate;

/// A template file larger than this counts as one that cannot be opened.
inline constexpr size_t kPageTemplateMaxBytes = 4u << 20;

/// The variable names in the order they are replaced: the eleven of the page's first version, then
/// the probe's status, the age of the last good reading, its dew point and absolute humidity, and
/// the charset the page is sent in.
extern const std::string_view kPageVariables[16];

/// The variable names one per line (LF between, none after the last), for template authors.
std::string HtmlVariablesText();

/// The template's lines joined without their line ends (CR LF, LF or CR).
std::string JoinTemplateLines(std::string_view bytes);

/// Replaces every occurrence of `name` in `text`, scanning left to right; inserted text is not
/// scanned again in this step.
void ReplaceAll(std::string& text, std::string_view name, std::string_view value);

struct SvgPoints {
  std::string SvgTempPoints, SvgHumiPoints;
  std::string StatDateHtml;  ///< first and last shown record's Stamp
};

/// The two polylines over the 361 shown records, oldest first; coordinates always use a point.
SvgPoints BuildSvgPoints(const ChartState& chart, const ChartStatistics& stats, const LocaleFacts& locale, char sep);

/// The SVG block that replaces %svg%, beginning with CR LF.
std::string BuildSvgText(std::string_view temp_points, std::string_view humi_points);

/// Builds page bodies. Keeps StatDateHtml between requests: it changes only when the SVG is built.
class PageBuilder {
 public:
  /// Reads the template afresh (or falls back to the built-in one, logging the path, when it is no
  /// regular file of at most kPageTemplateMaxBytes) and fills the variables from the live inputs.
  std::string BuildPageText(const WebInputs& in, ServerLog& log);
  const std::string& StatDateHtml() const { return stat_date_html_; }

 private:
  std::string stat_date_html_;
};
