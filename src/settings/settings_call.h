// The settings call of a plug-in instance: one storage component per call,
// configured from the instance's storage location, running one operation.
#pragma once

#include <string>
#include <vector>

#include "settings/settings_operation.h"
#include "settings/wreg.h"

namespace zonte {

// Where an instance keeps its settings (from the LOAD start parameters).
struct TSettingsLocation {
  TRegistryRoot registryRoot1 = rrHKEY_LOCAL_MACHINE;
  TRegistryRoot registryRoot2 = rrHKEY_CURRENT_USER;
  std::string registryPath;      // "REGISTRY-PATH"
  std::string iniSectionPrefix;  // "INI-SECTION-PREFIX"
  std::string iniFile;           // "INI-FILE"
};

struct TSettingsHooks {
  TSetValueProc setValue;
  TGetValueProc getValue;
  TBeforeProcessItemProc beforeProcessItem;
};

// Load into root, Save from root, Delete of the map's entries, GetKeyNames
// and GetValueNames into map. False without a map or for any other number.
// iniFile, when given, replaces the location's. losses, when given, receives
// what the operation lost without failing (TWreg::Losses).
bool RunSettingsOperation(const TSettingsLocation& location, TSettingsOperation operation,
                          std::vector<std::string>* map, const TSettingsHooks* hooks,
                          const std::string* iniFile, TComponent* root,
                          std::vector<std::string>* losses = nullptr);

}  // namespace zonte
