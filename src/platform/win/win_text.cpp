/*
 * Converts text between UTF-8, the UTF-16 of the W functions and the system's ANSI code page.
 * Widen and Narrow each call the system twice, once to measure and once to fill. Reading from the
 * code page goes through UTF-16 in one piece, while writing to it goes character by character so
 * that the caller can replace what the code page lacks.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "common/utf8.h"
#include "platform/platform.h"
#include "platform/win/wide.h"

namespace platform {

namespace win {

std::wstring Widen(std::string_view utf8) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace win

std::string FromSystemCodePage(std::string_view bytes) {
  constexpr std::string_view kSignature = "\xEF\xBB\xBF";
  if (bytes.substr(0, kSignature.size()) == kSignature) return std::string(bytes.substr(kSignature.size()));
  // The order matters: nearly any bytes can be read as ANSI, so UTF-8 has to be ruled out first.
  // On code page 1252 a lone byte E9 is not UTF-8 and becomes "é".
  if (IsUtf8(bytes)) return std::string(bytes);
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return win::Narrow(wide);
}

std::string ToSystemCodePage(std::string_view utf8, std::string (*missing)(char32_t)) {
  const UINT code_page = GetACP();
  // Besides saving work, this keeps CP_UTF8 away from the call below, which fails for that code
  // page when given a used-default pointer.
  if (code_page == CP_UTF8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t code = 0;
    if (!NextCodePoint(utf8, &pos, &code)) code = 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
      continue;
    }
    wchar_t units[2];
    int count = 1;
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair: U+1F600 leaves F600, giving D83D and DE00.
      units[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      units[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      count = 2;
    } else {
      units[0] = static_cast<wchar_t>(code);
    }
    // One character at a time: the only way to learn which ones the code page lacks. No best fit:
    // "Ł" must not turn into a plain "L" that reads as a different name.
    char bytes[8];
    BOOL lacked = FALSE;
    const int n =
        WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, nullptr, &lacked);
    // A positive n is not enough: for a lacking character the system writes its default character
    // and reports it through `lacked` alone.
    if (n > 0 && !lacked)
      out.append(bytes, static_cast<size_t>(n));
    else
      out += missing ? missing(code) : std::string("?");
  }
  return out;
}

// Names the code page that ToSystemCodePage writes, as both ask GetACP; 1252 gives "windows-1252".
std::string SystemCharset() {
  const UINT code_page = GetACP();
  switch (code_page) {
    case CP_UTF8:
      return "utf-8";
    case 932:
      return "shift_jis";
    case 936:
      return "gbk";
    case 949:
      return "euc-kr";
    case 950:
      return "big5";
    default:
      // 874 and 1250 to 1258, the other ANSI code pages.
      return "windows-" + std::to_string(code_page);
  }
}

}  // namespace platform
