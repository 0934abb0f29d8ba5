/*
 * Runs one settings operation through a fresh TWreg, configured from the location, the optional
 * hooks, the INI file override and the map's entry lines; the storage lives only for this call.
 */
#include "settings/settings_call.h"

#include <memory>

namespace zonte {

bool RunSettingsOperation(const TSettingsLocation& location, TSettingsOperation operation,
                          std::vector<std::string>* map, const TSettingsHooks* hooks,
                          const std::string* iniFile, TComponent* root,
                          std::vector<std::string>* losses) {
  if (map == nullptr) return false;
  auto storage = std::make_unique<TWreg>(nullptr);
  storage->SetRegistryRoot(location.registryRoot1);
  storage->SetSecondRegistryRoot(location.registryRoot2);
  storage->SetRegistryPath(location.registryPath);
  storage->SetINIFileSectionPrefix(location.iniSectionPrefix);
  if (hooks) {
    storage->SetValue = hooks->setValue;
    storage->GetValue = hooks->getValue;
    storage->BeforeProcessItem = hooks->beforeProcessItem;
  }
  storage->SetINIFile(iniFile ? *iniFile : location.iniFile);
  storage->SetComponents(*map);
  struct TLossesOut {
    TWreg& storage;
    std::vector<std::string>* losses;
    // Runs when the function returns or throws. It is declared after storage, so it is destroyed
    // first and the storage still exists when its losses are copied.
    ~TLossesOut() {
      try {
        if (losses != nullptr) *losses = storage.Losses();
      } catch (...) {
      }
    }
  } lossesOut{*storage, losses};
  switch (operation) {
    case soLoad:
      return storage->Load(root);
    case soSave:
      return storage->Save(root);
    case soDelete:
      return storage->Delete(*map);
    case soGetKeyNames:
      // The key-name and value-name operations replace the map's lines with the names found.
      return storage->GetKeyNames(*map);
    case soGetValueNames:
      return storage->GetValueNames(*map);
    default:
      return false;
  }
}

}  // namespace zonte
