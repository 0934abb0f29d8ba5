// TWreg, the settings storage component: its published properties and
// hooks, the choice of the store, and the walk over the entry lines that each
// operation makes.
#include "settings/wreg.h"

#include <memory>
#include <utility>

#include "common/errors.h"
#include "platform/file_system.h"
#include "settings/setting_text.h"
#include "settings/wreg_stores.h"
#include "settings/wreg_values.h"

namespace zonte {

namespace {

constexpr std::string_view kCustomStore = "$CUSTOM$";

}  // namespace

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

void TWreg::DoSetValue(TWreg& sender, const std::string& name, int32_t index,
                       const ole::Variant& value) {
  if (!SetValue) return;
  ole::Variant copy = value;
  std::string text;
  if (wreg::IsTextVariant(copy) && ole::ToAnsi(copy, text)) {
    copy = ole::Variant::FromAnsi(DecodeSettingText(text));
  }
  SetValue(sender, name, index, copy);
}

void TWreg::DoGetValue(TWreg& sender, const std::string& name, int32_t index, ole::Variant& value) {
  if (!GetValue) return;
  GetValue(sender, name, index, value);
  std::string text;
  if (wreg::IsTextVariant(value) && ole::ToAnsi(value, text)) {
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

bool TWreg::LoadOrSaveEntry(wreg::TStore& store, TSettingsOperation operation, int32_t index,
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

  store.SetItem(r.name, index, itemType);
  if (!store.Place(entry, operation != soLoad, true)) return false;

  if (operation == soSave) {
    TSettingValue value;
    if (isVirtual) {
      ole::Variant supplied;
      DoGetValue(*this, r.name, index, supplied);
      value = wreg::FromVariant(supplied);
    } else if (wreg::IsStoredKind(itemType)) {
      value = wreg::ReadProperty(*r.target, *r.property);
    }
    try {
      if (value.IsNull() || !wreg::IsStoredKind(itemType)) {
        store.Remove(entry);
      } else {
        store.Write(entry, itemType, value);
      }
    } catch (...) {
      const std::string why = CurrentFailure();
      bool deleted = false;
      try {
        deleted = store.SaveFailed(entry);
      } catch (...) {
      }
      NoteLoss("The value " + entry.valueName + " was not saved to " + store.Where() +
               (deleted ? " and the value stored before was deleted: " : ": ") + why);
      throw;
    }
    return true;
  }

  if (!store.Exists(entry)) return false;
  try {
    TSettingValue value = store.Read(entry, itemType);
    if (isVirtual) {
      DoSetValue(*this, r.name, index, wreg::ToVariant(value));
    } else {
      wreg::ApplyProperty(*r.target, *r.property, value);
    }
  } catch (...) {
    if (wreg::HandlingOutOfMemory()) throw;  // the load fails as a whole
    // The value was found but cannot be read or applied; the property keeps
    // its value and the store decides whether the bad value goes.
    const std::string why = CurrentFailure();
    bool deleted = false;
    try {
      deleted = store.LoadFailed(entry);
    } catch (...) {
    }
    NoteLoss("The stored value " + entry.valueName + " in " + store.Where() +
             (deleted ? " could not be loaded and was deleted: " : " could not be loaded: ") + why);
  }
  return true;
}

bool TWreg::Run(TSettingsOperation operation, TComponent* root) {
  struct RootReset {
    TComponent*& root;
    ~RootReset() { root = nullptr; }
  } rootReset{root_};
  root_ = root;

  std::unique_ptr<wreg::TStore> store;
  if (iniFile_ == kCustomStore) {
    store = wreg::NewCustomStore(*this, iniFileSectionPrefix_, commonSection_);
  } else if (!iniFile_.empty() && (operation != soLoad || platform::FileExists(iniFile_))) {
    try {
      store = wreg::NewIniStore(iniFile_, iniFileSectionPrefix_, commonSection_);
    } catch (...) {
      // The inter-process lock could not be taken: a load or save reports
      // failure like a store that cannot be opened; the others raise, and so
      // does every operation that ran out of memory.
      if ((operation == soLoad || operation == soSave) && !wreg::HandlingOutOfMemory())
        return false;
      throw;
    }
  } else {
    if (registryRoot_ == rrNone) return false;
    const bool create = operation != soLoad;
    if (wreg::RegistryRootUsable(registryRoot_, registryPath_, create)) {
      rootUsed_ = registryRoot_;
    } else if (wreg::RegistryRootUsable(secondRegistryRoot_, registryPath_, create)) {
      rootUsed_ = secondRegistryRoot_;
    } else {
      return false;
    }
    store = wreg::NewRegistryStore(rootUsed_, registryPath_);
  }

  bool result = false;
  results_.clear();
  losses_.clear();
  for (size_t i = 0; i < components_.size(); ++i) {
    TWregEntry entry;
    if (!ParseEntryLine(components_[i], entry)) continue;
    switch (operation) {
      case soLoad:
      case soSave: {
        if (entry.storagePath.empty()) continue;
        const size_t lossesBefore = losses_.size();
        try {
          result = LoadOrSaveEntry(*store, operation, int32_t(i), entry) || result;
        } catch (...) {
          // One entry that cannot be placed or written does not stop the walk;
          // a value that was to be saved is reported lost. A load that runs
          // out of memory fails as a whole.
          if (operation == soLoad && wreg::HandlingOutOfMemory()) throw;
          if (operation == soSave && losses_.size() == lossesBefore)
            NoteLoss("The value " + entry.valueName + " was not saved to " + store->Where() + ": " +
                     CurrentFailure());
        }
        break;
      }
      case soDelete:
        if (!store->Place(entry, true, false)) continue;
        store->DeleteEntry(entry);
        result = true;
        break;
      case soGetKeyNames:
        if (!store->Place(entry, true, false)) continue;
        results_ = store->KeyNames();
        return true;
      case soGetValueNames: {
        if (!store->Place(entry, true, true)) continue;
        std::vector<std::string> names = store->ValueNames();
        results_.insert(results_.end(), names.begin(), names.end());
        result = true;
        break;
      }
    }
  }
  // Written back here, where a failure can still be told; the store's own
  // close-down would only swallow it.
  std::string closed = store->Close();
  if (!closed.empty()) NoteLoss(std::move(closed));
  // A save whose values did not all reach the store has not done its work,
  // whatever else it placed: its caller hears so, and the losses say what went.
  if (operation == soSave && !losses_.empty()) return false;
  return result;
}

void TWreg::NoteLoss(std::string text) {
  try {
    losses_.push_back(std::move(text));
  } catch (...) {
  }
}

bool TWreg::RunWith(std::vector<std::string> entries, TSettingsOperation operation,
                    TComponent* root) {
  components_.swap(entries);
  struct Restore {
    std::vector<std::string>& target;
    std::vector<std::string>& saved;
    ~Restore() { target.swap(saved); }
  } restore{components_, entries};
  return Run(operation, root);
}

bool TWreg::Load(TComponent* root, const std::vector<std::string>* entries) {
  if (!entries) return Run(soLoad, root);
  return RunWith(*entries, soLoad, root);
}

bool TWreg::Save(TComponent* root) {
  return Run(soSave, root);
}

bool TWreg::Delete(const std::vector<std::string>& entries) {
  return RunWith(entries, soDelete, nullptr);
}

bool TWreg::GetKeyNames(std::vector<std::string>& list) {
  const bool result =
      RunWith(list.empty() ? std::vector<std::string>{"?,"} : list, soGetKeyNames, nullptr);
  list = std::exchange(results_, {});
  return result;
}

bool TWreg::GetValueNames(std::vector<std::string>& list) {
  const bool result = RunWith(list, soGetValueNames, nullptr);
  list = std::exchange(results_, {});
  return result;
}

}  // namespace zonte
