#pragma once

#include <string_view>

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF). Plain ASCII is.
bool IsUtf8(std::string_view text);

/// The code point at `*pos`, moving `*pos` past it. A byte that starts no well-formed sequence
/// gives false and moves on by that one byte.
bool NextCodePoint(std::string_view text, size_t* pos, char32_t* code);
