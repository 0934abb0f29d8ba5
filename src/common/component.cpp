/*
 * Implements name comparison by ASCII case folding, the mapping from property kinds to run-time
 * type kinds, property and enumerator lookup, the Assign/AssignTo handshake, and the owner tree.
 * Ownership is linked both ways: a child's owner_ and its entry in the owner's components_ change
 * together in InsertComponent and RemoveComponent. Destruction on either side goes through
 * RemoveComponent.
 */
#include "common/component.h"

#include <algorithm>

#include "base/ascii.h"

namespace zonte {

bool SameIdentifier(std::string_view a, std::string_view b) {
  return SameIgnoringAsciiCase(a, b);
}

TTypeKind TypeKindOf(PropertyKind kind) {
  // Boolean folds into tkEnumeration, and string lists into tkClass. A value outside the
  // enumerators falls through to tkUnknown.
  switch (kind) {
    case PropertyKind::kInteger:
      return TTypeKind::tkInteger;
    case PropertyKind::kEnumeration:
    case PropertyKind::kBoolean:
      return TTypeKind::tkEnumeration;
    case PropertyKind::kFloat:
      return TTypeKind::tkFloat;
    case PropertyKind::kString:
      return TTypeKind::tkLString;
    case PropertyKind::kStringList:
    case PropertyKind::kClass:
      return TTypeKind::tkClass;
  }
  return TTypeKind::tkUnknown;
}

int PropertyInfo::ValueOrdinal(std::string_view valueName) const {
  // The first match wins. For a Boolean's {"False","True"}, "true" gives 1 and "yes" gives -1.
  for (size_t i = 0; i < valueNames.size(); ++i) {
    if (SameIdentifier(valueNames[i], valueName)) return int(i);
  }
  return -1;
}

// ---- TPersistent

const PropertyTable& TPersistent::Properties() const {
  static const PropertyTable kNone;
  return kNone;
}

const PropertyInfo* TPersistent::FindProperty(std::string_view name) const {
  for (const PropertyInfo& p : Properties()) {
    if (SameIdentifier(p.name, name)) return &p;
  }
  return nullptr;
}

void TPersistent::Assign(const TPersistent* source) {
  // Double dispatch: the source's AssignTo decides whether it can copy onto this object's type. A
  // null source fails at once and is named "nil".
  if (source == nullptr) RaiseAssignError(nullptr);
  source->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& target) const {
  // This runs on the target, so the message names the target's own class. Derived classes override
  // AssignTo for the targets they can fill.
  target.RaiseAssignError(this);
}

void TPersistent::RaiseAssignError(const TPersistent* source) const {
  std::string sourceName = source ? source->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
  // The new component's name is still empty here, so InsertComponent skips its duplicate check.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Each owned component leaves the list itself while it is destroyed; the
  // last one first keeps the removals cheap.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;
  }
  if (owner_) owner_->RemoveComponent(this);
}

const PropertyTable& TComponent::ClassProperties() {
  static const PropertyTable kTable = {
      Published<TComponent>::String(
          "Name", [](const TComponent& c) { return c.Name(); },
          [](TComponent& c, const std::string& v) { c.SetName(v); }),
      Published<TComponent>::Integer(
          "Tag", [](const TComponent& c) { return c.Tag(); },
          [](TComponent& c, int32_t v) { c.SetTag(v); }),
  };
  return kTable;
}

void TComponent::SetName(const std::string& name) {
  // An unchanged name returns early. A change of case alone passes, because the sibling loop skips
  // this component.
  if (name == name_) return;
  if (!name.empty() && owner_) {
    for (TComponent* sibling : owner_->components_) {
      if (sibling != this && SameIdentifier(sibling->name_, name)) {
        throw EComponentError("A component named " + name + " already exists");
      }
    }
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components are never found, so any number of them may share the empty name.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameIdentifier(c->name_, name)) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr || component->owner_ == this) return;
  // The duplicate check runs before the old owner lets go, so a failure leaves the component with
  // its previous owner.
  if (!component->name_.empty() && FindComponent(component->name_)) {
    throw EComponentError("A component named " + component->name_ + " already exists");
  }
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  // Only the current owner can release a component; for any other caller this is a no-op.
  if (component == nullptr || component->owner_ != this) return;
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

}  // namespace zonte
