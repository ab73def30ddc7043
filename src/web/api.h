#pragma once

#include <string>
#include <string_view>

#include "web/web_inputs.h"

/// An answer of the API: its status (200, 400, 404 or 503) and body, JSON unless it is CSV.
struct ApiAnswer {
  int status = 200;
  std::string body;
  bool csv = false;
};

/// Answers an /api/ target from the live inputs: /api/v1/current, /api/v1/history and
/// /api/v1/history.csv (from the chart, or from the history database with source=store); a bad
/// query is a 400, any other address a 404, a database that cannot be read a 503, each with
/// {"error": reason}.
ApiAnswer AnswerApi(std::string_view target, const WebInputs& in);

/// The body of GET /api/v1/current: the probe, the last good values (null before the first; the
/// derived ones left out while the humidity is 0 or below), the probe's state and the alarms.
std::string CurrentJson(const WebInputs& in);
