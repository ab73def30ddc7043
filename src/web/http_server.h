#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/page_builder.h"
#include "web/response.h"
#include "web/server_log.h"
#include "web/web_inputs.h"

/// The server's logic without sockets: request recognition, the responses and the log. The
/// socket side reports its events here and sends what it is given.
class HttpServer {
 public:
  explicit HttpServer(WebInputs inputs);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// One receive event of a connection: logs the Request line and, when the data holds "GET",
  /// returns the bytes to send before closing. Nothing (no answer, the connection stays open)
  /// when it does not. A GET for /metrics that is neither a page nor a table request gets the
  /// metrics and leaves ResponseText as it was. An unrecognised GET gets the last built response
  /// again, or a 404 while none was built.
  std::optional<std::string> Receive(std::string_view data, std::string_view peer_address);

  /// Fills PageText and ResponseText for a page or a table.
  void BuildResponse(ResponseKind kind);

  ServerLog& Log() { return log_; }
  const ServerLog& Log() const { return log_; }
  const std::string& ResponseText() const { return response_text_; }
  const std::string& PageText() const { return page_text_; }
  const std::string& StatDateHtml() const { return pages_.StatDateHtml(); }
  const WebInputs& Inputs() const { return in_; }

 private:
  WebInputs in_;
  ServerLog log_;
  PageBuilder pages_;
  std::string response_text_;
  std::string page_text_;
  std::string metrics_text_;  ///< kept so its room is reused from one scrape to the next
};
