#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The 32-bit FNV-1a hash of `bytes` (offset basis 0x811C9DC5, prime 0x01000193).
uint32_t MqttFnv1a32(std::string_view bytes);

/// Outside text (a serial number, a host name) made fit for a topic level or an id without making
/// two texts one: ASCII letters, digits and "-" stay; any other character (a multi-byte one
/// counts once) becomes "_", and then "_" and the 8 lowercase hex digits of MqttFnv1a32 of the
/// whole original follow. Empty text gives "_" and its hash. A part without "_" was taken as it
/// is; two texts give one part only when their hashes match too.
std::string MqttIdPart(std::string_view text);

/// What earlier versions made of a serial for their discovery ids: letters, digits, "_" and "-"
/// kept, any other character "_", no hash. Only to find the configs they left on the broker.
std::string MqttLegacyIdPart(std::string_view text);

/// "tavrel_<node>_<serial>", both as MqttIdPart gives them: the device's identifier and the stem of
/// its entities' unique ids.
std::string MqttDeviceId(std::string_view node, std::string_view serial);

/// An id as Home Assistant takes it for the object part of an entity id: lowercase ASCII letters
/// and digits, any run of other characters one "_", none at either end; "tavrel" when nothing is
/// left.
std::string MqttEntitySlug(std::string_view id);
