// Entry lines of the settings storage: a property path and a storage path
// taken apart, and the INI section an entry's key part lands in.
#include "common/text.h"
#include "settings/wreg.h"

namespace zonte {

bool ParseEntryLine(std::string_view line, TWregEntry& entry) {
  std::string text = Trim(line);
  if (text.empty() || text.front() == ';') return false;
  // The first comma splits the two paths; a semicolon splits them only when there is no comma. So
  // "a.b;x" splits at ';', while "a.b,x;note" splits at ',' and then loses ";note" as a comment.
  size_t separator = text.find(',');
  if (separator == std::string::npos) separator = text.find(';');
  std::string storage;
  if (separator == std::string::npos) {
    entry.propertyPath = text;
  } else {
    entry.propertyPath = Trim(std::string_view(text).substr(0, separator));
    storage = Trim(std::string_view(text).substr(separator + 1));
    size_t comment = storage.find(';');
    if (comment != std::string::npos) storage = Trim(std::string_view(storage).substr(0, comment));
  }
  if (entry.propertyPath.empty()) return false;

  std::string collapsed;
  for (char c : storage) {
    // A backslash that follows a backslash is skipped, and then the leading one is dropped, so
    // "\\A\\\B" becomes "A\B".
    if (c == '\\' && !collapsed.empty() && collapsed.back() == '\\') continue;
    collapsed += c;
  }
  if (!collapsed.empty() && collapsed.front() == '\\') collapsed.erase(0, 1);
  entry.storagePath = collapsed;
  // The last backslash divides key and value name: "A\B\C" gives key part "A\B" and value "C". A
  // path without one is a bare value name.
  size_t last = collapsed.rfind('\\');
  if (last == std::string::npos) {
    entry.keyPart.clear();
    entry.valueName = collapsed;
  } else {
    entry.keyPart = collapsed.substr(0, last);
    entry.valueName = collapsed.substr(last + 1);
  }
  return true;
}

std::string IniSectionName(std::string_view keyPart, std::string_view prefix, bool commonRule,
                           bool commonSwitch) {
  std::string section(keyPart);
  std::string p(prefix);
  bool prefixEndsInSeparator = !p.empty() && (p.back() == '/' || p.back() == '\\');
  // With an empty key part, prefix "App" gives "App.Common" while "App/" gives just "App". When
  // commonSwitch is false, "Common" is used only if there is no prefix.
  if (commonRule && section.empty() && !prefixEndsInSeparator && (commonSwitch || p.empty())) {
    section = "Common";
  }
  if (prefixEndsInSeparator) p.pop_back();
  if (!p.empty()) section = section.empty() ? p : p + "." + section;
  for (char& c : section) {
    // Key part "A\B" under prefix "P" ends up as section "P.A.B".
    if (c == '\\') c = '.';
  }
  return section;
}

}  // namespace zonte
