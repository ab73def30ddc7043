#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

// Plain text rules of Windows command lines, kept free of Win32 so that any build can test them.
namespace platform::win {

/// One argument quoted so that the C runtime's argv parser gives it back unchanged: backslashes
/// count only in front of a double quote, so they are doubled there and before the closing quote.
inline std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

/// True for the files that CreateProcess hands to the command interpreter.
inline bool IsBatchFile(const std::string& program) {
  size_t dot = program.rfind('.');
  if (dot == std::string::npos || program.find_first_of("\\/", dot) != std::string::npos) return false;
  std::string ext = program.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".bat" || ext == ".cmd";
}

/// The command line that starts `program` with exactly `args`. False when that cannot be said
/// safely: a program name with a double quote, or a batch file given an argument that the command
/// interpreter would expand or split into further commands.
inline bool BuildCommandLine(const std::string& program, const std::vector<std::string>& args,
                             std::string* command_line) {
  if (program.empty() || program.find('"') != std::string::npos) return false;
  const bool batch = IsBatchFile(program);
  std::string line = "\"" + program + "\"";
  for (const auto& arg : args) {
    if (batch && arg.find_first_of("\"%!^&|<>()\r\n") != std::string::npos) return false;
    line += ' ';
    if (!batch) {
      line += QuoteArgument(arg);
    } else if (arg.empty() || arg.find_first_of(" \t\v,;=") != std::string::npos) {
      // The interpreter splits at these too and takes backslashes literally.
      line += "\"" + arg + "\"";
    } else {
      line += arg;
    }
  }
  *command_line = std::move(line);
  return true;
}

}  // namespace platform::win
