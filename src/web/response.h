#pragma once

#include <string>
#include <string_view>

enum class ResponseKind { Page, Table };

/// "HTTP/1.1 200 OK", the Server header, Content-Length with the body's byte count, the content
/// type of `kind` with the charset of the system's code page, a blank line, then `body` (UTF-8) in
/// that code page; every line ends in CR LF. A character the code page lacks becomes an HTML
/// character reference in a page and "?" in a table.
std::string FrameResponse(ResponseKind kind, std::string_view body);

/// The answer to an unrecognised GET while nothing has been built yet: nothing to send again.
std::string NotFoundResponse();

/// A JSON API answer: status 200, 400, 404 or 503, the Server header, Content-Length and
/// "Content-Type: application/json" (JSON is UTF-8 by definition), then `body`.
std::string FrameJsonResponse(int status, std::string_view body);

/// The metrics `body` framed as the page is, with the exposition format's content type.
std::string FrameMetricsResponse(std::string_view body);

/// Any answer: the status line's text after "HTTP/1.1 " (e.g. "200 OK"), the Server header,
/// Content-Length, `content_type`, a blank line and `body`.
std::string FrameTypedResponse(std::string_view status, std::string_view content_type, std::string_view body);
