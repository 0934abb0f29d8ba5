// The registry of custom translators: the process-wide list of translators
// for objects of a class, with the two the system registers (text resources
// as a whole, and the lines of a wide string list).
#include <mutex>
#include <utility>

#include "base/ascii.h"
#include "framework/text_resources.h"
#include "framework/translator_detail.h"

namespace zonte {

namespace {

using transl::TCustomRegistration;

class TWtranslatorCustomTextResources : public TWtranslatorCustom {
 public:
  bool TranslateItem(TWtransl& translator, TPersistent* obj, TWtranslLanguagesList& lngResources,
                     const PropertyInfo*, const std::u16string&) override {
    static_cast<TCustomTextResources*>(obj)->TranslateTexts(translator, lngResources);
    return true;
  }
};

class TWtranslatorCustomTntStrings : public TWtranslatorCustom {
 public:
  bool TranslateItem(TWtransl& translator, TPersistent* obj, TWtranslLanguagesList& lngResources,
                     const PropertyInfo*, const std::u16string&) override {
    for (std::u16string& line : static_cast<TTntStrings*>(obj)->Lines) {
      std::u16string translated = translator.TranslateText(line, lngResources);
      if (translated != line) line = std::move(translated);
    }
    return true;
  }
};

struct TCustomRegistry {
  std::mutex lock;
  std::vector<TCustomRegistration> entries;
};

// A static object, like the library's other tables: it goes when the library
// is unloaded (a block that only a pointer in the library's own data held
// would be lost to the process once the library is gone).
TCustomRegistry& CustomTranslators() {
  static TCustomRegistry registry{
      {},
      {{[](const TPersistent* obj) {
          return dynamic_cast<const TCustomTextResources*>(obj) != nullptr;
        },
        "*", std::make_shared<TWtranslatorCustomTextResources>()},
       {[](const TPersistent* obj) { return dynamic_cast<const TTntStrings*>(obj) != nullptr; }, "",
        std::make_shared<TWtranslatorCustomTntStrings>()}}};
  return registry;
}

}  // namespace

std::vector<TCustomRegistration> transl::CustomTranslatorsFor(const TPersistent* obj, bool named) {
  TCustomRegistry& registry = CustomTranslators();
  std::lock_guard guard(registry.lock);
  std::vector<TCustomRegistration> result;
  for (const TCustomRegistration& entry : registry.entries)
    if (entry.name.empty() != named && entry.serves(obj)) result.push_back(entry);
  return result;
}

bool TWtranslatorCustom::TranslateItem(TWtransl&, TPersistent*, TWtranslLanguagesList&,
                                       const PropertyInfo*, const std::u16string&) {
  return false;
}

void RegisterCustomTranslator(TServedClassTest servedClass, const std::string& name,
                              std::shared_ptr<TWtranslatorCustom> translator) {
  TCustomRegistry& registry = CustomTranslators();
  std::lock_guard guard(registry.lock);
  registry.entries.push_back({servedClass, AsciiLower(name), std::move(translator)});
}

}  // namespace zonte
