// Property resolution of the settings storage: which published property of
// which object an entry's property path names in the root object.
#include <string>
#include <vector>

#include "settings/proxy_object.h"
#include "settings/wreg.h"

namespace zonte {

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

}  // namespace zonte
