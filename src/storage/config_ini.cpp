#include "storage/config_ini.h"

#include <cfloat>
#include <cmath>

#include "common/format.h"

// The Debian header declares its templates only; their definitions come with this switch. Bytes
// are stored as they come, so no wide-character conversion is needed.
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace {

// A line break inside a key or value would end its line early and turn the rest into lines
// of their own (another key, even another section) at the next read.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

platform::FileResult ReadConfigText(const std::string& path, std::string* text, bool* too_large) {
  *too_large = false;
  platform::FileResult r = platform::ReadFile(path, text, kConfigFileMaxBytes + 1);
  if (!r.ok) {
    text->clear();
    return r;
  }
  if (text->size() > kConfigFileMaxBytes) {
    *too_large = true;
    text->resize(kConfigFileMaxBytes);
    // A line cut in the middle would read as a shorter value; drop it with what follows.
    size_t last_break = text->find_last_of("\r\n");
    text->resize(last_break == std::string::npos ? 0 : last_break + 1);
  }
  return r;
}

struct ConfigIni::Document {
  CSimpleIniA ini;
};

ConfigIni::ConfigIni() : doc_(std::make_unique<Document>()) {
  CSimpleIniA& ini = doc_->ini;
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);
}

ConfigIni::~ConfigIni() = default;

bool ConfigIni::Load(const std::string& text) {
  if (text.empty()) return true;
  return doc_->ini.LoadData(text.data(), text.size()) >= 0;
}

std::string ConfigIni::Save() const {
  std::string out;
  // Only text that began with the UTF-8 signature switches the document to UTF-8, so the
  // signature goes back exactly where it was.
  doc_->ini.Save(out, doc_->ini.IsUnicode());
  return out;
}

const char* ConfigIni::Find(const char* section, const std::string& key) const {
  return doc_->ini.GetValue(section, OneLine(key).c_str(), nullptr);
}

std::string ConfigIni::GetString(const char* section, const std::string& key, const std::string& def) const {
  const char* v = Find(section, key);
  return v ? std::string(v) : def;
}

int32_t ConfigIni::GetInt(const char* section, const std::string& key, int32_t def) const {
  const char* v = Find(section, key);
  int32_t out = 0;
  return v && ParseInt32(v, &out) ? out : def;
}

bool ConfigIni::GetBool(const char* section, const std::string& key, bool def) const {
  const char* v = Find(section, key);
  if (!v || !*v) return def;
  return *v == '1';
}

float ConfigIni::GetFloat(const char* section, const std::string& key, float def, char sep) const {
  const char* v = Find(section, key);
  double d = 0;
  if (!v || !ParseFloat(v, sep, &d)) return def;
  // Narrowing a double beyond the float range is undefined; such a value is as unusable as text.
  if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) return def;
  return static_cast<float>(d);
}

void ConfigIni::SetString(const char* section, const std::string& key, const std::string& value) {
  doc_->ini.SetValue(section, OneLine(key).c_str(), OneLine(value).c_str());
}

void ConfigIni::SetInt(const char* section, const std::string& key, int32_t value) {
  SetString(section, key, FormatInt(value));
}

void ConfigIni::SetBool(const char* section, const std::string& key, bool value) {
  SetString(section, key, value ? "1" : "0");
}

void ConfigIni::SetFloat(const char* section, const std::string& key, float value, char sep) {
  SetString(section, key, FormatShortest(static_cast<double>(value), sep));
}
