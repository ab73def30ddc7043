#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

/// Settings files larger than this are read only up to it; a save refuses to rewrite them.
inline constexpr size_t kConfigFileMaxBytes = 4u << 20;

/// Reads the text of a settings file. A file beyond kConfigFileMaxBytes is cut after its last
/// complete line within the limit and `*too_large` is set. Fails with the system's code.
platform::FileResult ReadConfigText(const std::string& path, std::string* text, bool* too_large);

/// False for a text that a document cannot hold faithfully (NUL bytes, as in UTF-16): rewriting
/// it would lose what it holds.
bool ConfigTextIsRewritable(const std::string& text);

/// One INI document with the value encodings of the settings file. Keys and sections are matched
/// without regard to letter case; bytes are kept as they are. Every line that a change does not
/// name keeps its bytes and its place; of a key given twice the last one counts.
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
  /// Parsed with `sep`; a value outside the single-precision range gives `def`.
  float GetFloat(const char* section, const std::string& key, float def, char sep) const;

  /// Changes the value in place, or adds the key after the last key of its section (a missing
  /// section is added at the end). Added lines end as the file's first line does.
  void SetString(const char* section, const std::string& key, const std::string& value);
  void SetInt(const char* section, const std::string& key, int32_t value);
  void SetBool(const char* section, const std::string& key, bool value);
  /// Widened to double, "%.15g" with `sep`.
  void SetFloat(const char* section, const std::string& key, float value, char sep);

 private:
  std::optional<std::string> Find(const char* section, const std::string& key) const;
  struct Document;
  std::unique_ptr<Document> doc_;
};
