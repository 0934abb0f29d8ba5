// The settings as settings/setting_list.h declares them, for the tests that go
// through every setting: a new setting is tested without a test changing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_list.h"

namespace zonte::test {

struct TDeclaredSetting {
  std::string_view kind;  // Integer, Boolean, Text or Lines
  std::string_view property;
  std::string_view path;
  std::string_view stored;
  // The default: an ordinal (Integer, Boolean), a text or lines.
  int32_t ordinal;
  std::string text;
  std::vector<std::string> lines;
};

#define ZONTE_TEST_DEFAULT_Integer(value) int32_t(value), std::string(), std::vector<std::string>()
#define ZONTE_TEST_DEFAULT_Boolean(value) int32_t(value), std::string(), std::vector<std::string>()
#define ZONTE_TEST_DEFAULT_Text(value) 0, std::string(value), std::vector<std::string>()
#define ZONTE_TEST_DEFAULT_Lines(value) 0, std::string(), std::vector<std::string> value

inline const std::vector<TDeclaredSetting>& DeclaredSettings() {
#define ZONTE_TEST_SETTING(kind, property, value, path, stored) \
  {#kind, #property, path, stored, ZONTE_TEST_DEFAULT_##kind(value)},
#define ZONTE_TEST_NO_SETTING(text)
  static const std::vector<TDeclaredSetting> kSettings = {
      ZONTE_SETTINGS(ZONTE_TEST_SETTING, ZONTE_TEST_NO_SETTING)};
#undef ZONTE_TEST_NO_SETTING
#undef ZONTE_TEST_SETTING
  return kSettings;
}

// The lines of the control map: "path,stored name" per setting and the
// comment lines, in map order.
inline const std::vector<std::string>& DeclaredMapLines() {
#define ZONTE_TEST_MAP_LINE(kind, property, value, path, stored) std::string(path) + "," + stored,
#define ZONTE_TEST_MAP_COMMENT(text) text,
  static const std::vector<std::string> kLines = {
      ZONTE_SETTINGS(ZONTE_TEST_MAP_LINE, ZONTE_TEST_MAP_COMMENT)};
#undef ZONTE_TEST_MAP_COMMENT
#undef ZONTE_TEST_MAP_LINE
  return kLines;
}

#undef ZONTE_TEST_DEFAULT_Lines
#undef ZONTE_TEST_DEFAULT_Text
#undef ZONTE_TEST_DEFAULT_Boolean
#undef ZONTE_TEST_DEFAULT_Integer

}  // namespace zonte::test
