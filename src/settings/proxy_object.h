// The encoder's settings object: one published property per control of the
// options form, named "control_property", with the form's design-time values
// as defaults. Loading and saving go through the owner, which knows where the
// settings live and applies them after every load.
#pragma once

#include <string>
#include <vector>

#include "common/component.h"
#include "settings/setting_list.h"
#include "settings/settings_operation.h"

namespace zonte {

// Settings objects: the storage flattens a map path "control.property" into
// the property name "control_property" for them. Copying one onto another
// object does nothing.
class TProxyCodeCustomObject : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TProxyCodeCustomObject"; }

 protected:
  void AssignTo(TPersistent& target) const override;
};

class TProxyCodeObject : public TProxyCodeCustomObject {
 public:
  explicit TProxyCodeObject(TComponent* owner);
  std::string ClassName() const override { return "TProxyCodeObject"; }
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }
  // Copies every setting from another TProxyCodeObject.
  void Assign(const TPersistent* source) override;

  // One field per setting of settings/setting_list.h, with its default. A
  // list of lines is read through a function: as a property it is read-only,
  // the list belongs to the settings object and only its lines change.
#define ZONTE_FIELD_Integer(property, value) int32_t property = value;
#define ZONTE_FIELD_Boolean(property, value) bool property = value;
#define ZONTE_FIELD_Text(property, value) std::string property = value;
#define ZONTE_FIELD_Lines(property, value)           \
  std::vector<std::string>& property() {             \
    return property##_;                              \
  }                                                  \
  const std::vector<std::string>& property() const { \
    return property##_;                              \
  }                                                  \
                                                     \
 private:                                            \
  std::vector<std::string> property##_ = value;      \
                                                     \
 public:
#define ZONTE_FIELD(kind, property, value, path, stored) ZONTE_FIELD_##kind(property, value)
#define ZONTE_NO_FIELD(text)
  ZONTE_SETTINGS(ZONTE_FIELD, ZONTE_NO_FIELD)
#undef ZONTE_NO_FIELD
#undef ZONTE_FIELD
#undef ZONTE_FIELD_Lines
#undef ZONTE_FIELD_Text
#undef ZONTE_FIELD_Boolean
#undef ZONTE_FIELD_Integer
};

class TDataSourceCfg;

// What the owner of a settings object supplies: the settings call with its
// storage location (registry path, INI file, section prefix), the control
// map, and the application of loaded settings.
class TSettingsOwner {
 public:
  virtual ~TSettingsOwner() = default;
  // Runs a storage operation with the owner's location; iniFile nullptr
  // means the owner's own INI file. The arguments come in the order of
  // TtovPlugin::SettingsOperation, less its hooks.
  virtual bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                                 const std::string* iniFile, TComponent* root) = 0;
  // The lines of the owner's control map ("Properties").
  virtual std::vector<std::string> SettingsMap() const = 0;
  virtual void ApplySettings(TDataSourceCfg& settings) = 0;
};

// The plug-in's own settings, as the options form shows them, loaded and
// saved through the owner. Despite its name it holds no data source's
// configuration; the name is the one the framework knows it by.
class TDataSourceCfg : public TProxyCodeObject {
 public:
  // The owner should be a TSettingsOwner; without one, load and save do nothing.
  explicit TDataSourceCfg(TComponent* owner);
  std::string ClassName() const override { return "TDataSourceCfg"; }

  // Loads whatever is stored (the result does not matter: missing values
  // keep their current values), then the owner applies the settings.
  void LoadSettings();
  bool SaveSettings();
};

}  // namespace zonte
