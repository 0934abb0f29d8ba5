// The settings storage component: walks entry lines that pair a property of
// a root object with a place in the registry or an INI file, and copies the
// values between them (load, save), deletes them or lists what is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/component.h"
#include "ole/variant.h"
#include "settings/settings_operation.h"

namespace zonte {

enum TRegistryRoot : uint8_t {
  rrHKEY_CLASSES_ROOT,
  rrHKEY_CURRENT_USER,
  rrHKEY_LOCAL_MACHINE,
  rrHKEY_USERS,
  rrHKEY_CURRENT_CONFIG,
  rrNone,
};

// A value on its way between a property (or a hook) and the store. Null is
// also what an unset value reads as: it deletes the stored value on save.
struct TSettingValue {
  enum Kind : uint8_t { kNull, kInteger, kFloat, kText };
  Kind kind = kNull;
  int64_t integer = 0;
  double number = 0;
  std::string text;

  static TSettingValue Null() { return {}; }
  static TSettingValue Integer(int64_t v) { return {kInteger, v, 0, {}}; }
  static TSettingValue Float(double v) { return {kFloat, 0, v, {}}; }
  static TSettingValue Text(std::string v) { return {kText, 0, 0, std::move(v)}; }
  bool IsNull() const { return kind == kNull; }
};

class TWreg;
namespace wreg {
class TStore;
class TCustomStore;
}  // namespace wreg

// Virtual entries: the hooks see texts as 8-bit strings, numbers as numbers,
// and an Empty or Null value from GetValue deletes the stored value.
using TSetValueProc = std::function<void(TWreg& sender, const std::string& name, int32_t index,
                                         const ole::Variant& value)>;
using TGetValueProc =
    std::function<void(TWreg& sender, const std::string& name, int32_t index, ole::Variant& value)>;
using TBeforeProcessItemProc =
    std::function<void(TWreg& sender, const std::string& name, int32_t index,
                       bool& isRequireProcessing, bool& isVirtual, TTypeKind& itemType)>;

// One entry line taken apart.
struct TWregEntry {
  std::string propertyPath;
  std::string storagePath;  // after collapsing "\" runs and dropping a leading "\"
  std::string keyPart;
  std::string valueName;
};

// False for lines that no operation processes: empty, comments, no property path.
bool ParseEntryLine(std::string_view line, TWregEntry& entry);

// The INI section of a key part under a section prefix; commonRule applies
// the "Common" default section of load, save and the value-name listing.
std::string IniSectionName(std::string_view keyPart, std::string_view prefix, bool commonRule,
                           bool commonSwitch = true);

class TWreg : public TComponent {
 public:
  explicit TWreg(TComponent* owner);

  std::string ClassName() const override { return "TWreg"; }
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  TRegistryRoot RegistryRoot() const { return registryRoot_; }
  void SetRegistryRoot(TRegistryRoot root) { registryRoot_ = root; }
  TRegistryRoot SecondRegistryRoot() const { return secondRegistryRoot_; }
  void SetSecondRegistryRoot(TRegistryRoot root) { secondRegistryRoot_ = root; }
  const std::string& RegistryPath() const { return registryPath_; }
  void SetRegistryPath(std::string path) { registryPath_ = std::move(path); }
  const std::string& INIFile() const { return iniFile_; }
  void SetINIFile(std::string file) { iniFile_ = std::move(file); }
  const std::string& INIFileSectionPrefix() const { return iniFileSectionPrefix_; }
  void SetINIFileSectionPrefix(std::string prefix) { iniFileSectionPrefix_ = std::move(prefix); }
  const std::vector<std::string>& Components() const { return components_; }
  void SetComponents(const std::vector<std::string>& lines) { components_ = lines; }
  TSetValueProc SetValue;
  TGetValueProc GetValue;
  TBeforeProcessItemProc BeforeProcessItem;

  // The root that the last registry operation used (rrNone before one succeeded).
  TRegistryRoot RootUsed() const { return rootUsed_; }
  // What the last operation lost without failing: one text per stored value
  // that could not be written or applied, or a file that could not be
  // written back, each naming the value or file and the reason.
  const std::vector<std::string>& Losses() const { return losses_; }

  bool Load(TComponent* root, const std::vector<std::string>* entries = nullptr);
  // False when any value or the file's write-back was lost (Losses says
  // what), even where other entries reached the store.
  bool Save(TComponent* root);
  bool Delete(const std::vector<std::string>& entries);
  bool GetKeyNames(std::vector<std::string>& list);
  bool GetValueNames(std::vector<std::string>& list);

 protected:
  virtual void DoSetValue(TWreg& sender, const std::string& name, int32_t index,
                          const ole::Variant& value);
  virtual void DoGetValue(TWreg& sender, const std::string& name, int32_t index,
                          ole::Variant& value);
  virtual void WriteCustomValue(TWreg& sender, const std::string& name, int32_t index,
                                TTypeKind itemType, const std::string& section,
                                const std::string& valueName, const TSettingValue& value);
  virtual bool ReadCustomValue(TWreg& sender, const std::string& name, int32_t index,
                               TTypeKind itemType, const std::string& section,
                               const std::string& valueName, TSettingValue& value);
  virtual void DoBeforeProcessItem(TWreg& sender, const std::string& name, int32_t index,
                                   bool& isRequireProcessing, bool& isVirtual, TTypeKind& itemType);

 private:
  friend class wreg::TCustomStore;
  // What an entry's property path names: the object and its published
  // property; no target for a virtual entry, no property for an unknown one.
  struct Resolved {
    TPersistent* target = nullptr;
    const PropertyInfo* property = nullptr;
    std::string name;
    TTypeKind itemType = TTypeKind::tkUnknown;
  };

  bool Run(TSettingsOperation operation, TComponent* root);
  // Runs with other entry lines; Components gets its own back on every way out.
  bool RunWith(std::vector<std::string> entries, TSettingsOperation operation, TComponent* root);
  bool LoadOrSaveEntry(wreg::TStore& store, TSettingsOperation operation, int32_t index,
                       const TWregEntry& entry);
  Resolved Resolve(const TWregEntry& entry) const;
  void NoteLoss(std::string text);

  TRegistryRoot registryRoot_ = rrHKEY_LOCAL_MACHINE;
  TRegistryRoot secondRegistryRoot_ = rrHKEY_CURRENT_USER;
  std::string registryPath_ = "\\Software\\Company name\\App name";
  std::string iniFile_;
  std::string iniFileSectionPrefix_;
  std::vector<std::string> components_;
  TComponent* root_ = nullptr;
  TRegistryRoot rootUsed_ = rrNone;
  std::vector<std::string> results_;
  std::vector<std::string> losses_;
  bool commonSection_ = true;
};

}  // namespace zonte
