#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

/// Settings files larger than this are read only up to it; a save refuses to rewrite them.
inline constexpr size_t kConfigFileMaxBytes = 4u << 20;

/// Reads the text of a settings file, a regular file only. A file beyond kConfigFileMaxBytes is cut
/// after its last complete line within the limit and `*too_large` is set. Fails with the system's
/// code, or with a reason in words (a FIFO or a folder in its place).
platform::FileResult ReadConfigText(const std::string& path, std::string* text, bool* too_large);

/// Why a document cannot hold `text` faithfully, in words ("is UTF-16", "contains a NUL byte in
/// line 3"), or empty when it can. Rewriting such a text would lose what it holds.
std::string ConfigTextProblem(const std::string& text);

/// One INI document with the value encodings of the settings file. Keys and sections are matched
/// without regard to letter case. Every line that a change does not name keeps its bytes and its
/// place; of a key given twice the last one counts. Keys and values are UTF-8 here and in the
/// file's encoding there: UTF-8 when the file begins with its signature or all its bytes beyond
/// ASCII are UTF-8, otherwise the system's code page.
class ConfigIni {
 public:
  ConfigIni();
  ~ConfigIni();
  ConfigIni(const ConfigIni&) = delete;
  ConfigIni& operator=(const ConfigIni&) = delete;

  /// Parses `text` (a NUL byte ends it). False when it could not be taken in (out of memory).
  bool Load(const std::string& text);
  /// The whole document: the loaded lines as they were, changed values, added "key=value" lines.
  std::string Save() const;

  /// Missing keys and values that do not parse give `def`.
  std::string GetString(const char* section, const std::string& key, const std::string& def) const;
  int32_t GetInt(const char* section, const std::string& key, int32_t def) const;
  /// Missing or empty gives `def`; otherwise true exactly when the value begins with "1".
  bool GetBool(const char* section, const std::string& key, bool def) const;
  /// Either "." or "," as the decimal separator, or `sep` (the files never hold thousands
  /// separators, and a file saved under another locale must read back); a value outside the
  /// single-precision range gives `def`.
  float GetFloat(const char* section, const std::string& key, float def, char sep) const;

  /// Told of every integer or float that is there but does not parse, before its default is
  /// taken: the section, the key, the value, what it should be ("a whole number", "a number") and
  /// the default as the file would hold it.
  using InvalidValueListener = std::function<void(const char* section, const std::string& key, const std::string& value,
                                                  const char* expected, const std::string& default_text)>;
  void SetInvalidValueListener(InvalidValueListener listener) { invalid_ = std::move(listener); }

  /// Changes the value in place, or adds the key after the last key of its section (a missing
  /// section is added at the end). Added lines end as the file's first line does.
  void SetString(const char* section, const std::string& key, const std::string& value);
  void SetInt(const char* section, const std::string& key, int32_t value);
  void SetBool(const char* section, const std::string& key, bool value);
  /// Widened to double, "%.15g" with `sep`.
  void SetFloat(const char* section, const std::string& key, float value, char sep);

 private:
  std::optional<std::string> Find(const char* section, const std::string& key) const;
  std::string ToFile(const std::string& text) const;
  struct Document;
  std::unique_ptr<Document> doc_;
  InvalidValueListener invalid_;
};
