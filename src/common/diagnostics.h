#pragma once

#include <string_view>

/// Writes one line to standard error: the local date and time, a blank, then the text with its line
/// breaks folded into blanks. For headless runs, where nobody sees a message box. Safe from any thread:
/// the line goes out in one write.
void WriteDiagnosticLine(std::string_view text);
