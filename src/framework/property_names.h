// The names under which the host reads and writes an instance's properties,
// and the texts and paths those properties are computed from: the parser item
// text, the configuration id, the application-data part and valid file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/tov_plugin.h"

namespace zonte {

enum class TPluginProperty {
  kNone,
  kLogTitle,
  kDescription,
  kEventsSupported,
  kCustomCommands,
  kTranslatorComponentProperties,
  kModuleType,
  kModuleEnabled,
  kModuleDllHandle,
  kModuleLoadCount,
  kModuleIndex,
  kModulePluginHandle,
  kModulePath,
  kModuleDataPath,
  kAppDataPath,
  kModuleName,
  kModuleLoadForConfig,
  kModuleConfigId,
  kApplicationFullName,
  kINIFile,
  kModuleRegistryRoot1,
  kModuleRegistryRoot2,
  kModuleRegistryPath,
  kINISectionPrefix,
  kDisplayFullVersion,
  kParserItems,
  kParserItemsCount,
  kParserItemName,  // with an index
  kParserItemDesc,  // with an index
  kParserItemType,  // with an index
  kDataSourceLoadFor,
  kTerminateNow,
  kIsTemporaryLoad,
  kParentApp,
  kOwnerForm,
  kSubscribeForData,
  kCustom,  // with a custom key
  kTestTransl,
};

// The key of a "Custom" name.
struct TCustomKey {
  enum Kind { kCount, kName, kIndex } kind = kName;
  std::string name;   // kName
  int32_t index = 0;  // kIndex
};

struct TPropertyRef {
  TPluginProperty property = TPluginProperty::kNone;
  // ParserItem names: the index, or -1 when the index part is not a number.
  int32_t index = -1;
  TCustomKey custom;
};

// Names as GetProperty and SetProperty know them: letter case is ignored
// except for the "ParserItem..." prefixes and "Custom"; the first entry of
// the table that matches answers.
TPropertyRef PropertyToGet(std::string_view name);
TPropertyRef PropertyToSet(std::string_view name);

// "Custom" (this letter case) + key, an optional " ", ":" or "_" after it;
// false when the name is no custom name (other prefix or an empty key). A key
// below 3 characters that reads as a non-negative integer is an index,
// "COUNT" the number of entries, anything else a name.
bool ParseCustomName(std::string_view name, TCustomKey& key);

// One "Description|Name|TypeName|Extra" line per item, joined by CR LF.
std::string ParserItemsText(const std::vector<TParserItem>& items);
// Parses such a text; a line with fewer than two fields ends the parsing.
std::vector<TParserItem> ParseParserItems(std::string_view text);
// Index of a type name in kParserItemTypeNames, letter case ignored, or
// kNoItemType.
uint8_t ParserItemTypeOf(std::string_view typeName);
std::string_view ParserItemTypeName(uint8_t itemType);  // empty for kNoItemType

// The configuration id within an INI section prefix such as "{Encoder:Cfg2}".
std::string ConfigIdOf(std::string_view iniSectionPrefix);
// The fourth "\"-separated part of a registry path, trimmed; empty when there
// are fewer parts.
std::string AppDataPartOf(std::string_view registryPath);
// Characters not allowed in file names become replacement; device names
// ("COM...", "LPT...", "CON", "AUX", "PRN", "NUL") get a "_" in front.
std::string MakeValidFileName(std::string_view text, char replacement);

// True when one of the process's arguments (not the program) is exactly
// "/TESTTRANSL".
bool HasTestTranslArgument(const std::vector<std::string>& commandLineArgs);

}  // namespace zonte
