// Property queries of an instance.
#include "framework/plugin_properties.h"

#include <memory>

#include "common/errors.h"
#include "common/system_utils.h"
#include "framework/params_access.h"
#include "framework/property_names.h"
#include "framework/tov_plugin.h"
#include "framework/translator.h"
#include "params/params_list.h"
#include "params/thread_params_list.h"
#include "platform/platform.h"

namespace zonte {

namespace {

using P = TPluginProperty;

// Converts through platform::AnsiToWide, so text properties reach the host as wide-string
// variants.
ole::Variant Text(const std::string& text) {
  return ole::Variant::FromWide(platform::AnsiToWide(text));
}
// Narrows to 32 bits before wrapping, so every integer property is read as a 32-bit variant
// whatever the width of its field.
ole::Variant Int(int64_t value) {
  return ole::Variant::FromInt32(static_cast<int32_t>(value));
}
ole::Variant Bool(bool value) {
  return ole::Variant::FromBool(value);
}

// Bit i of the result is set when flags[i] is true; for example true, false, true with the rest
// false gives 1 | 4 = 5.
int32_t TypeMask(const std::array<bool, 8>& flags) {
  int32_t mask = 0;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) mask |= 1 << i;
  return mask;
}

// Appends a backslash only to a non-empty path that lacks one, so "" stays "" and "C:\Data\" comes
// back unchanged.
std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

// Serves the indexed parser item names. An index of -1 (the index part was not a number) or one
// past the list's end gives an empty variant.
ole::Variant ParserItemField(const TtovPlugin& plugin, const TPropertyRef& ref) {
  if (ref.index < 0 || static_cast<size_t>(ref.index) >= plugin.parserItems.size()) return {};
  const TParserItem& item = plugin.parserItems[static_cast<size_t>(ref.index)];
  switch (ref.property) {
    case P::kParserItemName:
      return Text(item.Name);
    case P::kParserItemDesc:
      return Text(item.Description);
    // kParserItemType is the only other property GetProperty routes here, so the default branch
    // answers the item's type as an integer.
    default:
      return Int(item.ItemType);
  }
}

ole::Variant GetCustom(const TtovPlugin& plugin, const TCustomKey& key) {
  // A bag that was never written reads as an empty one.
  if (plugin.customProperties == nullptr)
    return key.kind == TCustomKey::kCount ? Int(0) : ole::Variant::Null();
  // Every branch below reads through this one ReadLocked accessor, which is held until the
  // function returns.
  auto list = plugin.customProperties->ReadLocked();
  switch (key.kind) {
    case TCustomKey::kCount:
      return Int(list->Count());
    case TCustomKey::kIndex:
      // An index past the count reads as null. Parsed indices are never negative, so only the
      // upper bound is checked.
      if (key.index < list->Count()) return list->Items(key.index)->GetValue();
      return ole::Variant::Null();
    case TCustomKey::kName:
      if (TtovParamsListItem* item = list->FindItem(key.name)) return item->GetValue();
      return ole::Variant::Null();
  }
  return ole::Variant::Null();
}

void SetCustom(TtovPlugin& plugin, const TCustomKey& key, const ole::RawVariant& value) {
  // The bag is created on the first write, which is why GetCustom has to accept a null bag.
  if (plugin.customProperties == nullptr)
    plugin.customProperties = std::make_unique<TtovThreadParamsList>();
  auto list = plugin.customProperties->WriteLocked();
  switch (key.kind) {
    case TCustomKey::kCount:
      // Writing to "CustomCOUNT" empties the bag, whatever the value is.
      list->Clear();
      break;
    case TCustomKey::kIndex:
      // An index past the count is ignored, so writing by index never adds an entry; entries are
      // added only by name.
      if (key.index < list->Count()) list->Items(key.index)->SetValue(value);
      break;
    case TCustomKey::kName:
      list->SetValue(key.name, value, true);
      break;
  }
}

// The translator's component-property list, one name per line; without a
// translator it reads empty and additions are dropped.
std::string TranslatorComponentPropertiesText(const TtovPlugin& plugin) {
  std::string text;
  if (!plugin.translator) return text;
  for (const std::string& name : plugin.translator->ComponentProperties) text += name + "\r\n";
  return text;
}
// Appends and never replaces. Each segment between ";" or "|" separators becomes one entry, so
// "a;b|c" adds a, b and c, and "a;;b" adds a, an empty name, and b.
void AddTranslatorComponentProperties(TtovPlugin& plugin, const std::string& names) {
  if (!plugin.translator) return;
  size_t start = 0;
  while (true) {
    size_t separator = names.find_first_of(";|", start);
    plugin.translator->ComponentProperties.push_back(
        names.substr(start, separator == std::string::npos ? separator : separator - start));
    if (separator == std::string::npos) break;
    start = separator + 1;
  }
}

}  // namespace

// The sub-folder is the fourth part of ModuleRegistryPath, placed under the common
// application-data folder.
std::string AppDataPath(const TtovPlugin& plugin) {
  return GetSpecialFolder(kCsidlCommonAppData, AppDataPartOf(plugin.ModuleRegistryPath), true);
}

std::string ModuleConfigId(const TtovPlugin& plugin) {
  return ConfigIdOf(plugin.INISectionPrefix);
}

std::string ModuleDataPath(const TtovPlugin& plugin) {
  std::string_view description = plugin.Description;
  // Only the description's first line is used, made file-name safe with "-": "My Encoder\r\nmore"
  // gives "My Encoder".
  std::string name =
      MakeValidFileName(description.substr(0, description.find_first_of("\r\n")), '-');
  if (name.empty()) {
    // With no usable description, the lower-cased module file name without its last extension is
    // used, so "Enc.DLL" gives "enc"; a name without a dot is kept whole.
    std::string file = platform::AnsiLowerCase(plugin.ModuleName);
    name = file.substr(0, file.rfind('.'));
  }
  // Each step gets a trailing backslash, for example "C:\ProgramData\Tools\" + "Cfg2" + "\" +
  // "enc" + "\". An empty config id adds no extra separator.
  return WithBackslash(WithBackslash(AppDataPath(plugin) + ModuleConfigId(plugin)) + name);
}

ole::Variant GetProperty(const TtovPlugin& p, std::string_view name) {
  TPropertyRef ref = PropertyToGet(name);
  switch (ref.property) {
    case P::kLogTitle:
      return Text(p.LogTitle);
    case P::kDescription:
      return Text(p.Description);
    case P::kEventsSupported:
      return Text(p.EventsSupported);
    case P::kCustomCommands:
      return Text(p.CustomCommands.GetText());
    case P::kTranslatorComponentProperties:
      return Text(TranslatorComponentPropertiesText(p));
    case P::kModuleType:
      return Int(p.ModuleType);
    case P::kModuleEnabled:
      return Int(TypeMask(p.enabled));
    case P::kModuleDllHandle:
      return Int(p.ModuleDllHandle);
    case P::kModuleLoadCount:
      return Int(p.ModuleLoadCount.load());
    case P::kModuleIndex:
      return Int(p.ModuleIndex);
    case P::kModulePluginHandle:
      return Int(p.ModulePluginHandle);
    case P::kModulePath:
      return Text(p.ModulePath);
    case P::kModuleDataPath:
      return Text(ModuleDataPath(p));
    case P::kAppDataPath:
      return Text(AppDataPath(p));
    case P::kModuleName:
      return Text(p.ModuleName);
    case P::kModuleLoadForConfig:
      return Int(p.ModuleLoadForConfig);
    case P::kModuleConfigId:
      return Text(ModuleConfigId(p));
    case P::kApplicationFullName:
      return Text(p.ApplicationFullName);
    case P::kINIFile:
      return Text(p.INIFile);
    case P::kModuleRegistryRoot1:
      return Int(static_cast<int>(p.ModuleRegistryRoot1));
    case P::kModuleRegistryRoot2:
      return Int(static_cast<int>(p.ModuleRegistryRoot2));
    case P::kModuleRegistryPath:
      return Text(p.ModuleRegistryPath);
    case P::kINISectionPrefix:
      return Text(p.INISectionPrefix);
    case P::kDisplayFullVersion:
      return Text(p.DisplayFullVersion);
    case P::kParserItems:
      return Text(ParserItemsText(p));
    case P::kParserItemsCount:
      return Int(static_cast<int64_t>(p.parserItems.size()));
    case P::kParserItemName:
    case P::kParserItemDesc:
    case P::kParserItemType:
      return ParserItemField(p, ref);
    case P::kDataSourceLoadFor:
      return Text(p.DataSourceLoadFor);
    case P::kTerminateNow:
      return Bool(p.TerminateNow);
    case P::kIsTemporaryLoad:
      return Bool(p.IsTemporaryLoad);
    case P::kParentApp:
      return Int(p.ParentApp);
    case P::kOwnerForm:
      return Int(p.ownerForm);
    case P::kCustom:
      return GetCustom(p, ref.custom);
    case P::kTestTransl:
      // Answers from the process's command line rather than from instance state, so every instance
      // gives the same value.
      return Bool(HasTestTranslArgument(platform::CommandLineArgs()));
    case P::kSubscribeForData:
    case P::kNone:
      break;
  }
  return ole::Variant();
}

bool SetProperty(TtovPlugin& p, std::string_view name, const ole::RawVariant& value) {
  TPropertyRef ref = PropertyToSet(name);
  switch (ref.property) {
    case P::kLogTitle:
      p.LogTitle = VariantText(value);
      return true;
    case P::kDescription:
      p.Description = VariantText(value);
      return true;
    case P::kEventsSupported:
      p.EventsSupported = VariantText(value);
      return true;
    case P::kCustomCommands:
      p.CustomCommands.SetText(VariantText(value));
      return true;
    case P::kParserItems:
      SetParserItems(p, VariantText(value));
      return true;
    case P::kModuleType: {
      int32_t mask = 0;
      // The only case that reports a failed conversion: a value ToInt32 cannot convert leaves
      // ModuleType unchanged and answers false.
      if (!ole::ToInt32(value, mask)) return false;
      // Only the low 8 bits are kept, so 258 is stored as 2.
      p.ModuleType = static_cast<uint8_t>(mask & 0xFF);
      return true;
    }
    case P::kOwnerForm:
      p.ownerForm = VariantHandle(value);
      return true;
    case P::kSubscribeForData:
      p.dataSubscription = VariantBool(value);
      return true;
    case P::kTranslatorComponentProperties:
      AddTranslatorComponentProperties(p, VariantText(value));
      return true;
    case P::kCustom:
      SetCustom(p, ref.custom, value);
      return true;
    // Read-only names such as ModuleName, and unknown names, change nothing and answer false.
    default:
      return false;
  }
}

std::string ParserItemsText(const TtovPlugin& plugin) {
  return ParserItemsText(plugin.parserItems);
}

// Replaces the whole list with the parsed text; lines after the first line with fewer than two
// fields are lost (see ParseParserItems).
void SetParserItems(TtovPlugin& plugin, const std::string& text) {
  plugin.parserItems = ParseParserItems(text);
}

}  // namespace zonte
