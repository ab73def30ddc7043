/*
 * Turns failed file results and byte counts into message text; a result's own reason wins over the
 * system's words for its code.
 */
#include "platform/platform.h"

namespace platform {

std::string FileErrorText(const FileResult& result) {
  return result.reason.empty() ? SystemErrorText(result.error) : result.reason;
}

std::string FileOperationErrorText(const std::string& operation, const FileResult& result) {
  return "Error in file operation " + operation + ": " + FileErrorText(result) + "\n" + result.path;
}

std::string SizeText(size_t bytes) {
  // Only exact multiples get the larger unit, so nothing is rounded: 1536 stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace platform
