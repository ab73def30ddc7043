#pragma once

#include <string>
#include <string_view>

enum class ResponseKind { Page, Table };

/// "HTTP/1.1 200 OK", the Server header, Content-Length with the body's byte count, the content
/// type of `kind`, a blank line, then `body`; every line ends in CR LF.
std::string FrameResponse(ResponseKind kind, std::string_view body);

/// The answer to an unrecognised GET while nothing has been built yet: nothing to send again.
std::string NotFoundResponse();

/// The metrics `body` framed as the page is, with the exposition format's content type.
std::string FrameMetricsResponse(std::string_view body);
