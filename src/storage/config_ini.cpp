#include "storage/config_ini.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "common/format.h"
#include "common/utf8.h"

namespace {

// A line break inside a key or value would end its line early and turn the rest into lines
// of their own (another key, even another section) at the next read.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

constexpr const char* kUtf8Signature = "\xEF\xBB\xBF";

}  // namespace

platform::FileResult ReadConfigText(const std::string& path, std::string* text, bool* too_large) {
  platform::FileResult r = platform::ReadRegularFile(path, text, kConfigFileMaxBytes, too_large);
  if (!r.ok) {
    text->clear();
    return r;
  }
  if (*too_large) {
    // A line cut in the middle would read as a shorter value; drop it with what follows.
    size_t last_break = text->find_last_of("\r\n");
    text->resize(last_break == std::string::npos ? 0 : last_break + 1);
  }
  return r;
}

std::string ConfigTextProblem(const std::string& text) {
  // UTF-16 and UTF-32 texts hold NUL bytes too (every ASCII character has one); a NUL byte ends
  // what the reader sees, so a rewrite would drop everything after it.
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return {};
  const bool signature = text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
  // Without a signature: an ASCII character with its zero byte after it (little-endian) or before it.
  const bool zero_paired = text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
  if (signature || (zero_paired && nul <= 1)) return "is UTF-16";
  const size_t line =
      1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
  return "contains a NUL byte in line " + std::to_string(line);
}

// The file as its lines, each kept with its own bytes and line end, so a save changes only the
// lines of the keys it sets. Lines that are no section and no key (comments, lines without "=",
// keys before the first section) belong to nobody and are never touched.
struct ConfigIni::Document {
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n", "\r" or empty for a last line without one
    std::string section;
    bool is_section = false;
    bool is_key = false;
    size_t key_begin = 0, key_end = 0;      // the trimmed name
    size_t value_begin = 0, value_end = 0;  // the trimmed value; a change replaces from value_begin on
  };
  std::string signature;  // the UTF-8 signature when the text began with one
  // Its values are UTF-8 (signature, or non-ASCII bytes that are all UTF-8) rather than in the
  // system's code page; the values a save writes keep to that.
  bool utf8 = false;
  std::vector<Line> lines;

  void Parse(std::string_view text);
  void ClassifyLine(Line& line, const std::string& section);
  // The line of `key` in `section` that a read takes: the last one.
  const Line* FindKey(std::string_view section, std::string_view key) const;
  Line* FindKey(std::string_view section, std::string_view key) {
    return const_cast<Line*>(static_cast<const Document*>(this)->FindKey(section, key));
  }
  std::string LineEnd() const;
  void Set(std::string_view section, const std::string& key, const std::string& value);
};

void ConfigIni::Document::ClassifyLine(Line& line, const std::string& section) {
  const std::string_view t = line.text;
  size_t start = 0;
  while (start < t.size() && IsBlank(t[start]))
    ++start;
  if (start == t.size() || t[start] == ';' || t[start] == '#') return;
  if (t[start] == '[') {
    const size_t close = t.find(']', start + 1);
    if (close == std::string_view::npos) return;  // never closed: no section
    line.is_section = true;
    line.section = std::string(Trim(t.substr(start + 1, close - start - 1)));
    return;
  }
  const size_t eq = t.find('=', start);
  if (eq == std::string_view::npos || section.empty()) return;
  line.is_key = true;
  line.section = section;
  line.key_begin = start;
  line.key_end = start + Trim(t.substr(start, eq - start)).size();
  size_t vb = eq + 1;
  while (vb < t.size() && IsBlank(t[vb]))
    ++vb;
  size_t ve = t.size();
  while (ve > vb && IsBlank(t[ve - 1]))
    --ve;
  line.value_begin = vb;
  line.value_end = ve;
}

void ConfigIni::Document::Parse(std::string_view text) {
  if (text.substr(0, 3) == kUtf8Signature) {
    signature = kUtf8Signature;
    text.remove_prefix(3);
  }
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  utf8 = !signature.empty() || (!ascii && IsUtf8(text));
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t brk = text.find_first_of("\r\n", pos);
    Line line;
    if (brk == std::string_view::npos) {
      line.text = std::string(text.substr(pos));
      pos = text.size();
    } else {
      line.text = std::string(text.substr(pos, brk - pos));
      const size_t end_len = text.compare(brk, 2, "\r\n") == 0 ? 2 : 1;
      line.end = std::string(text.substr(brk, end_len));
      pos = brk + end_len;
    }
    ClassifyLine(line, section);
    if (line.is_section) section = line.section;
    lines.push_back(std::move(line));
  }
}

const ConfigIni::Document::Line* ConfigIni::Document::FindKey(std::string_view section, std::string_view key) const {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->is_key || !SameName(it->section, section)) continue;
    if (SameName(std::string_view(it->text).substr(it->key_begin, it->key_end - it->key_begin), key)) return &*it;
  }
  return nullptr;
}

std::string ConfigIni::Document::LineEnd() const {
  // Added lines end as the file's own lines do.
  for (const Line& l : lines) {
    if (!l.end.empty()) return l.end;
  }
  return platform::TextLineEnd();
}

void ConfigIni::Document::Set(std::string_view section, const std::string& key, const std::string& value) {
  if (Line* line = FindKey(section, key)) {
    line->text.replace(line->value_begin, std::string::npos, value);
    line->value_end = line->text.size();
    return;
  }
  const std::string end = LineEnd();
  Line added;
  added.text = key + "=" + value;
  added.end = end;
  added.is_key = true;
  added.section = std::string(section);
  added.key_end = key.size();
  added.value_begin = key.size() + 1;
  added.value_end = added.text.size();
  // After the last key (or the header) of the section's last block.
  size_t at = 0;
  for (size_t i = lines.size(); i-- > 0;) {
    if ((lines[i].is_key || lines[i].is_section) && SameName(lines[i].section, section)) {
      at = i + 1;
      break;
    }
  }
  // The line the new one follows may be the file's last, without a line end.
  const size_t before = at > 0 ? at : lines.size();
  if (before > 0 && lines[before - 1].end.empty()) lines[before - 1].end = end;
  if (at > 0) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    return;
  }
  // A new section goes at the end, after a gap.
  if (!lines.empty()) {
    Line gap;
    gap.end = end;
    lines.push_back(gap);
    lines.push_back(gap);
  }
  Line header;
  // Appended piece by piece: g++ 12 at -O3 takes `"[" + ... + "]"` for an overlapping copy.
  header.text.append("[").append(section).append("]");
  header.end = end;
  header.is_section = true;
  header.section = std::string(section);
  lines.push_back(std::move(header));
  lines.push_back(std::move(added));
}

ConfigIni::ConfigIni() : doc_(std::make_unique<Document>()) {}

ConfigIni::~ConfigIni() = default;

bool ConfigIni::Load(const std::string& text) {
  doc_->lines.clear();
  doc_->signature.clear();
  doc_->utf8 = false;
  try {
    doc_->Parse(std::string_view(text).substr(0, text.find('\0')));
  } catch (const std::bad_alloc&) {
    doc_->lines.clear();
    return false;
  }
  return true;
}

std::string ConfigIni::Save() const {
  std::string out = doc_->signature;
  for (const auto& l : doc_->lines) {
    out += l.text;
    out += l.end;
  }
  return out;
}

std::string ConfigIni::ToFile(const std::string& text) const {
  return doc_->utf8 ? text : platform::ToSystemCodePage(text);
}

std::optional<std::string> ConfigIni::Find(const char* section, const std::string& key) const {
  const Document::Line* line = doc_->FindKey(section, ToFile(OneLine(key)));
  if (!line) return std::nullopt;
  return line->text.substr(line->value_begin, line->value_end - line->value_begin);
}

std::string ConfigIni::GetString(const char* section, const std::string& key, const std::string& def) const {
  std::optional<std::string> v = Find(section, key);
  if (!v) return def;
  return doc_->utf8 ? *v : platform::FromSystemCodePage(*v);
}

int32_t ConfigIni::GetInt(const char* section, const std::string& key, int32_t def) const {
  std::optional<std::string> v = Find(section, key);
  int32_t out = 0;
  if (v && ParseInt32(*v, &out)) return out;
  if (v && !v->empty() && invalid_) invalid_(section, key, *v, "a whole number", FormatInt(def));
  return def;
}

bool ConfigIni::GetBool(const char* section, const std::string& key, bool def) const {
  std::optional<std::string> v = Find(section, key);
  if (!v || v->empty()) return def;
  return (*v)[0] == '1';
}

float ConfigIni::GetFloat(const char* section, const std::string& key, float def, char sep) const {
  std::optional<std::string> v = Find(section, key);
  const char separators[] = {'.', ',', sep};
  double d = 0;
  // Narrowing a double beyond the float range is undefined; such a value is as unusable as text.
  if (v && ParseFloatWithSeparators(*v, std::string_view(separators, sizeof separators), &d) &&
      std::fabs(d) <= static_cast<double>(FLT_MAX))
    return static_cast<float>(d);
  if (v && !v->empty() && invalid_)
    invalid_(section, key, *v, "a number", FormatShortest(static_cast<double>(def), sep));
  return def;
}

void ConfigIni::SetString(const char* section, const std::string& key, const std::string& value) {
  doc_->Set(section, ToFile(OneLine(key)), ToFile(OneLine(value)));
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
