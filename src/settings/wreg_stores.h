// The stores of the settings storage: where the values of one operation
// live, the registry under a usable root, an INI file held under its
// inter-process lock, or the custom store of the storage component.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/wreg.h"

namespace zonte::wreg {

// Inside a handler: whether the failure being handled is a lack of memory.
// Such a failure says nothing about the store or its values: no value is
// deleted for it, and a load that meets it fails as a whole rather than
// leave settings at their defaults.
bool HandlingOutOfMemory() noexcept;

// Each entry is first placed (open), then read, written or deleted; failures
// are exceptions.
class TStore {
 public:
  virtual ~TStore() = default;
  // The entry's resolved property, given before it is placed.
  virtual void SetItem(const std::string&, int32_t, TTypeKind) {}
  // False when the entry is to be passed over (its registry key is missing).
  virtual bool Place(const TWregEntry& entry, bool create, bool commonRule) = 0;
  virtual bool Exists(const TWregEntry& entry) = 0;
  virtual TSettingValue Read(const TWregEntry& entry, TTypeKind kind) = 0;
  virtual void Write(const TWregEntry& entry, TTypeKind kind, const TSettingValue& value) = 0;
  virtual void Remove(const TWregEntry& entry) = 0;
  // Load: a stored value that could not be read or applied. True when the
  // store deleted it.
  virtual bool LoadFailed(const TWregEntry&) { return false; }
  // Save: writing a value failed. True when the store deleted the value
  // stored before.
  virtual bool SaveFailed(const TWregEntry&) { return false; }
  // Where the values live, for reports ("the INI file x.ini").
  virtual std::string Where() const = 0;
  // Writes back what the operation changed; the text of a failure (what was
  // lost and why), empty when all went well.
  virtual std::string Close() { return {}; }
  virtual void DeleteEntry(const TWregEntry& entry) = 0;
  virtual std::vector<std::string> KeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
};

// True when the key path opens under the root with full access (created when
// missing unless create is false); the test handle is closed at once.
bool RegistryRootUsable(TRegistryRoot root, const std::string& path, bool create);
std::unique_ptr<TStore> NewRegistryStore(TRegistryRoot root, std::string path);
// Takes the INI file's inter-process lock first; raises when it cannot.
std::unique_ptr<TStore> NewIniStore(const std::string& fileName, std::string prefix,
                                    bool commonSwitch);
// Hands every value to the owner's WriteCustomValue and ReadCustomValue.
std::unique_ptr<TStore> NewCustomStore(TWreg& owner, std::string prefix, bool commonSwitch);

}  // namespace zonte::wreg
