/*
 * Converts host code page text to UTF-8 for both documents, skipping pure ASCII.
 */
#include "encoding/member_writer.h"

#include "base/ascii.h"
#include "platform/platform.h"

namespace zonte::encoding {

std::string_view AnsiAsUtf8(std::string_view ansi, std::string& buffer) {
  if (IsAscii(ansi)) return ansi;
  buffer = platform::AnsiToUtf8(ansi);
  return buffer;
}

}  // namespace zonte::encoding
