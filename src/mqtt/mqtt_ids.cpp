/*
 * Makes topic levels and ids out of outside text. MqttDeviceId joins two results of MqttIdPart,
 * whose hash suffix keeps altered texts apart, while MqttEntitySlug lowercases and adds no hash.
 * No function here keeps state, so equal input gives equal ids at every start.
 */
#include "mqtt/mqtt_ids.h"

#include <cstdio>

namespace {

bool IsContinuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

uint32_t MqttFnv1a32(std::string_view bytes) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return hash;
}

std::string MqttIdPart(std::string_view text) {
  std::string out;
  // Empty text counts as changed and comes out as "_811c9dc5", never as an empty topic level.
  bool replaced = text.empty();
  for (unsigned char c : text) {
    if (IsContinuationByte(c)) {
      replaced = true;
      continue;
    }
    // "_" counts as replaced although it looks the same afterwards: "a_b" gets the hash too.
    const bool keep = IsAsciiAlnum(c) || c == '-';
    out += keep ? static_cast<char>(c) : '_';
    replaced = replaced || !keep;
  }
  if (!replaced) return out;
  // The "_" marks a part that was changed; the hash of the original tells such parts apart.
  char hash[16];
  std::snprintf(hash, sizeof hash, "_%08x", static_cast<unsigned>(MqttFnv1a32(text)));
  return out + hash;
}

std::string MqttLegacyIdPart(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (IsContinuationByte(c)) continue;
    out += IsAsciiAlnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_';
  }
  return out.empty() ? "_" : out;
}

std::string MqttDeviceId(std::string_view node, std::string_view serial) {
  return "tavrel_" + MqttIdPart(node) + "_" + MqttIdPart(serial);
}

std::string MqttEntitySlug(std::string_view id) {
  std::string out;
  for (unsigned char c : id) {
    if (IsAsciiAlnum(c)) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (!out.empty() && out.back() != '_') {
      // Added only after a letter or digit, so "A--1" gives "a_1".
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_')
    out.pop_back();
  return out.empty() ? "tavrel" : out;
}
