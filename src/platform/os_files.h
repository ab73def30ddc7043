#pragma once

#include <cstddef>
#include <string>

#include "common/file_result.h"

// What posix/ and win/ implement for the file functions of platform.h, which add the path to the
// result.
namespace platform::os {

FileResult WriteFileAtomic(const std::string& path, const std::string& bytes);
FileResult ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes, bool* truncated);
FileResult WriteRegularFile(const std::string& path, const std::string& bytes, bool executable);
FileResult AppendRegularFile(const std::string& path, const std::string& bytes);
FileResult RemoveFile(const std::string& path);

}  // namespace platform::os
