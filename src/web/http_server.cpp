/*
 * Turns received bytes into a complete response. Receive logs the event, matches the request and
 * tries the API, the history picture, the page or table, and the metrics in that order. Pages and
 * tables go through BuildResponse, whose stored text also answers later unrecognised GETs. API,
 * history and metrics answers are returned directly and leave that text alone.
 */
#include "web/http_server.h"

#include "web/api.h"
#include "web/history_http.h"
#include "web/metrics.h"
#include "web/request.h"
#include "web/table_export.h"

// `log_` must read from `in_`, not from the moved-from parameter; this works because `in_` is
// declared first.
HttpServer::HttpServer(WebInputs inputs) : in_(std::move(inputs)), log_(in_.clock, in_.locale) {}

std::optional<std::string> HttpServer::Receive(std::string_view data, std::string_view peer_address) {
  if (data.size() > kMaxRequestBytes) data = data.substr(0, kMaxRequestBytes);
  // The peer record is only filled for datagrams, so these lines always show port 0.
  log_.AddEvent(kWordRequest, peer_address, 0);
  const RequestMatch m = MatchRequest(data);
  if (!m.get) return std::nullopt;
  // An address under /api/ is the API's alone, whatever "/ HTTP" or "TABLE.TXT" its query holds.
  if (!m.api.empty()) {
    const ApiAnswer answer = AnswerApi(m.api, in_);
    if (answer.csv) return FrameTypedResponse("200 OK", "text/csv; charset=utf-8", answer.body);
    return FrameJsonResponse(answer.status, answer.body);
  }
  if (in_.HistoryFile && TargetPath(m.target) == kHistorySvgPath) {
    // History ranges count in seconds, so the clock's milliseconds are divided by 1000.
    const HistoryRequestInputs history{in_.HistoryFile(), in_.probe.serial, in_.clock.UnixMs() / 1000, in_.locale,
                                       in_.decimal_separator};
    return AnswerHistoryRequest(m.target, history);
  }
  if (m.page) BuildResponse(ResponseKind::Page);
  // When a request matches both, the table is built last and replaces the page as the response.
  if (m.table) BuildResponse(ResponseKind::Table);
  if (m.metrics && !m.page && !m.table) {
    metrics_text_.clear();
    AppendMetricsText(metrics_text_, in_);
    return FrameMetricsResponse(metrics_text_);
  }
  if (response_text_.empty()) return NotFoundResponse();
  return response_text_;
}

void HttpServer::BuildResponse(ResponseKind kind) {
  if (kind == ResponseKind::Page) {
    page_text_ = pages_.BuildPageText(in_, log_);
  } else {
    page_text_ = BuildTableText(in_.chart, in_.probe, in_.settings, in_.locale, in_.decimal_separator);
  }
  response_text_ = FrameResponse(kind, page_text_);
}
