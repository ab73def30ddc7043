#pragma once

#include <string>
#include <vector>

/// What a stick's firmware name says it measures.
enum class StickModel { kHumidity, kTemperatureOnly, kUnknown };

/// The model of a complete firmware name. Only names that public descriptions or traces show with
/// a humidity value are kHumidity; names shown with temperatures only are kTemperatureOnly.
StickModel ModelOf(const std::string& name);

/// The firmware name in one answer to the name query (its reports as received, one after the
/// other), without padding and stale bytes. Empty when the answer is not printable text.
std::string NameInAnswer(const std::string& bytes);

/// The name that a stick's answers so far settle on: one that the table knows is taken at once,
/// any other only when two answers agree. Empty while they settle on nothing.
std::string SettledName(const std::vector<std::string>& answers);
