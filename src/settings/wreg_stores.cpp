// The registry store, the INI file store and the custom store of the
// settings storage.
#include "settings/wreg_stores.h"

#include <cstring>
#include <exception>
#include <new>

#include "platform/named_lock.h"
#include "platform/registry.h"
#include "settings/ini_file.h"
#include "settings/wreg_values.h"

namespace zonte::wreg {

namespace {

// Compares only the leading part of text, using SameIdentifier.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameIdentifier(text.substr(0, prefix.size()), prefix);
}

// rrNone falls to the default case, the current-config hive. RegistryRootUsable turns rrNone away
// before any key is opened.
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

class TRegistryStore : public TStore {
 public:
  // Trailing backslashes are trimmed so that Place joins the key part with exactly one separator.
  TRegistryStore(TRegistryRoot root, std::string path)
      : hive_(HiveOf(root)), path_(std::move(path)) {
    while (!path_.empty() && path_.back() == '\\') path_.pop_back();
  }

  // Each entry reopens its key: key part "Opts" under "\Software\X" opens "\Software\X\Opts". A
  // null key makes the entry be passed over. The common rule plays no part in the registry.
  bool Place(const TWregEntry& entry, bool create, bool) override {
    keyPath_ = entry.keyPart.empty() ? path_ : path_ + "\\" + entry.keyPart;
    key_ = platform::RegistryKey::Open(hive_, keyPath_, create);
    return key_ != nullptr;
  }
  // Exists, Read, Write and the rest dereference key_, so each needs a Place that succeeded.
  bool Exists(const TWregEntry& entry) override { return key_->ValueExists(entry.valueName); }

  TSettingValue Read(const TWregEntry& entry, TTypeKind kind) override {
    platform::RegistryValue v;
    if (!key_->ReadValue(entry.valueName, v)) throw EConvertError("Cannot read " + entry.valueName);
    // A DWORD counts only with exactly 4 bytes, and a double only as binary data of exactly 8
    // bytes.
    const bool isDword = v.type == platform::kRegDword && v.data.size() == 4;
    const bool isDouble = v.type == platform::kRegBinary && v.data.size() == 8;
    // Both integer kinds, tkInt64 included, read a 32-bit DWORD sign-extended, so the bytes FF FF
    // FF FF read as -1.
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
    // Text properties also accept number values, which are turned into their text form.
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
    // Any other registry type, or a size that does not match, raises the conversion error.
    throw EConvertError("Wrong registry type for " + entry.valueName);
  }

  void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) override {
    bool ok;
    if (IsIntegerKind(kind)) {
      // Only the low 32 bits are stored, so 0x100000001 is written as 1.
      uint32_t x = uint32_t(ValueInteger(value));
      ok = key_->WriteValue(entry.valueName, platform::kRegDword, &x, 4);
    } else if (kind == TTypeKind::tkFloat) {
      double x = ValueFloat(value);
      ok = key_->WriteValue(entry.valueName, platform::kRegBinary, &x, 8);
    } else {
      std::string text = ValueText(value);
      // The size counts the terminating zero that c_str supplies.
      ok = key_->WriteValue(entry.valueName, platform::kRegSz, text.c_str(),
                            uint32_t(text.size() + 1));
    }
    if (!ok) throw EOSError("Cannot write the registry value " + entry.valueName);
  }

  void Remove(const TWregEntry& entry) override { key_->DeleteValue(entry.valueName); }
  // A value that cannot be read or written is deleted, unless memory ran out.
  bool LoadFailed(const TWregEntry& entry) override {
    return !HandlingOutOfMemory() && key_->DeleteValue(entry.valueName);
  }
  bool SaveFailed(const TWregEntry& entry) override {
    return !HandlingOutOfMemory() && key_->DeleteValue(entry.valueName);
  }
  // Before any Place, keyPath_ is empty and the report names the base path instead.
  std::string Where() const override {
    return "the registry key " + (keyPath_.empty() ? path_ : keyPath_);
  }

  void DeleteEntry(const TWregEntry& entry) override {
    // Short paths lie too close to the root to be deleted from.
    size_t backslashes = 0;
    for (char c : keyPath_) backslashes += c == '\\';
    // "\Software\X" has only two backslashes, so nothing is deleted under it. "\Software\X\Opts"
    // has three and goes ahead.
    if (keyPath_.size() <= 5 || backslashes < 3) return;
    // A value name that matches a subkey removes that whole tree. Otherwise only the value goes,
    // and the key itself is removed if it is now empty.
    if (key_->HasSubKey(entry.valueName)) {
      key_->DeleteSubKeyTree(entry.valueName);
    } else {
      key_->DeleteValue(entry.valueName);
      // The handle is released before the key is deleted. key_ then stays null until the next
      // Place.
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

class TIniStore : public TStore {
 public:
  // The members are built in declaration order, so the lock is taken before ini_ opens the file.
  TIniStore(const std::string& fileName, std::string prefix, bool commonSwitch)
      : lock_(platform::NamedLockNameForPath(fileName)),
        guard_(lock_),
        ini_(fileName),
        prefix_(std::move(prefix)),
        commonSwitch_(commonSwitch) {}

  // An INI entry is never passed over. The create flag is ignored and only the section is
  // computed.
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
      // tkInt64 parses the full 64-bit range and tkInteger 32 bits. Malformed text reads as 0.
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
  std::string Where() const override { return "the INI file " + ini_.FileName(); }
  // An empty result means UpdateFile wrote the changes back.
  std::string Close() override {
    if (ini_.UpdateFile()) return {};
    return "The INI file " + ini_.FileName() +
           " could not be written: the changes made to it were lost";
  }

  void DeleteEntry(const TWregEntry& entry) override {
    // Section "P.A" and value "B" target section "P.A.B". If no section matches it or begins with
    // "P.A.B.", key B in section "P.A" is deleted instead.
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

  // Only the first level below the current section counts: "Cfg7.A.x" and "Cfg7.B" under "Cfg7"
  // give "A" and "B".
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
      // A name such as "Cfg7..x" leaves an empty level, which is skipped.
      if (rest.empty()) continue;
      bool seen = false;
      // Duplicates are judged by SameIdentifier, and the spelling met first is kept.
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

}  // namespace

// A friend of the storage component, whose protected custom-value methods it calls.
class TCustomStore : public TStore {
 public:
  // Holds a reference, so the owner must outlive the store.
  TCustomStore(TWreg& owner, std::string prefix, bool commonSwitch)
      : owner_(owner), prefix_(std::move(prefix)), commonSwitch_(commonSwitch) {}

  // Must come before Place and Exists for each entry, because Exists and Remove pass these to the
  // owner.
  void SetItem(const std::string& name, int32_t index, TTypeKind kind) override {
    name_ = name;
    index_ = index;
    kind_ = kind;
  }
  bool Place(const TWregEntry& entry, bool, bool commonRule) override {
    section_ = IniSectionName(entry.keyPart, prefix_, commonRule, commonSwitch_);
    return true;
  }
  // found_ is reset to Null first, so a read that fills nothing leaves Null. Read only returns
  // this copy, so it relies on Exists having run for the same entry.
  bool Exists(const TWregEntry& entry) override {
    found_ = TSettingValue::Null();
    return owner_.ReadCustomValue(owner_, name_, index_, kind_, section_, entry.valueName, found_);
  }
  TSettingValue Read(const TWregEntry&, TTypeKind) override { return found_; }
  void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) override {
    // Write passes the kind it is given, while Remove uses the kind from SetItem.
    owner_.WriteCustomValue(owner_, name_, index_, kind, section_, entry.valueName, value);
  }
  void Remove(const TWregEntry& entry) override {
    // Removing is a write of Null, which the hook takes as a deletion.
    owner_.WriteCustomValue(owner_, name_, index_, kind_, section_, entry.valueName,
                            TSettingValue::Null());
  }
  // Deleting and both listings do nothing here, so listing the custom store returns empty lists.
  void DeleteEntry(const TWregEntry&) override {}
  std::string Where() const override { return "the custom store"; }
  std::vector<std::string> KeyNames() override { return {}; }
  std::vector<std::string> ValueNames() override { return {}; }

 private:
  TWreg& owner_;
  std::string prefix_;
  bool commonSwitch_;
  std::string section_;
  std::string name_;
  int32_t index_ = 0;
  TTypeKind kind_ = TTypeKind::tkUnknown;
  TSettingValue found_;
};

// The opened key converts to bool and is destroyed at the end of the expression, which closes the
// test handle.
bool RegistryRootUsable(TRegistryRoot root, const std::string& path, bool create) {
  return root != rrNone && platform::RegistryKey::Open(HiveOf(root), path, create);
}

std::unique_ptr<TStore> NewRegistryStore(TRegistryRoot root, std::string path) {
  return std::make_unique<TRegistryStore>(root, std::move(path));
}

std::unique_ptr<TStore> NewIniStore(const std::string& fileName, std::string prefix,
                                    bool commonSwitch) {
  return std::make_unique<TIniStore>(fileName, std::move(prefix), commonSwitch);
}

std::unique_ptr<TStore> NewCustomStore(TWreg& owner, std::string prefix, bool commonSwitch) {
  return std::make_unique<TCustomStore>(owner, std::move(prefix), commonSwitch);
}

// Rethrows the exception being handled so its type can be checked. Outside a handler there is
// none, so the result is false. catch (...) swallows the rest, keeping the function noexcept.
bool HandlingOutOfMemory() noexcept {
  const std::exception_ptr failure = std::current_exception();
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace zonte::wreg
