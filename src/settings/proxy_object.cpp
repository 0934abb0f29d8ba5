/*
 * Builds the settings object's published property table and its copy operation from the single
 * setting list, so each setting gets its field, property and copy from one entry there.
 * ClassProperties extends TComponent's properties with a getter and setter for each setting.
 * Assign copies every setting field from another TProxyCodeObject. TDataSourceCfg hands loading
 * and saving to its owner when that owner is a TSettingsOwner, and after a load the owner applies
 * the values.
 */
#include "settings/proxy_object.h"

namespace zonte {

void TProxyCodeCustomObject::AssignTo(TPersistent&) const {}

TProxyCodeObject::TProxyCodeObject(TComponent* owner) : TProxyCodeCustomObject(owner) {}

const PropertyTable& TProxyCodeObject::ClassProperties() {
  using P = Published<TProxyCodeObject>;
  using O = TProxyCodeObject;
  // The lambda runs once, on the first call; every later call returns the same table.
  static const PropertyTable kTable = [] {
    // Inherited component properties come first, then one entry per setting.
    PropertyTable t = TComponent::ClassProperties();
    auto integer = [&t](const char* name, int32_t O::*field) {
      t.push_back(P::Integer(
          name, [field](const O& o) { return o.*field; },
          [field](O& o, int32_t v) { o.*field = v; }));
    };
    auto boolean = [&t](const char* name, bool O::*field) {
      t.push_back(P::Boolean(
          name, [field](const O& o) { return o.*field; }, [field](O& o, bool v) { o.*field = v; }));
    };
    auto text = [&t](const char* name, std::string O::*field) {
      t.push_back(P::String(
          name, [field](const O& o) { return o.*field; },
          [field](O& o, const std::string& v) { o.*field = v; }));
    };
    // A list is published through its accessor functions: the getter goes through the const one,
    // and the setter replaces the lines of the list the object already holds.
    auto lines = [&t](const char* name, std::vector<std::string>& (O::*list)(),
                      const std::vector<std::string>& (O::*constList)() const) {
      t.push_back(P::StringList(
          name, [constList](const O& o) { return (o.*constList)(); },
          [list](O& o, const std::vector<std::string>& v) { (o.*list)() = v; }));
    };
#define ZONTE_PROPERTY_Integer(property) integer(#property, &O::property);
#define ZONTE_PROPERTY_Boolean(property) boolean(#property, &O::property);
#define ZONTE_PROPERTY_Text(property) text(#property, &O::property);
// Both member-function pointers name the same accessor; each parameter's type picks the matching
// overload.
#define ZONTE_PROPERTY_Lines(property) lines(#property, &O::property, &O::property);
#define ZONTE_PROPERTY(kind, property, value, path, stored) ZONTE_PROPERTY_##kind(property)
#define ZONTE_NO_PROPERTY(text)
    // One registration per setting; the text-only entries of the list add nothing.
    ZONTE_SETTINGS(ZONTE_PROPERTY, ZONTE_NO_PROPERTY)
#undef ZONTE_NO_PROPERTY
#undef ZONTE_PROPERTY
#undef ZONTE_PROPERTY_Lines
#undef ZONTE_PROPERTY_Text
#undef ZONTE_PROPERTY_Boolean
#undef ZONTE_PROPERTY_Integer
    return t;
  }();
  return kTable;
}

// Copies every setting; a list keeps its own object and only its lines are
// copied.
void TProxyCodeObject::Assign(const TPersistent* source) {
  TPersistent::Assign(source);  // fails for a missing or foreign source
  const auto* other = dynamic_cast<const TProxyCodeObject*>(source);
  // A source that is not a TProxyCodeObject goes to RaiseAssignError, so every field read below
  // exists.
  if (other == nullptr) RaiseAssignError(source);
  // Self-assignment stops here, before a list would be assigned from its own iterators.
  if (other == this) return;
#define ZONTE_COPY_Integer(property) property = other->property;
#define ZONTE_COPY_Boolean(property) property = other->property;
#define ZONTE_COPY_Text(property) property = other->property;
#define ZONTE_COPY_Lines(property) \
  property().assign(other->property().begin(), other->property().end());
#define ZONTE_COPY(kind, property, value, path, stored) ZONTE_COPY_##kind(property)
#define ZONTE_NO_COPY(text)
  ZONTE_SETTINGS(ZONTE_COPY, ZONTE_NO_COPY)
#undef ZONTE_NO_COPY
#undef ZONTE_COPY
#undef ZONTE_COPY_Lines
#undef ZONTE_COPY_Text
#undef ZONTE_COPY_Boolean
#undef ZONTE_COPY_Integer
}

TDataSourceCfg::TDataSourceCfg(TComponent* owner) : TProxyCodeObject(owner) {}

void TDataSourceCfg::LoadSettings() {
  auto* owner = dynamic_cast<TSettingsOwner*>(Owner());
  if (owner == nullptr) return;
  std::vector<std::string> map = owner->SettingsMap();
  // The map goes in as a local copy; this object is the root that receives the stored values.
  owner->SettingsOperation(soLoad, &map, nullptr, this);
  // Applied even when nothing was stored, so the owner sees the values after every load.
  owner->ApplySettings(*this);
}

bool TDataSourceCfg::SaveSettings() {
  auto* owner = dynamic_cast<TSettingsOwner*>(Owner());
  // Without a settings owner nothing is saved and false is returned.
  if (owner == nullptr) return false;
  std::vector<std::string> map = owner->SettingsMap();
  return owner->SettingsOperation(soSave, &map, nullptr, this);
}

}  // namespace zonte
