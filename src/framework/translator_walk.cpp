// The object walk: the selected properties of an object and of the
// components it owns, the skip rules of their tags and names, and the custom
// translators offered what no property rule handles.
#include <array>
#include <string>
#include <utility>

#include "framework/translator_detail.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// An object as a loss line names it: a component by its name and class.
std::string Described(TPersistent* obj) {
  auto* component = dynamic_cast<TComponent*>(obj);
  if (component == nullptr) return obj->ClassName();
  return component->Name() + " (" + component->ClassName() + ")";
}

}  // namespace

bool TWtransl::OfferToCustomTranslators(TPersistent* obj, bool named, const PropertyInfo* pi) {
  for (const transl::TCustomRegistration& entry : transl::CustomTranslatorsFor(obj, named)) {
    if (entry.translator->TranslateItem(*this, obj, *dictionary_, pi, {})) return true;
  }
  return false;
}

void TWtransl::TranslateProperty(TPersistent* obj, const PropertyInfo& pi) {
  switch (pi.kind) {
    case PropertyKind::kString: {
      if (!pi.getString || !pi.setString) return;
      const std::u16string old = platform::AnsiToWide(pi.getString(*obj));
      std::u16string translated = TranslateValue(obj, &pi, old);
      if (translated != old) pi.setString(*obj, platform::WideToAnsi(translated));
      return;
    }
    case PropertyKind::kStringList: {
      if (!pi.getLines || !pi.setLines) return;
      std::vector<std::string> lines = pi.getLines(*obj);
      bool changed = false;
      for (std::string& line : lines) {
        const std::u16string old = platform::AnsiToWide(line);
        std::u16string translated = TranslateValue(obj, &pi, old);
        if (translated == old) continue;
        line = platform::WideToAnsi(translated);
        changed = true;
      }
      if (changed) pi.setLines(*obj, lines);
      return;
    }
    case PropertyKind::kClass: {
      TPersistent* value = pi.getObject ? pi.getObject(*obj) : nullptr;
      if (value == nullptr) return;
      if (OfferToCustomTranslators(value, false, &pi)) return;
      if (OnCustomObjectPropertyTranslate.Assigned())
        OnCustomObjectPropertyTranslate(this, pi.name, obj, dictionary_.get());
      return;
    }
    default:
      return;
  }
}

void TWtransl::TranslateObject(TPersistent* obj) {
  bool allow = true;
  if (OnBeforeTranslateComponent.Assigned())
    OnBeforeTranslateComponent(this, obj, dictionary_.get(), allow);
  if (!allow) return;

  if (biDiMode_ != TTranslatorBiDiMode::bdNone) {
    const PropertyInfo* bidi = obj->FindProperty("BiDiMode");
    if (bidi != nullptr && bidi->setOrdinal) {
      try {
        // Left-to-right is ordinal 0 of the property, then the three modes in order.
        bidi->setOrdinal(*obj, static_cast<int64_t>(biDiMode_));
      } catch (...) {
      }
    }
  }

  int skipFlags = 0;
  if (auto* component = dynamic_cast<TComponent*>(obj)) {
    if (component->Tag() >= kTagSkipFlags && component->Tag() <= kTagSkipFlags + kMaxSkipFlags)
      skipFlags = component->Tag() - kTagSkipFlags;
  }
  static constexpr std::array<std::pair<int, std::string_view>, 6> kSkippable = {
      {{1, "hint"}, {2, "caption"}, {4, "items"}, {8, "strings"}, {16, "text"}, {32, "pages"}}};
  for (const std::string& name : ComponentProperties) {
    bool skipped = false;
    for (const auto& [bit, skippedName] : kSkippable)
      if ((skipFlags & bit) && SameIdentifier(name, skippedName)) skipped = true;
    if (skipped) continue;
    const PropertyInfo* pi = obj->FindProperty(name);
    if (pi == nullptr) continue;
    try {
      TranslateProperty(obj, *pi);
    } catch (...) {
      NoteFailure("The property " + pi->name + " of " + Described(obj) + " was not translated");
    }
  }
  OfferToCustomTranslators(obj, true, nullptr);
  if (OnCustomTranslate.Assigned()) OnCustomTranslate(this, obj, dictionary_.get());
}

// A component whose translation fails is told, and the walk goes on with
// what it owns and with the components after it.
void TWtransl::TranslateComponents(TComponent* owner) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Component(i);
    if (component->Tag() == kTagSkipped || component->Name().starts_with("__")) continue;
    try {
      if (component->Tag() == kTagCustomOnly) {
        if (OnCustomTranslate.Assigned()) OnCustomTranslate(this, component, dictionary_.get());
      } else if (component->Tag() != kTagNotItself) {
        TranslateObject(component);
      }
    } catch (...) {
      NoteFailure("The texts of " + Described(component) + " were not translated");
    }
    if (!component->Name().starts_with("_")) TranslateComponents(component);
  }
}

}  // namespace zonte
