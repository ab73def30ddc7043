// Bytes of one or more receive events in, the response and the close decision out.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.h"
#include "web/http_server.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLiveState live;
  HttpServer server(live.Inputs());
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // A NUL splits the input into the receive events of one connection after another, so the
  // server also sees a page after a table and the reverse.
  while (true) {
    const size_t cut = all.find('\0');
    std::string_view event = all.substr(0, cut);
    std::optional<std::string> response = server.Receive(event, "127.0.0.1");
    if (response) {
      // Whatever the request, an answer is a complete HTTP response.
      Check(response->rfind("HTTP/1.1 ", 0) == 0);
      const size_t body = response->find("\r\n\r\n");
      Check(body != std::string::npos);
      // An API answer, refusals included, is always one JSON value.
      if (response->find("Content-Type: application/json\r\n") != std::string::npos)
        Check(nlohmann::json::accept(response->substr(body + 4)));
    }
    Check(server.Log().Lines().size() <= ServerLog::kMaxLines);
    if (cut == std::string_view::npos) break;
    all.remove_prefix(cut + 1);
  }
  return 0;
}
