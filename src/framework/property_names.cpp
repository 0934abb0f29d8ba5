// Property names and the texts computed for properties.
#include "framework/property_names.h"

#include <array>

#include "base/ascii.h"
#include "common/text.h"
#include "framework/text_lines.h"

namespace zonte {

namespace {

// Digits only, at most 9 of them; -1 otherwise.
int32_t NonNegativeDecimal(std::string_view text) {
  // At most nine digits keep the value below 1,000,000,000, within int32_t, so the loop cannot
  // overflow.
  if (text.empty() || text.size() > 9) return -1;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct TNamedProperty {
  std::string_view name;
  TPluginProperty property;
};

using P = TPluginProperty;

// In the order in which names are compared.
constexpr std::array kGetNames = {
    TNamedProperty{"LogTitle", P::kLogTitle},
    TNamedProperty{"Description", P::kDescription},
    TNamedProperty{"EventsSupported", P::kEventsSupported},
    TNamedProperty{"CustomCommands", P::kCustomCommands},
    TNamedProperty{"TranslatorComponentProperties", P::kTranslatorComponentProperties},
    TNamedProperty{"ModuleType", P::kModuleType},
    TNamedProperty{"ModuleEnabled", P::kModuleEnabled},
    TNamedProperty{"ModuleDllHandle", P::kModuleDllHandle},
    TNamedProperty{"ModuleLoadCount", P::kModuleLoadCount},
    TNamedProperty{"ModuleIndex", P::kModuleIndex},
    TNamedProperty{"ModulePluginHandle", P::kModulePluginHandle},
    TNamedProperty{"ModulePath", P::kModulePath},
    TNamedProperty{"ModuleDataPath", P::kModuleDataPath},
    TNamedProperty{"AppDataPath", P::kAppDataPath},
    TNamedProperty{"ModuleName", P::kModuleName},
    TNamedProperty{"ModuleLoadForConfig", P::kModuleLoadForConfig},
    TNamedProperty{"ModuleConfigId", P::kModuleConfigId},
    TNamedProperty{"ApplicationFullName", P::kApplicationFullName},
    TNamedProperty{"INIFile", P::kINIFile},
    TNamedProperty{"ModuleRegistryRoot1", P::kModuleRegistryRoot1},
    TNamedProperty{"ModuleRegistryRoot2", P::kModuleRegistryRoot2},
    TNamedProperty{"ModuleRegistryPath", P::kModuleRegistryPath},
    TNamedProperty{"INISectionPrefix", P::kINISectionPrefix},
    TNamedProperty{"DisplayFullVersion", P::kDisplayFullVersion},
    TNamedProperty{"ParserItems", P::kParserItems},
    TNamedProperty{"ParserItemsCount", P::kParserItemsCount},
};

// Searched only after the indexed ParserItem names have been tried (see PropertyToGet).
constexpr std::array kGetNamesAfterParserItems = {
    TNamedProperty{"DataSourceLoadFor", P::kDataSourceLoadFor},
    TNamedProperty{"TerminateNow", P::kTerminateNow},
    TNamedProperty{"IsTemporaryLoad", P::kIsTemporaryLoad},
    TNamedProperty{"ParentApp", P::kParentApp},
    TNamedProperty{"OWNER-FORM", P::kOwnerForm},
};

// The only names SetProperty accepts; every other fixed name is read-only.
constexpr std::array kSetNames = {
    TNamedProperty{"LogTitle", P::kLogTitle},
    TNamedProperty{"Description", P::kDescription},
    TNamedProperty{"EventsSupported", P::kEventsSupported},
    TNamedProperty{"CustomCommands", P::kCustomCommands},
    TNamedProperty{"ParserItems", P::kParserItems},
    TNamedProperty{"ModuleType", P::kModuleType},
    TNamedProperty{"OWNER-FORM", P::kOwnerForm},
    TNamedProperty{"SUBSCRIBE-FOR-DATA", P::kSubscribeForData},
    TNamedProperty{"TranslatorComponentProperties", P::kTranslatorComponentProperties},
};

template <size_t N>
TPluginProperty Lookup(const std::array<TNamedProperty, N>& table, std::string_view name) {
  // A linear scan in which the first entry equal to the name, ignoring ASCII case, wins; kNone
  // means no entry matched.
  for (const auto& entry : table)
    if (SameIgnoringAsciiCase(entry.name, name)) return entry.property;
  return P::kNone;
}

// "ParserItemName", "ParserItemDesc" or "ParserItemType" in exactly this
// letter case, then the index in the next three characters.
bool ParseParserItemName(std::string_view name, TPropertyRef& ref) {
  constexpr std::string_view kPrefix = "ParserItem";
  // 14 is "ParserItem" plus the four-letter field, so a shorter name cannot match.
  if (name.size() < 14 || name.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view what = name.substr(kPrefix.size(), 4);
  if (what == "Name") {
    ref.property = P::kParserItemName;
  } else if (what == "Desc") {
    ref.property = P::kParserItemDesc;
  } else if (what == "Type") {
    ref.property = P::kParserItemType;
  } else {
    return false;
  }
  // Up to three characters after the field form the index, and anything past them is ignored.
  // "ParserItemName12" gives 12 and "ParserItemName1234" gives 123. "ParserItemName" or
  // "ParserItemNamex" gives -1 but still returns true.
  ref.index = NonNegativeDecimal(name.substr(14, 3));
  return true;
}

}  // namespace

bool ParseCustomName(std::string_view name, TCustomKey& key) {
  constexpr std::string_view kPrefix = "Custom";
  // substr clamps to the name's length, so a name shorter than "Custom" simply fails the
  // comparison.
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = name.substr(kPrefix.size());
  if (!rest.empty() && (rest.front() == ' ' || rest.front() == ':' || rest.front() == '_'))
    rest.remove_prefix(1);
  if (rest.empty()) return false;
  // Reset so that fields from an earlier key, such as a name, do not carry over.
  key = TCustomKey{};
  // Only one- or two-character keys can be indices: "Custom_12" is index 12, "Custom123" the name
  // "123", and "Custom:Foo" the name "Foo".
  int32_t index = rest.size() < 3 ? NonNegativeDecimal(rest) : -1;
  // Compared exactly, so "Customcount" is a name, not the count.
  if (rest == "COUNT") {
    key.kind = TCustomKey::kCount;
  } else if (index >= 0) {
    key.kind = TCustomKey::kIndex;
    key.index = index;
  } else {
    key.kind = TCustomKey::kName;
    key.name = rest;
  }
  return true;
}

TPropertyRef PropertyToGet(std::string_view name) {
  TPropertyRef ref;
  // The stages are tried in this order and the first match returns: main table, indexed ParserItem
  // names, the later table, custom names, then "TESTTRANSL".
  ref.property = Lookup(kGetNames, name);
  if (ref.property != P::kNone) return ref;
  if (ParseParserItemName(name, ref)) return ref;
  ref.property = Lookup(kGetNamesAfterParserItems, name);
  if (ref.property != P::kNone) return ref;
  if (ParseCustomName(name, ref.custom)) {
    ref.property = P::kCustom;
    return ref;
  }
  if (SameIgnoringAsciiCase(name, "TESTTRANSL")) ref.property = P::kTestTransl;
  return ref;
}

TPropertyRef PropertyToSet(std::string_view name) {
  TPropertyRef ref;
  // The set path knows no indexed ParserItem names and no TESTTRANSL.
  ref.property = Lookup(kSetNames, name);
  if (ref.property != P::kNone) return ref;
  if (ParseCustomName(name, ref.custom)) ref.property = P::kCustom;
  return ref;
}

uint8_t ParserItemTypeOf(std::string_view typeName) {
  // The type names are the fields LineFields makes of kParserItemTypeNames; the position of the
  // first case-insensitive match is the type.
  auto names = LineFields(kParserItemTypeNames);
  for (size_t i = 0; i < names.size(); ++i)
    if (SameIgnoringAsciiCase(names[i], typeName)) return static_cast<uint8_t>(i);
  return kNoItemType;
}

std::string_view ParserItemTypeName(uint8_t itemType) {
  auto names = LineFields(kParserItemTypeNames);
  // Any type at or past the number of names gives an empty view.
  return itemType < names.size() ? names[itemType] : std::string_view();
}

std::string ParserItemsText(const std::vector<TParserItem>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes before every item but the first, so the text has no trailing CR LF and an
    // empty list gives "".
    if (i > 0) text += "\r\n";
    const TParserItem& item = items[i];
    text += item.Description;
    text += '|';
    text += item.Name;
    text += '|';
    text += ParserItemTypeName(item.ItemType);
    text += '|';
    text += item.Extra;
  }
  return text;
}

std::vector<TParserItem> ParseParserItems(std::string_view text) {
  std::vector<TParserItem> items;
  for (std::string_view line : NonEmptyLines(text)) {
    auto fields = LineFields(line);
    // Parsing stops at the first line with fewer than two fields and drops the lines after it:
    // "a|b", "x", "c|d" yields only the first item.
    if (fields.size() < 2) break;
    TParserItem item;
    item.Description = fields[0];
    item.Name = fields[1];
    // A missing type field gives kNoItemType, and so does an unknown type name via
    // ParserItemTypeOf.
    item.ItemType = fields.size() > 2 ? ParserItemTypeOf(fields[2]) : kNoItemType;
    if (fields.size() > 3) item.Extra = fields[3];
    items.push_back(std::move(item));
  }
  return items;
}

std::string ConfigIdOf(std::string_view iniSectionPrefix) {
  // Trace for "{Encoder:Cfg2}": cutting at "}" gives "{Encoder:Cfg2", the part after "{" is
  // "Encoder:Cfg2", and the part after the colon is "Cfg2". "{Encoder}" gives "Encoder",
  // "{Encoder:}" keeps "Encoder:", and text with no "{" gives "".
  std::string_view id = iniSectionPrefix.substr(0, iniSectionPrefix.find('}'));
  id = TrimView(id);
  size_t open = id.find('{');
  if (open == std::string_view::npos) return std::string();
  id = id.substr(open + 1);
  // A second "{" ends the id.
  id = TrimView(id.substr(0, id.find('{')));
  size_t colon = id.find(':');
  if (colon != std::string_view::npos) {
    std::string_view after = TrimView(id.substr(colon + 1));
    if (!after.empty()) id = after;
  }
  return std::string(id);
}

std::string AppDataPartOf(std::string_view registryPath) {
  size_t start = 0;
  // Skips three backslash-separated parts: "SOFTWARE\A\B\Product\Sub" leaves "Product\Sub", which
  // is cut at the next backslash to "Product".
  for (int part = 0; part < 3; ++part) {
    size_t slash = registryPath.find('\\', start);
    if (slash == std::string_view::npos) return std::string();
    start = slash + 1;
  }
  std::string_view part = registryPath.substr(start);
  return std::string(TrimView(part.substr(0, part.find('\\'))));
}

std::string MakeValidFileName(std::string_view text, char replacement) {
  std::string result(text);
  for (char& c : result)
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = replacement;
  std::string upper = result;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  std::string_view u = upper;
  // The checks run on an upper-cased copy, and the prefix checks match any name starting with COM
  // or LPT, so "Compressor" becomes "_Compressor". The other device names must match whole.
  if (u.substr(0, 3) == "COM" || u.substr(0, 3) == "LPT" || u == "CON" || u == "AUX" ||
      u == "PRN" || u == "NUL")
    result.insert(result.begin(), '_');
  return result;
}

bool HasTestTranslArgument(const std::vector<std::string>& commandLineArgs) {
  // Starts at 1 to skip the program itself; the comparison is case-sensitive.
  for (size_t i = 1; i < commandLineArgs.size(); ++i)
    if (commandLineArgs[i] == "/TESTTRANSL") return true;
  return false;
}

}  // namespace zonte
