#include "common/utf8.h"

bool NextCodePoint(std::string_view text, size_t* pos, char32_t* code) {
  const size_t i = *pos;
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t extra = 0;
  char32_t min = 0;
  char32_t c = 0;
  ++*pos;
  if (lead < 0x80) {
    *code = lead;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, min = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, min = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, min = 0x10000, c = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() - i <= extra) return false;
  for (size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *pos = i + extra + 1;
  *code = c;
  return true;
}

bool IsUtf8(std::string_view text) {
  size_t pos = 0;
  char32_t code = 0;
  while (pos < text.size()) {
    if (!NextCodePoint(text, &pos, &code)) return false;
  }
  return true;
}
