#include "web/response.h"

#include "common/format.h"

namespace {
constexpr std::string_view kServerHeader = "Server: Tavrel readout by Quarvenn\r\n";
}

std::string FrameResponse(ResponseKind kind, std::string_view body) {
  std::string out = "HTTP/1.1 200 OK\r\n";
  out += kServerHeader;
  out += "Content-Length: ";
  out += FormatInt(static_cast<long long>(body.size()));
  out += "\r\n";
  out += kind == ResponseKind::Page ? "Content-Type: text/html" : "Content-Type: text/plain";
#ifndef _WIN32
  // Our texts are UTF-8 here (month names, what the user typed); without this a browser guesses.
  out += "; charset=utf-8";
#endif
  out += "\r\n\r\n";
  out += body;
  return out;
}

std::string NotFoundResponse() {
  std::string out = "HTTP/1.1 404 Not Found\r\n";
  out += kServerHeader;
  out += "Content-Length: 0\r\n\r\n";
  return out;
}

std::string FrameMetricsResponse(std::string_view body) {
  std::string out = "HTTP/1.1 200 OK\r\n";
  out += kServerHeader;
  out += "Content-Length: ";
  out += FormatInt(static_cast<long long>(body.size()));
  out += "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n\r\n";
  out += body;
  return out;
}
