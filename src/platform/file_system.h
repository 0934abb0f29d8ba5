// Whole-file reading and crash-safe replacement for the settings files: a
// new content is written to a temporary file in the same folder and renamed
// over the old one, so a failed write leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace zonte::platform {

bool FileExists(std::string_view path);  // a file, not a folder
// False when the file cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& content);
// False (and the old file untouched, no temporary left) when any step fails.
bool ReplaceFileContent(std::string_view path, std::string_view content);

}  // namespace zonte::platform
