#include "settings/wreg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "common/text.h"
#include "platform/file_system.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "settings/ini_file.h"
#include "settings/proxy_object.h"
#include "settings/setting_text.h"

namespace zonte {

namespace {

constexpr std::string_view kCustomStore = "$CUSTOM$";
constexpr std::string_view kNullText = "[[Null]]";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameIdentifier(text.substr(0, prefix.size()), prefix);
}

bool IsStringKind(TTypeKind kind) {
  return kind == TTypeKind::tkChar || kind == TTypeKind::tkString || kind == TTypeKind::tkWChar ||
         kind == TTypeKind::tkLString || kind == TTypeKind::tkWString;
}

bool IsIntegerKind(TTypeKind kind) {
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64;
}

// Kinds that have a stored form at all.
bool IsStoredKind(TTypeKind kind) {
  return IsIntegerKind(kind) || IsStringKind(kind) || kind == TTypeKind::tkFloat ||
         kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkClass ||
         kind == TTypeKind::tkVariant;
}

platform::RegistryHive HiveOf(TRegistryRoot root) {
  switch (root) {
    case rrHKEY_CLASSES_ROOT:
      return platform::RegistryHive::kClassesRoot;
    case rrHKEY_CURRENT_USER:
      return platform::RegistryHive::kCurrentUser;
    case rrHKEY_LOCAL_MACHINE:
      return platform::RegistryHive::kLocalMachine;
    case rrHKEY_USERS:
      return platform::RegistryHive::kUsers;
    default:
      return platform::RegistryHive::kCurrentConfig;
  }
}

// Integer text of the INI file: decimal, or hexadecimal after "$" or "0x";
// anything else (including text after the digits) reads as 0.
int64_t ParseIniInteger(std::string_view text, bool wide) {
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (!digits.empty() && digits.front() == '$') {
    base = 16;
    digits.remove_prefix(1);
  } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return 0;
  uint64_t value = 0;
  const uint64_t limit = base == 16 ? (wide ? UINT64_MAX : 0xFFFFFFFFull)
                                    : (wide ? uint64_t(INT64_MAX) : uint64_t(INT32_MAX) + 1);
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    if (value > (limit - uint64_t(d)) / uint64_t(base)) return 0;  // out of range
    value = value * uint64_t(base) + uint64_t(d);
  }
  if (base == 16) {
    // Hexadecimal gives the bit pattern of the integer, as "$FFFFFFFF" is -1.
    int64_t bits = wide ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
    return negative ? -bits : bits;
  }
  if (!negative && !wide && value > uint64_t(INT32_MAX)) return 0;
  return negative ? -int64_t(value) : int64_t(value);
}

double ParseIniFloat(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  if (s.empty()) return 0;
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return 0;
  return value;
}

std::string FloatText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ValueText(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return std::to_string(value.integer);
    case TSettingValue::kFloat:
      return FloatText(value.number);
    case TSettingValue::kText:
      return value.text;
    case TSettingValue::kNull:
      break;
  }
  throw EConvertError("Null has no text");
}

int64_t ValueInteger(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return value.integer;
    case TSettingValue::kFloat:
      if (!(value.number >= -2147483648.0 && value.number <= 2147483647.0)) break;
      return int64_t(value.number);
    case TSettingValue::kText: {
      std::string t = Trim(value.text);
      int64_t v = ParseIniInteger(t, true);
      if (v == 0 && t != "0" && t != "$0" && t != "0x0") break;
      return v;
    }
    case TSettingValue::kNull:
      break;
  }
  throw EConvertError("Cannot convert the value to an integer");
}

double ValueFloat(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return double(value.integer);
    case TSettingValue::kFloat:
      return value.number;
    case TSettingValue::kText:
    case TSettingValue::kNull:
      break;
  }
  throw EConvertError("Cannot convert the value to a number");
}

}  // namespace

// ---- Entry lines and places

bool ParseEntryLine(std::string_view line, TWregEntry& entry) {
  std::string text = Trim(line);
  if (text.empty() || text.front() == ';') return false;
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
    if (c == '\\' && !collapsed.empty() && collapsed.back() == '\\') continue;
    collapsed += c;
  }
  if (!collapsed.empty() && collapsed.front() == '\\') collapsed.erase(0, 1);
  entry.storagePath = collapsed;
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
  if (commonRule && section.empty() && !prefixEndsInSeparator && (commonSwitch || p.empty())) {
    section = "Common";
  }
  if (prefixEndsInSeparator) p.pop_back();
  if (!p.empty()) section = section.empty() ? p : p + "." + section;
  for (char& c : section) {
    if (c == '\\') c = '.';
  }
  return section;
}

// ---- Stores

// Where the values of one operation live. Each entry is first placed (open),
// then read, written or deleted; failures are exceptions.
class TWreg::Store {
 public:
  virtual ~Store() = default;
  // False when the entry is to be passed over (its registry key is missing).
  virtual bool Place(const TWregEntry& entry, bool create, bool commonRule) = 0;
  virtual bool Exists(const TWregEntry& entry) = 0;
  virtual TSettingValue Read(const TWregEntry& entry, TTypeKind kind) = 0;
  virtual void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) = 0;
  virtual void Remove(const TWregEntry& entry) = 0;
  // Load: a stored value that could not be read or applied.
  virtual void LoadFailed(const TWregEntry&) {}
  // Save: writing a value failed.
  virtual void SaveFailed(const TWregEntry&) {}
  virtual void DeleteEntry(const TWregEntry& entry) = 0;
  virtual std::vector<std::string> KeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
};

class TWreg::RegistryStore : public TWreg::Store {
 public:
  RegistryStore(TRegistryRoot root, std::string path)
      : hive_(HiveOf(root)), path_(std::move(path)) {
    while (!path_.empty() && path_.back() == '\\') path_.pop_back();
  }

  bool Place(const TWregEntry& entry, bool create, bool) override {
    keyPath_ = entry.keyPart.empty() ? path_ : path_ + "\\" + entry.keyPart;
    key_ = platform::RegistryKey::Open(hive_, keyPath_, create);
    return key_ != nullptr;
  }
  bool Exists(const TWregEntry& entry) override { return key_->ValueExists(entry.valueName); }

  TSettingValue Read(const TWregEntry& entry, TTypeKind kind) override {
    platform::RegistryValue v;
    if (!key_->ReadValue(entry.valueName, v)) throw EConvertError("Cannot read " + entry.valueName);
    const bool isDword = v.type == platform::kRegDword && v.data.size() == 4;
    const bool isDouble = v.type == platform::kRegBinary && v.data.size() == 8;
    if (IsIntegerKind(kind)) {
      if (!isDword) throw EConvertError("Wrong registry type for " + entry.valueName);
      int32_t x;
      std::memcpy(&x, v.data.data(), 4);
      return TSettingValue::Integer(x);
    }
    if (kind == TTypeKind::tkFloat) {
      if (!isDouble) throw EConvertError("Wrong registry type for " + entry.valueName);
      double x;
      std::memcpy(&x, v.data.data(), 8);
      return TSettingValue::Float(x);
    }
    if (isDword) {
      int32_t x;
      std::memcpy(&x, v.data.data(), 4);
      return TSettingValue::Text(std::to_string(x));
    }
    if (isDouble) {
      double x;
      std::memcpy(&x, v.data.data(), 8);
      return TSettingValue::Text(FloatText(x));
    }
    if (v.type == platform::kRegSz || v.type == platform::kRegExpandSz) {
      // The text ends at its first zero; a value without one ends with its data.
      std::string text(v.data.begin(), v.data.end());
      size_t zero = text.find('\0');
      if (zero != std::string::npos) text.resize(zero);
      return TSettingValue::Text(std::move(text));
    }
    throw EConvertError("Wrong registry type for " + entry.valueName);
  }

  void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) override {
    bool ok;
    if (IsIntegerKind(kind)) {
      uint32_t x = uint32_t(ValueInteger(value));
      ok = key_->WriteValue(entry.valueName, platform::kRegDword, &x, 4);
    } else if (kind == TTypeKind::tkFloat) {
      double x = ValueFloat(value);
      ok = key_->WriteValue(entry.valueName, platform::kRegBinary, &x, 8);
    } else {
      std::string text = ValueText(value);
      ok = key_->WriteValue(entry.valueName, platform::kRegSz, text.c_str(),
                            uint32_t(text.size() + 1));
    }
    if (!ok) throw EOSError("Cannot write the registry value " + entry.valueName);
  }

  void Remove(const TWregEntry& entry) override { key_->DeleteValue(entry.valueName); }
  void LoadFailed(const TWregEntry& entry) override { key_->DeleteValue(entry.valueName); }
  void SaveFailed(const TWregEntry& entry) override { key_->DeleteValue(entry.valueName); }

  void DeleteEntry(const TWregEntry& entry) override {
    // Short paths lie too close to the root to be deleted from.
    size_t backslashes = 0;
    for (char c : keyPath_) backslashes += c == '\\';
    if (keyPath_.size() <= 5 || backslashes < 3) return;
    if (key_->HasSubKey(entry.valueName)) {
      key_->DeleteSubKeyTree(entry.valueName);
    } else {
      key_->DeleteValue(entry.valueName);
      key_.reset();
      platform::DeleteEmptyRegistryKey(hive_, keyPath_);
    }
  }

  std::vector<std::string> KeyNames() override { return key_->SubKeyNames(); }
  std::vector<std::string> ValueNames() override { return key_->ValueNames(); }

 private:
  platform::RegistryHive hive_;
  std::string path_;
  std::string keyPath_;
  std::unique_ptr<platform::RegistryKey> key_;
};

class TWreg::IniStore : public TWreg::Store {
 public:
  IniStore(const std::string& fileName, std::string prefix, bool commonSwitch)
      : lock_(platform::NamedLockNameForPath(fileName)),
        guard_(lock_),
        ini_(fileName),
        prefix_(std::move(prefix)),
        commonSwitch_(commonSwitch) {}

  bool Place(const TWregEntry& entry, bool, bool commonRule) override {
    section_ = IniSectionName(entry.keyPart, prefix_, commonRule, commonSwitch_);
    return true;
  }
  bool Exists(const TWregEntry& entry) override {
    return ini_.ValueExists(section_, entry.valueName);
  }
  TSettingValue Read(const TWregEntry& entry, TTypeKind kind) override {
    std::string text = ini_.ReadString(section_, entry.valueName);
    if (IsIntegerKind(kind)) {
      return TSettingValue::Integer(ParseIniInteger(text, kind == TTypeKind::tkInt64));
    }
    if (kind == TTypeKind::tkFloat) return TSettingValue::Float(ParseIniFloat(text));
    return TSettingValue::Text(std::move(text));
  }
  void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) override {
    std::string text;
    if (IsIntegerKind(kind))
      text = std::to_string(ValueInteger(value));
    else if (kind == TTypeKind::tkFloat)
      text = FloatText(ValueFloat(value));
    else
      text = ValueText(value);
    ini_.WriteString(section_, entry.valueName, text);
  }
  void Remove(const TWregEntry& entry) override { ini_.DeleteKey(section_, entry.valueName); }

  void DeleteEntry(const TWregEntry& entry) override {
    std::string target = section_.empty() ? entry.valueName : section_ + "." + entry.valueName;
    bool erased = false;
    for (const std::string& name : ini_.ReadSections()) {
      if (SameIdentifier(name, target) || StartsWithNoCase(name, target + ".")) {
        ini_.EraseSection(name);
        erased = true;
      }
    }
    if (!erased) ini_.DeleteKey(section_, entry.valueName);
  }

  std::vector<std::string> KeyNames() override {
    std::vector<std::string> sections = ini_.ReadSections();
    if (section_.empty()) return sections;
    std::vector<std::string> names;
    for (const std::string& name : sections) {
      if (!StartsWithNoCase(name, section_)) continue;
      std::string rest = name.substr(section_.size());
      // Only real sub-sections: "Cfg70" is no part of "Cfg7".
      if (rest.empty() || rest.front() != '.') continue;
      rest.erase(0, 1);
      rest = rest.substr(0, rest.find('.'));
      if (rest.empty()) continue;
      bool seen = false;
      for (const std::string& n : names) seen = seen || SameIdentifier(n, rest);
      if (!seen) names.push_back(rest);
    }
    return names;
  }
  std::vector<std::string> ValueNames() override { return ini_.ReadSection(section_); }

 private:
  // Declared in this order so that the file is written back before the lock
  // is released.
  platform::NamedLock lock_;
  platform::NamedLockGuard guard_;
  TIniFile ini_;
  std::string prefix_;
  bool commonSwitch_;
  std::string section_;
};

class TWreg::CustomStore : public TWreg::Store {
 public:
  CustomStore(TWreg& owner, std::string prefix, bool commonSwitch)
      : owner_(owner), prefix_(std::move(prefix)), commonSwitch_(commonSwitch) {}

  void SetItem(const std::string& name, int32_t index) {
    name_ = name;
    index_ = index;
  }
  bool Place(const TWregEntry& entry, bool, bool commonRule) override {
    section_ = IniSectionName(entry.keyPart, prefix_, commonRule, commonSwitch_);
    return true;
  }
  bool Exists(const TWregEntry& entry) override {
    found_ = TSettingValue::Null();
    return owner_.ReadCustomValue(owner_, name_, index_, kind_, section_, entry.valueName, found_);
  }
  TSettingValue Read(const TWregEntry&, TTypeKind) override { return found_; }
  void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) override {
    owner_.WriteCustomValue(owner_, name_, index_, kind, section_, entry.valueName, value);
  }
  void Remove(const TWregEntry& entry) override {
    owner_.WriteCustomValue(owner_, name_, index_, kind_, section_, entry.valueName,
                            TSettingValue::Null());
  }
  void DeleteEntry(const TWregEntry&) override {}
  std::vector<std::string> KeyNames() override { return {}; }
  std::vector<std::string> ValueNames() override { return {}; }

  TTypeKind kind_ = TTypeKind::tkUnknown;

 private:
  TWreg& owner_;
  std::string prefix_;
  bool commonSwitch_;
  std::string section_;
  std::string name_;
  int32_t index_ = 0;
  TSettingValue found_;
};

// ---- TWreg

TWreg::TWreg(TComponent* owner) : TComponent(owner) {}

const PropertyTable& TWreg::ClassProperties() {
  static const std::vector<std::string> kRoots = {"rrHKEY_CLASSES_ROOT",   "rrHKEY_CURRENT_USER",
                                                  "rrHKEY_LOCAL_MACHINE",  "rrHKEY_USERS",
                                                  "rrHKEY_CURRENT_CONFIG", "rrNone"};
  static const PropertyTable kTable = [] {
    PropertyTable t = TComponent::ClassProperties();  // the base class's rows come first
    using P = Published<TWreg>;
    t.push_back(P::Enumeration(
        "RegistryRoot", kRoots, [](const TWreg& w) { return w.RegistryRoot(); },
        [](TWreg& w, TRegistryRoot v) { w.SetRegistryRoot(v); }));
    t.push_back(P::Enumeration(
        "SecondRegistryRoot", kRoots, [](const TWreg& w) { return w.SecondRegistryRoot(); },
        [](TWreg& w, TRegistryRoot v) { w.SetSecondRegistryRoot(v); }));
    t.push_back(P::String(
        "RegistryPath", [](const TWreg& w) { return w.RegistryPath(); },
        [](TWreg& w, const std::string& v) { w.SetRegistryPath(v); }));
    t.push_back(P::String(
        "INIFile", [](const TWreg& w) { return w.INIFile(); },
        [](TWreg& w, const std::string& v) { w.SetINIFile(v); }));
    t.push_back(P::String(
        "INIFileSectionPrefix", [](const TWreg& w) { return w.INIFileSectionPrefix(); },
        [](TWreg& w, const std::string& v) { w.SetINIFileSectionPrefix(v); }));
    t.push_back(P::StringList(
        "Components", [](const TWreg& w) { return w.Components(); },
        [](TWreg& w, const std::vector<std::string>& v) { w.SetComponents(v); }));
    return t;
  }();
  return kTable;
}

namespace {

bool IsTextVariant(const ole::RawVariant& v) {
  ole::VarType type = v.vt & ole::kVtTypeMask;
  return !(v.vt & ole::kVtArray) && (type == ole::kVtString || type == ole::kVtBstr);
}

ole::Variant ToVariant(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
        return ole::Variant::FromInt32(int32_t(value.integer));
      }
      return ole::Variant::FromInt64(value.integer);
    case TSettingValue::kFloat:
      return ole::Variant::FromDouble(value.number);
    case TSettingValue::kText:
      return ole::Variant::FromAnsi(value.text);
    case TSettingValue::kNull:
      break;
  }
  return ole::Variant::Null();
}

TSettingValue FromVariant(const ole::Variant& v) {
  if (v.IsEmptyOrNull()) return TSettingValue::Null();
  std::string text;
  if (IsTextVariant(v)) {
    if (!ole::ToAnsi(v, text)) throw EConvertError("Cannot convert the value to a text");
    return TSettingValue::Text(std::move(text));
  }
  switch (v.vt & ole::kVtTypeMask) {
    case ole::kVtR4:
    case ole::kVtR8:
    case ole::kVtDate:
    case ole::kVtCy: {
      double x = 0;
      if (ole::ToDouble(v, x)) return TSettingValue::Float(x);
      break;
    }
    case ole::kVtBool: {
      bool b = false;
      // As the enumerator names a Boolean is stored by.
      if (ole::ToBool(v, b)) return TSettingValue::Text(b ? "True" : "False");
      break;
    }
    default: {
      int64_t x = 0;
      if (ole::ToInt64(v, x)) return TSettingValue::Integer(x);
    }
  }
  if (ole::ToAnsi(v, text)) return TSettingValue::Text(std::move(text));
  throw EConvertError("Cannot convert the value");
}

}  // namespace

void TWreg::DoSetValue(TWreg& sender, const std::string& name, int32_t index,
                       const ole::Variant& value) {
  if (!SetValue) return;
  ole::Variant copy = value;
  std::string text;
  if (IsTextVariant(copy) && ole::ToAnsi(copy, text)) {
    copy = ole::Variant::FromAnsi(DecodeSettingText(text));
  }
  SetValue(sender, name, index, copy);
}

void TWreg::DoGetValue(TWreg& sender, const std::string& name, int32_t index, ole::Variant& value) {
  if (!GetValue) return;
  GetValue(sender, name, index, value);
  std::string text;
  if (IsTextVariant(value) && ole::ToAnsi(value, text)) {
    value = ole::Variant::FromAnsi(EncodeSettingText(text));
  }
}

void TWreg::WriteCustomValue(TWreg&, const std::string&, int32_t, TTypeKind, const std::string&,
                             const std::string&, const TSettingValue&) {}

bool TWreg::ReadCustomValue(TWreg&, const std::string&, int32_t, TTypeKind, const std::string&,
                            const std::string&, TSettingValue&) {
  return false;
}

void TWreg::DoBeforeProcessItem(TWreg& sender, const std::string& name, int32_t index,
                                bool& isRequireProcessing, bool& isVirtual, TTypeKind& itemType) {
  if (BeforeProcessItem)
    BeforeProcessItem(sender, name, index, isRequireProcessing, isVirtual, itemType);
}

struct TWreg::Resolved {
  TPersistent* target = nullptr;
  const PropertyInfo* property = nullptr;
  std::string name;
  TTypeKind itemType = TTypeKind::tkUnknown;
};

TWreg::Resolved TWreg::Resolve(const TWregEntry& entry) const {
  Resolved r;
  r.name = entry.propertyPath;
  if (root_ == nullptr) return r;
  if (dynamic_cast<TProxyCodeCustomObject*>(root_)) {
    // Settings objects publish the form's "control.property" paths flat.
    for (char& c : r.name) {
      if (c == '.') c = '_';
    }
    r.target = root_;
    r.property = root_->FindProperty(r.name);
    if (r.property) r.itemType = r.property->TypeKind();
    return r;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = entry.propertyPath.find('.', start);
    parts.push_back(entry.propertyPath.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  TPersistent* current = root_;
  size_t i = 0;
  if (parts.size() > 1) {
    current = root_->FindComponent(parts[0]);
    i = 1;
  }
  r.name = parts.back();
  for (; current != nullptr && i < parts.size(); ++i) {
    const PropertyInfo* p = current->FindProperty(parts[i]);
    if (p == nullptr) {
      r.target = current;
      return r;
    }
    if (i + 1 == parts.size()) {
      r.target = current;
      r.property = p;
      r.itemType = p->TypeKind();
      return r;
    }
    if (p->kind != PropertyKind::kClass || !p->getObject) {
      r.target = current;
      return r;
    }
    current = p->getObject(*current);
  }
  return r;  // a missing component or object on the way: no target
}

namespace {

TSettingValue ReadProperty(const TPersistent& target, const PropertyInfo& p) {
  switch (p.kind) {
    case PropertyKind::kInteger:
      return TSettingValue::Integer(p.getOrdinal(target));
    case PropertyKind::kEnumeration:
    case PropertyKind::kBoolean: {
      int64_t ordinal = p.getOrdinal(target);
      if (ordinal < 0 || ordinal >= int64_t(p.valueNames.size())) return TSettingValue::Null();
      return TSettingValue::Text(p.valueNames[size_t(ordinal)]);
    }
    case PropertyKind::kFloat:
      return TSettingValue::Float(p.getFloat(target));
    case PropertyKind::kString:
      return TSettingValue::Text(EncodeSettingText(p.getString(target)));
    case PropertyKind::kStringList:
      return TSettingValue::Text(EncodeSettingText(JoinLines(p.getLines(target))));
    case PropertyKind::kClass:
      break;
  }
  return TSettingValue::Null();
}

void ApplyProperty(TPersistent& target, const PropertyInfo& p, const TSettingValue& value) {
  switch (p.kind) {
    case PropertyKind::kInteger:
      if (p.setOrdinal) p.setOrdinal(target, ValueInteger(value));
      return;
    case PropertyKind::kFloat:
      if (p.setFloat) p.setFloat(target, ValueFloat(value));
      return;
    case PropertyKind::kEnumeration:
    case PropertyKind::kBoolean: {
      std::string name = ValueText(value);
      if (name.empty() || !p.setOrdinal) return;
      int ordinal = p.ValueOrdinal(name);
      if (ordinal < 0) throw EConvertError("Invalid property element: " + name);
      p.setOrdinal(target, ordinal);
      return;
    }
    case PropertyKind::kString:
      if (p.setString) p.setString(target, DecodeSettingText(ValueText(value)));
      return;
    case PropertyKind::kStringList: {
      std::string text = ValueText(value);
      if (text == kNullText) throw EConvertError("Null has no text");
      // Even a read-only list takes its lines in place.
      if (p.setLines) p.setLines(target, SplitLines(DecodeSettingText(text)));
      return;
    }
    case PropertyKind::kClass:
      return;
  }
}

}  // namespace

bool TWreg::LoadOrSaveEntry(Store& store, Operation operation, int32_t index,
                            const TWregEntry& entry) {
  Resolved r = Resolve(entry);
  bool isRequireProcessing = r.target != nullptr;
  bool isVirtual = r.target == nullptr;
  TTypeKind itemType = r.itemType;
  DoBeforeProcessItem(*this, r.name, index, isRequireProcessing, isVirtual, itemType);
  if (!isRequireProcessing) return false;
  // Entries without a type belong to custom property handlers, of which
  // there are none: nothing to store or apply.
  if (itemType == TTypeKind::tkUnknown) return false;
  if (!isVirtual && r.property == nullptr) return false;

  if (auto* custom = dynamic_cast<CustomStore*>(&store)) {
    custom->SetItem(r.name, index);
    custom->kind_ = itemType;
  }
  if (!store.Place(entry, operation != Operation::kLoad, true)) return false;

  if (operation == Operation::kSave) {
    TSettingValue value;
    if (isVirtual) {
      ole::Variant supplied;
      DoGetValue(*this, r.name, index, supplied);
      value = FromVariant(supplied);
    } else if (IsStoredKind(itemType)) {
      value = ReadProperty(*r.target, *r.property);
    }
    try {
      if (value.IsNull() || !IsStoredKind(itemType)) {
        store.Remove(entry);
      } else {
        store.Write(entry, itemType, value);
      }
    } catch (...) {
      try {
        store.SaveFailed(entry);
      } catch (...) {
      }
      throw;
    }
    return true;
  }

  if (!store.Exists(entry)) return false;
  try {
    TSettingValue value = store.Read(entry, itemType);
    if (isVirtual) {
      DoSetValue(*this, r.name, index, ToVariant(value));
    } else {
      ApplyProperty(*r.target, *r.property, value);
    }
  } catch (...) {
    // The value was found but cannot be read or applied; the property keeps
    // its value and the store decides whether the bad value goes.
    try {
      store.LoadFailed(entry);
    } catch (...) {
    }
  }
  return true;
}

bool TWreg::Run(Operation operation, TComponent* root) {
  struct RootReset {
    TComponent*& root;
    ~RootReset() { root = nullptr; }
  } rootReset{root_};
  root_ = root;

  std::unique_ptr<Store> store;
  if (iniFile_ == kCustomStore) {
    store = std::make_unique<CustomStore>(*this, iniFileSectionPrefix_, commonSection_);
  } else if (!iniFile_.empty() &&
             (operation != Operation::kLoad || platform::FileExists(iniFile_))) {
    try {
      store = std::make_unique<IniStore>(iniFile_, iniFileSectionPrefix_, commonSection_);
    } catch (...) {
      // The inter-process lock could not be taken: a load or save reports
      // failure like a store that cannot be opened; the others raise.
      if (operation == Operation::kLoad || operation == Operation::kSave) return false;
      throw;
    }
  } else {
    if (registryRoot_ == rrNone) return false;
    const bool create = operation != Operation::kLoad;
    auto usable = [&](TRegistryRoot root) {
      return root != rrNone && platform::RegistryKey::Open(HiveOf(root), registryPath_, create);
    };
    if (usable(registryRoot_)) {
      rootUsed_ = registryRoot_;
    } else if (usable(secondRegistryRoot_)) {
      rootUsed_ = secondRegistryRoot_;
    } else {
      return false;
    }
    store = std::make_unique<RegistryStore>(rootUsed_, registryPath_);
  }

  bool result = false;
  results_.clear();
  for (size_t i = 0; i < components_.size(); ++i) {
    TWregEntry entry;
    if (!ParseEntryLine(components_[i], entry)) continue;
    switch (operation) {
      case Operation::kLoad:
      case Operation::kSave:
        if (entry.storagePath.empty()) continue;
        try {
          result = LoadOrSaveEntry(*store, operation, int32_t(i), entry) || result;
        } catch (...) {
          // One entry that cannot be placed or written does not stop the walk.
        }
        break;
      case Operation::kDelete:
        if (!store->Place(entry, true, false)) continue;
        store->DeleteEntry(entry);
        result = true;
        break;
      case Operation::kGetKeyNames:
        if (!store->Place(entry, true, false)) continue;
        results_ = store->KeyNames();
        return true;
      case Operation::kGetValueNames: {
        if (!store->Place(entry, true, true)) continue;
        std::vector<std::string> names = store->ValueNames();
        results_.insert(results_.end(), names.begin(), names.end());
        result = true;
        break;
      }
    }
  }
  return result;
}

bool TWreg::Load(TComponent* root, const std::vector<std::string>* entries) {
  if (!entries) return Run(Operation::kLoad, root);
  std::vector<std::string> saved = components_;
  components_ = *entries;
  struct Restore {
    std::vector<std::string>& target;
    std::vector<std::string>& saved;
    ~Restore() { target.swap(saved); }
  } restore{components_, saved};
  return Run(Operation::kLoad, root);
}

bool TWreg::Save(TComponent* root) {
  return Run(Operation::kSave, root);
}

bool TWreg::Delete(const std::vector<std::string>& entries) {
  std::vector<std::string> saved = entries;
  components_.swap(saved);
  struct Restore {
    std::vector<std::string>& target;
    std::vector<std::string>& saved;
    ~Restore() { target.swap(saved); }
  } restore{components_, saved};
  return Run(Operation::kDelete, nullptr);
}

bool TWreg::GetKeyNames(std::vector<std::string>& list) {
  std::vector<std::string> saved = list.empty() ? std::vector<std::string>{"?,"} : list;
  components_.swap(saved);
  bool result;
  {
    struct Restore {
      std::vector<std::string>& target;
      std::vector<std::string>& saved;
      ~Restore() { target.swap(saved); }
    } restore{components_, saved};
    result = Run(Operation::kGetKeyNames, nullptr);
  }
  list = std::move(results_);
  results_.clear();
  return result;
}

bool TWreg::GetValueNames(std::vector<std::string>& list) {
  std::vector<std::string> saved = list;
  components_.swap(saved);
  bool result;
  {
    struct Restore {
      std::vector<std::string>& target;
      std::vector<std::string>& saved;
      ~Restore() { target.swap(saved); }
    } restore{components_, saved};
    result = Run(Operation::kGetValueNames, nullptr);
  }
  list = std::move(results_);
  results_.clear();
  return result;
}

}  // namespace zonte
