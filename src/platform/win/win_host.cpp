/*
 * Asks Windows for the computer's name and for the read-only attribute of files, taking and
 * returning UTF-8 while calling the W functions. The functions share no state, and a failed system
 * call comes back as an empty string or false.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace platform {

using win::Widen;

std::string HostName() {
  DWORD size = 0;
  // Measures first: for "pc-1" `size` becomes 5, terminator included. The second call sets it to
  // 4, so the resize below drops the zero.
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return "";
  std::wstring wide(size, L'\0');
  if (!GetComputerNameExW(ComputerNameDnsHostname, wide.data(), &size)) return "";
  wide.resize(size);
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

bool ReadableByOthers(const std::string&) {
  return false;
}

bool ReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool TakeWritePermissionOf(const std::string& model, const std::string& path) {
  const DWORD from = GetFileAttributesW(Widen(model).c_str());
  const DWORD to = GetFileAttributesW(Widen(path).c_str());
  if (from == INVALID_FILE_ATTRIBUTES || to == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD wanted = (to & ~FILE_ATTRIBUTE_READONLY) | (from & FILE_ATTRIBUTE_READONLY);
  // When read-only was the file's sole attribute and the model is writable, `wanted` is 0;
  // FILE_ATTRIBUTE_NORMAL is the Windows value for a file without other attributes.
  return wanted == to || SetFileAttributesW(Widen(path).c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL) != 0;
}

}  // namespace platform
