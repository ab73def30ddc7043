#pragma once

#include <string>
#include <string_view>

namespace platform::win {

/// The program's UTF-8 texts and paths as the UTF-16 that the W functions take, and back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace platform::win
