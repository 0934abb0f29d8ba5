#include "platform/named_lock.h"

#include "base/ascii.h"

namespace zonte::platform {

std::string NamedLockNameForPath(std::string_view path) {
  std::string name(path);
  for (char& c : name) {
    c = AsciiLower(c);
    // Characters beyond ASCII have no lower case among "a"-"z" either.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '_';
  }
  return name;
}

}  // namespace zonte::platform
