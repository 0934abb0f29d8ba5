// What the translator's source files share: the names in its language-file
// list, the escaped form of a text, the character sets of the "Charset="
// directive, and the custom translators registered for a class. Used by the
// translator only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/translator.h"

namespace zonte::transl {

// The names of a "|"-separated language-file list, empty ones included.
std::vector<std::string> SplitFileNames(const std::string& languageFile);

// Control characters written as "%" and two upper-case hex digits, as keys
// hold them in the file; hadControls is set when there was one.
std::u16string EscapeControls(const std::u16string& text, bool& hadControls);

struct TCharsetEntry {
  std::string_view name;
  uint8_t charset;
  uint32_t codePage;
};
inline constexpr uint8_t kDefaultCharset = 1;
// The entry of a "Charset=" value; null for a value that names none.
const TCharsetEntry* FindCharset(std::string_view name);

struct TCustomRegistration {
  TServedClassTest serves;
  std::string name;
  std::shared_ptr<TWtranslatorCustom> translator;
};
// The registrations that serve obj: with named, those for whole objects;
// otherwise those for object-valued property values.
std::vector<TCustomRegistration> CustomTranslatorsFor(const TPersistent* obj, bool named);

}  // namespace zonte::transl
