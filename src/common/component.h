// The component base of the library: objects that own other components,
// carry a Name and a Tag, and publish a small explicit property table that
// the settings storage and the translator walk by property name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/object.h"

namespace zonte {

class TPersistent;
class TComponent;

// Run-time type kinds with the ordinals the stored settings and hooks use.
enum class TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
};

// What a published property holds. Boolean is an enumeration whose value
// names are "False" and "True"; a string list is an object-valued property
// whose lines are read and replaced as a whole.
enum class PropertyKind : uint8_t {
  kInteger,
  kEnumeration,
  kBoolean,
  kFloat,
  kString,
  kStringList,
  kClass
};

// The run-time type kind a property of this kind reports.
TTypeKind TypeKindOf(PropertyKind kind);

// One published property. Only the accessors of the property's kind are set:
// ordinal ones for integers, enumerations and Booleans (the ordinal), the
// float, string, lines or object ones for the others. A property without a
// setter is read-only; a string list's lines can still be replaced in place
// through setLines, which every string-list property provides.
struct PropertyInfo {
  std::string name;
  PropertyKind kind = PropertyKind::kInteger;
  std::vector<std::string> valueNames;  // enumerations: names by ordinal

  std::function<int64_t(const TPersistent&)> getOrdinal;
  std::function<void(TPersistent&, int64_t)> setOrdinal;
  std::function<double(const TPersistent&)> getFloat;
  std::function<void(TPersistent&, double)> setFloat;
  std::function<std::string(const TPersistent&)> getString;
  std::function<void(TPersistent&, const std::string&)> setString;
  std::function<std::vector<std::string>(const TPersistent&)> getLines;
  std::function<void(TPersistent&, const std::vector<std::string>&)> setLines;
  std::function<TPersistent*(const TPersistent&)> getObject;
  std::function<void(TPersistent&, TPersistent*)> setObject;

  TTypeKind TypeKind() const { return TypeKindOf(kind); }
  // Ordinal of an enumerator name compared without regard to case; -1 if none.
  int ValueOrdinal(std::string_view valueName) const;
};

using PropertyTable = std::vector<PropertyInfo>;

// Builders that keep the tables readable: each takes the concrete class as
// template argument and lambdas (or nothing for no setter) on that class.
template <class T>
struct Published {
  template <class Get, class Set>
  static PropertyInfo Integer(std::string name, Get get, Set set) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kInteger);
    p.getOrdinal = [get](const TPersistent& o) { return int64_t(get(static_cast<const T&>(o))); };
    p.setOrdinal = [set](TPersistent& o, int64_t v) { set(static_cast<T&>(o), int32_t(v)); };
    return p;
  }
  template <class Get, class Set>
  static PropertyInfo Boolean(std::string name, Get get, Set set) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kBoolean, {"False", "True"});
    p.getOrdinal = [get](const TPersistent& o) {
      return int64_t(get(static_cast<const T&>(o)) ? 1 : 0);
    };
    p.setOrdinal = [set](TPersistent& o, int64_t v) { set(static_cast<T&>(o), v != 0); };
    return p;
  }
  // get returns and set takes the enumeration type E (cast through its ordinal).
  template <class Get, class Set>
  static PropertyInfo Enumeration(std::string name, std::vector<std::string> valueNames, Get get,
                                  Set set) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kEnumeration, std::move(valueNames));
    p.getOrdinal = [get](const TPersistent& o) { return int64_t(get(static_cast<const T&>(o))); };
    p.setOrdinal = [set](TPersistent& o, int64_t v) {
      using E = std::decay_t<decltype(get(std::declval<const T&>()))>;
      set(static_cast<T&>(o), static_cast<E>(v));
    };
    return p;
  }
  template <class Get, class Set>
  static PropertyInfo Float(std::string name, Get get, Set set) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kFloat);
    p.getFloat = [get](const TPersistent& o) { return double(get(static_cast<const T&>(o))); };
    p.setFloat = [set](TPersistent& o, double v) { set(static_cast<T&>(o), v); };
    return p;
  }
  template <class Get, class Set>
  static PropertyInfo String(std::string name, Get get, Set set) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kString);
    p.getString = [get](const TPersistent& o) {
      return std::string(get(static_cast<const T&>(o)));
    };
    p.setString = [set](TPersistent& o, const std::string& v) { set(static_cast<T&>(o), v); };
    return p;
  }
  // setLines replaces the lines of the existing list in place.
  template <class Get, class Set>
  static PropertyInfo StringList(std::string name, Get get, Set setLines) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kStringList);
    p.getLines = [get](const TPersistent& o) { return get(static_cast<const T&>(o)); };
    p.setLines = [setLines](TPersistent& o, const std::vector<std::string>& v) {
      setLines(static_cast<T&>(o), v);
    };
    return p;
  }
  // An object-valued property; set may be nullptr for a read-only reference.
  template <class Get>
  static PropertyInfo Object(std::string name, Get get) {
    PropertyInfo p = Make(std::move(name), PropertyKind::kClass);
    p.getObject = [get](const TPersistent& o) -> TPersistent* {
      return get(static_cast<const T&>(o));
    };
    return p;
  }

 private:
  static PropertyInfo Make(std::string name, PropertyKind kind,
                           std::vector<std::string> valueNames = {}) {
    PropertyInfo p;
    p.name = std::move(name);
    p.kind = kind;
    p.valueNames = std::move(valueNames);
    return p;
  }
};

// Raised by component operations (a duplicate name, an assignment between
// incompatible objects).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// An object that can copy itself onto another and publishes properties.
class TPersistent : public TObject {
 public:
  virtual std::string ClassName() const { return "TPersistent"; }
  // The published properties, base class first, in declaration order.
  virtual const PropertyTable& Properties() const;
  // Property by name, compared without regard to case; nullptr if none.
  const PropertyInfo* FindProperty(std::string_view name) const;

  // Copies source onto this object. The base asks the source to copy itself
  // (AssignTo) and fails with "Cannot assign a <source> to a <target>" when
  // it cannot; a null source reads as "nil".
  virtual void Assign(const TPersistent* source);

 protected:
  // Copies this object onto target; the base fails as Assign describes.
  virtual void AssignTo(TPersistent& target) const;
  [[noreturn]] void RaiseAssignError(const TPersistent* source) const;
};

// The Tag that keeps a component (and its texts) out of the translator's
// walk: the options form's edit fields carry it, and so does the control map.
constexpr int32_t kTagSkipTranslation = 9999;

// A component: owned by its owner, which frees it; owns the components it is
// given as owner. Name and Tag are its first two published properties.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;  // frees the owned components, leaves the owner

  std::string ClassName() const override { return "TComponent"; }
  // A class's table without an object, for derived tables to start from;
  // Properties() returns the table of the object's own class.
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Fails with EComponentError when a sibling already has this name
  // (compared without regard to case); an empty name is always allowed.
  void SetName(const std::string& name);
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }

  int ComponentCount() const { return int(components_.size()); }
  TComponent* Component(int index) const { return components_.at(size_t(index)); }
  // Owned component by name, compared without regard to case; nullptr if none.
  TComponent* FindComponent(std::string_view name) const;

  // Ownership moves: the component leaves its old owner and is freed by this one.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);  // the caller owns it afterwards

 private:
  TComponent* owner_ = nullptr;
  std::string name_;
  int32_t tag_ = 0;
  std::vector<TComponent*> components_;
};

// Name comparison of components and properties (ASCII case folding, as
// identifiers are ASCII).
bool SameIdentifier(std::string_view a, std::string_view b);

}  // namespace zonte
