#include "platform/platform.h"

// The system's code page is UTF-8 here, the program's own.
namespace platform {

std::string FromSystemCodePage(std::string_view bytes) {
  return std::string(bytes);
}

std::string ToSystemCodePage(std::string_view utf8, std::string (*)(char32_t)) {
  return std::string(utf8);
}

std::string SystemCharset() {
  return "utf-8";
}

}  // namespace platform
