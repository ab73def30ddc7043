#pragma once

#include <string_view>

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF). Plain ASCII is.
bool IsUtf8(std::string_view text);
