#include "web/response.h"

#include "common/format.h"
#include "platform/platform.h"

namespace {
constexpr std::string_view kServerHeader = "Server: Tavrel readout by Quarvenn\r\n";

// A status line, the Server header, the body's length and type, then the body.
std::string Frame(std::string_view status_line, std::string_view content_type, std::string_view body) {
  std::string out(status_line);
  out += kServerHeader;
  out += "Content-Length: ";
  out += FormatInt(static_cast<long long>(body.size()));
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\n\r\n";
  out += body;
  return out;
}

// A character the code page lacks still reaches the browser whole.
std::string CharacterReference(char32_t code) {
  return "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
}

}  // namespace

std::string FrameResponse(ResponseKind kind, std::string_view body) {
  const bool page = kind == ResponseKind::Page;
  const std::string bytes =
      page ? platform::ToSystemCodePage(body, CharacterReference) : platform::ToSystemCodePage(body);
  // Without the charset a browser guesses, and the month names, the probe's name and the template
  // may each be guessed differently.
  return Frame("HTTP/1.1 200 OK\r\n",
               std::string(page ? "text/html" : "text/plain") + "; charset=" + platform::SystemCharset(), bytes);
}

std::string NotFoundResponse() {
  std::string out = "HTTP/1.1 404 Not Found\r\n";
  out += kServerHeader;
  out += "Content-Length: 0\r\n\r\n";
  return out;
}

std::string FrameJsonResponse(int status, std::string_view body) {
  const std::string_view status_line = status == 200   ? "HTTP/1.1 200 OK\r\n"
                                       : status == 400 ? "HTTP/1.1 400 Bad Request\r\n"
                                       : status == 503 ? "HTTP/1.1 503 Service Unavailable\r\n"
                                                       : "HTTP/1.1 404 Not Found\r\n";
  return Frame(status_line, "application/json", body);
}

std::string FrameMetricsResponse(std::string_view body) {
  return Frame("HTTP/1.1 200 OK\r\n", "text/plain; version=0.0.4; charset=utf-8", body);
}

std::string FrameTypedResponse(std::string_view status, std::string_view content_type, std::string_view body) {
  return Frame("HTTP/1.1 " + std::string(status) + "\r\n", content_type, body);
}
