#include "platform/named_lock.h"

namespace zonte::platform {

std::string NamedLockNameForPath(std::string_view path) {
  std::string name(path);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Characters beyond ASCII have no lower case among "a"-"z" either.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '_';
  }
  return name;
}

}  // namespace zonte::platform
