// TWtransl, the language translator: loads a dictionary from ".lng" files,
// walks a component and what it owns and replaces the selected string
// properties by their translations; it can also collect the texts it found no
// translation for and write them out as a language file for translators.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/component.h"
#include "framework/method_ref.h"

namespace zonte {

class TtovPlugin;
class TtovTimerEx;
class TWtransl;

// The dictionary: translations by the exact key, and by the key's lower-case
// form for keys that have upper-case letters.
class TWtranslLanguagesList {
 public:
  void Clear();
  // A key already present gets the new translation.
  void Add(const std::string& key, const std::u16string& translation);
  // Null when there is no such key.
  const std::u16string* FindExact(const std::string& key) const;
  const std::u16string* FindLower(const std::string& lowerKey) const;
  // The translation, empty when there is none.
  std::u16string Translation(const std::string& key) const;
  size_t Size() const { return exact_.size(); }

 private:
  std::unordered_map<std::string, std::u16string> exact_;
  std::unordered_map<std::string, std::u16string> lower_;
};

// A wide string list; its lines are translated as a whole by a custom
// translator when it is the value of a translated property.
class TTntStrings : public TPersistent {
 public:
  std::string ClassName() const override { return "TTntStrings"; }
  std::vector<std::u16string> Lines;
};

// Events; Sender is the translator.
using TCustomTranslateNotify = TMethodRef<TObject*, TPersistent*, TWtranslLanguagesList*>;
using TTranslateNotify = TMethodRef<TObject*, TWtranslLanguagesList*>;
using TCustomObjectPropertyTranslateNotify =
    TMethodRef<TObject*, const std::string&, TPersistent*, TWtranslLanguagesList*>;
using TBeforeTranslateComponentNotify =
    TMethodRef<TObject*, TPersistent*, TWtranslLanguagesList*, bool&>;
// pi is null for a text that is no property.
using TPropertyTranslateNotify = TMethodRef<TObject*, TPersistent*, const PropertyInfo*,
                                            const std::u16string&, std::u16string&, bool, bool&>;
// What a run could not translate: one text naming the object and the reason.
using TTranslatorLossNotify = TMethodRef<TObject*, const std::string&>;

// A translator for objects of one class. Registered with a name it serves
// whole objects; with an empty name it serves object-valued property values.
class TWtranslatorCustom {
 public:
  virtual ~TWtranslatorCustom() = default;
  // True when it handled the item.
  virtual bool TranslateItem(TWtransl& translator, TPersistent* obj,
                             TWtranslLanguagesList& lngResources, const PropertyInfo* propInfo,
                             const std::u16string& value);
};

using TServedClassTest = bool (*)(const TPersistent* obj);
void RegisterCustomTranslator(TServedClassTest servedClass, const std::string& name,
                              std::shared_ptr<TWtranslatorCustom> translator);
template <class Served, class Translator>
void RegisterCustomTranslator(const std::string& name) {
  RegisterCustomTranslator(
      [](const TPersistent* obj) { return dynamic_cast<const Served*>(obj) != nullptr; }, name,
      std::make_shared<Translator>());
}

enum class TTranslatorSaveMode : uint8_t {
  smNone,
  smUntranslated,
  smUntranslatedObjects,
  smUnused,
  smAll
};
enum class TTranslatorFileMode : uint8_t { fmNew, fmRewrite, fmAppend };
enum class TTranslatorBiDiMode : uint8_t {
  bdNone,
  bdRightToLeft,
  bdRightToLeftNoAlign,
  bdRightToLeftReadingOnly
};

class TWtransl : public TComponent {
 public:
  explicit TWtransl(TComponent* owner);
  // Writes the collected texts first.
  ~TWtransl() override;

  std::string ClassName() const override { return "TWtransl"; }
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  static constexpr uint32_t kReleaseIntervalMs = 20000;
  static constexpr int32_t kTagNotItself = 9998;
  static constexpr int32_t kTagCustomOnly = 9997;
  static constexpr int32_t kTagSkipped = kTagSkipTranslation;
  // A component tagged kTagSkipFlags + flags (flags up to kMaxSkipFlags) keeps
  // the texts its flags name out of the translation.
  static constexpr int32_t kTagSkipFlags = 10000;
  static constexpr int32_t kMaxSkipFlags = 47;

  // One run; true when it took place (a save mode is set or the dictionary
  // has entries). Empty keyLanguage: the default key language; empty
  // targetLanguage: GetDefaultLanguage.
  bool Translate(const std::string& targetLanguage, TPersistent* component, std::u16string* text,
                 const std::string& keyLanguage);
  std::u16string TranslateText(const std::u16string& text, TWtranslLanguagesList& lngResources);
  std::string GetDefaultLanguage() const;

  // Published.
  std::vector<std::string> ComponentProperties{"CAPTION", "HINT", "TEXT", "TITLE", "CAPTIONS"};
  std::string LanguageFile = "app.lng";
  TCustomTranslateNotify OnCustomTranslate;
  TTranslateNotify OnBeforeTranslate;
  TTranslateNotify OnAfterTranslate;
  TCustomObjectPropertyTranslateNotify OnCustomObjectPropertyTranslate;
  TBeforeTranslateComponentNotify OnBeforeTranslateComponent;
  TPropertyTranslateNotify OnPropertyTranslate;
  // Told, once the run is over and the translator's lock released, of every
  // property or component whose translation failed (the walk goes on with
  // the rest). Unassigned: the debugger output is told.
  TTranslatorLossNotify OnLoss;

  std::string DefaultKeyLanguage;

  // State for tests and the framework.
  int32_t EntryCount() const;
  bool HasDictionary() const;
  TTranslatorSaveMode SaveMode() const { return saveMode_; }
  TTranslatorBiDiMode BiDiMode() const { return biDiMode_; }
  bool Utf8() const { return utf8_; }
  uint32_t CodePage() const { return codePage_; }
  uint8_t Charset() const { return charset_; }
  std::vector<std::string> CollectedTexts() const;
  TtovTimerEx* ReleaseTimer() const { return timer_; }

 private:
  friend class TDictionaryLoader;
  struct TLookup;

  void LoadDictionary();
  void ReleaseDictionary();
  TLookup LookUp(const std::u16string& text) const;
  // The text with the translation applied as the events and the save mode allow.
  std::u16string TranslateValue(TPersistent* obj, const PropertyInfo* pi,
                                const std::u16string& text);
  void Collect(const std::u16string& trimmed, bool found, TPersistent* obj, const PropertyInfo* pi);
  void TranslateObject(TPersistent* obj);
  void TranslateProperty(TPersistent* obj, const PropertyInfo& pi);
  void TranslateComponents(TComponent* owner);
  bool OfferToCustomTranslators(TPersistent* obj, bool named, const PropertyInfo* pi);
  // Inside a catch block of the walk: what was not translated, kept for OnLoss.
  void NoteFailure(const std::string& what) noexcept;
  void ReportFailures() noexcept;
  // Raises when the file cannot be read (to append) or written.
  void WriteCollectedTexts();
  std::string OutputFileName() const;

  mutable std::recursive_mutex lock_;
  std::string keyLanguage_, targetLanguage_;
  std::unique_ptr<TWtranslLanguagesList> dictionary_;
  std::string loadedPair_;
  int32_t count_ = 0;
  TTranslatorSaveMode saveMode_ = TTranslatorSaveMode::smNone;
  TTranslatorFileMode fileMode_ = TTranslatorFileMode::fmNew;
  bool utf8_ = false;
  uint8_t charset_ = 1;  // the default character set
  uint32_t codePage_ = 0;
  TTranslatorBiDiMode biDiMode_ = TTranslatorBiDiMode::bdNone;
  uint32_t creationLocale_ = 0;
  std::vector<std::string> collected_;
  std::vector<std::string> failures_;  // of the run under way, for OnLoss
  TtovTimerEx* timer_ = nullptr;       // owned as component
};

// ---- The framework's use of the translator.

// The translator of a new plug-in object with its language files: the host
// program's "plugins.lng" and the module's own ".lng". Sets plugin.Language.
// Without the module's own file the translator gets no language file.
std::unique_ptr<TWtransl> CreatePluginTranslator(TtovPlugin& plugin);
// The plug-in's translation hook: one run over component in plugin.Language.
void TranslatePluginComponent(TtovPlugin& plugin, TComponent* component);

}  // namespace zonte
