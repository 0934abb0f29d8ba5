#include "framework/translator.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <utility>

#include "common/ascii.h"
#include "framework/language_file.h"
#include "framework/text_resources.h"
#include "framework/tov_plugin.h"
#include "framework/tov_timer_ex.h"
#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

namespace zonte {

namespace {

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  if (c >= u'a') return c - u'a' + 10;
  return c - u'A' + 10;
}

// Spaces and control characters at both ends.
std::u16string TrimControls(const std::u16string& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

// Control characters written as "%" and two upper-case hex digits, as keys
// hold them in the file.
std::u16string EscapeControls(const std::u16string& text, bool& hadControls) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string escaped;
  for (char16_t c : text) {
    if (c < 32) {
      hadControls = true;
      escaped += u'%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Without the hotkey marks: each "&" not part of "&&" goes, up to the first
// "&&", after which every "&" stays.
std::u16string WithoutHotkey(const std::u16string& text, bool& hadHotkey) {
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'&') {
      result += text.substr(i);
      break;
    }
    hadHotkey = true;
  }
  return result;
}

// Each "&" that is not part of "&&" removed.
std::u16string RemoveSingleAmpersands(const std::u16string& text) {
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      result += u"&&";
      ++i;
    }
  }
  return result;
}

std::u16string UnescapeControls(const std::u16string& text) {
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
        IsHexDigit(text[i + 2])) {
      result += static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Only texts with a letter or a character above 127 are worth a translator's time.
bool WorthCollecting(const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 127) return true;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  }
  return false;
}

struct TCustomRegistration {
  TServedClassTest serves;
  std::string name;
  std::shared_ptr<TWtranslatorCustom> translator;
};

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

TCustomRegistry& CustomTranslators() {
  static TCustomRegistry* registry = [] {
    auto* r = new TCustomRegistry;
    r->entries.push_back({[](const TPersistent* obj) {
                            return dynamic_cast<const TCustomTextResources*>(obj) != nullptr;
                          },
                          "*", std::make_shared<TWtranslatorCustomTextResources>()});
    r->entries.push_back(
        {[](const TPersistent* obj) { return dynamic_cast<const TTntStrings*>(obj) != nullptr; },
         "", std::make_shared<TWtranslatorCustomTntStrings>()});
    return r;
  }();
  return *registry;
}

std::vector<TCustomRegistration> CustomTranslatorsFor(const TPersistent* obj, bool named) {
  TCustomRegistry& registry = CustomTranslators();
  std::lock_guard guard(registry.lock);
  std::vector<TCustomRegistration> result;
  for (const TCustomRegistration& entry : registry.entries)
    if (entry.name.empty() != named && entry.serves(obj)) result.push_back(entry);
  return result;
}

struct TCharsetEntry {
  std::string_view name;
  uint8_t charset;
  uint32_t codePage;
};
constexpr std::array<TCharsetEntry, 15> kCharsets = {{
    {"windows-1250", 238, 1250},
    {"windows-1251", 204, 1251},
    {"windows-1252", 0, 1252},
    {"windows-1253", 161, 1253},
    {"windows-1254", 162, 1254},
    {"windows-1255", 177, 1255},
    {"windows-1256", 178, 1256},
    {"windows-1257", 186, 1257},
    {"windows-1258", 163, 1258},
    {"windows-874", 222, 874},
    {"shift-jis", 128, 932},
    {"hangeul", 129, 949},
    {"johab", 130, 1361},
    {"gb2312", 134, 936},
    {"chinesebig5", 136, 950},
}};
constexpr uint8_t kDefaultCharset = 1;

// "1033", "0x409" or "$409"; 0 when it is none of these.
uint32_t ParseLocale(const std::string& value) {
  std::string digits = value;
  int base = 10;
  if (digits.starts_with("0x")) {
    digits = digits.substr(2);
    base = 16;
  } else if (digits.starts_with("$")) {
    digits = digits.substr(1);
    base = 16;
  }
  if (digits.empty() || digits.size() > 10) return 0;
  char* end = nullptr;
  unsigned long parsed = std::strtoul(digits.c_str(), &end, base);
  if (end == nullptr || *end != 0 || parsed > 0xFFFFFFFFul) return 0;
  return static_cast<uint32_t>(parsed);
}

std::vector<std::string> SplitFileNames(const std::string& languageFile) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    size_t bar = languageFile.find('|', start);
    names.push_back(languageFile.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return names;
}

// The folder part of a path with its separator, whichever the system uses.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChangeExtension(const std::string& path, std::string_view extension) {
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + std::string(extension);
  return path.substr(0, dot) + std::string(extension);
}

std::string ObjectPath(TPersistent* obj, const PropertyInfo* pi) {
  std::string path;
  if (auto* component = dynamic_cast<TComponent*>(obj)) {
    for (TComponent* c = component; c != nullptr; c = c->Owner()) {
      std::string part = "[" + c->ClassName() + "]" + c->Name();
      path = path.empty() ? part : part + " -> " + path;
    }
  } else if (obj != nullptr) {
    path = obj->ClassName();
  }
  if (pi != nullptr) path += "." + pi->name;
  return path;
}

}  // namespace

// ---- The dictionary.

void TWtranslLanguagesList::Clear() {
  exact_.clear();
  lower_.clear();
}

void TWtranslLanguagesList::Add(const std::string& key, const std::u16string& translation) {
  exact_[key] = translation;
  std::string lower = AsciiLower(key);
  if (lower != key) lower_[lower] = translation;
}

const std::u16string* TWtranslLanguagesList::FindExact(const std::string& key) const {
  auto it = exact_.find(key);
  return it != exact_.end() ? &it->second : nullptr;
}

const std::u16string* TWtranslLanguagesList::FindLower(const std::string& lowerKey) const {
  auto it = lower_.find(lowerKey);
  return it != lower_.end() ? &it->second : nullptr;
}

std::u16string TWtranslLanguagesList::Translation(const std::string& key) const {
  const std::u16string* found = FindExact(key);
  return found != nullptr ? *found : std::u16string();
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

// ---- Loading.

// Applies a file's directives as they are met and enters its entries.
class TDictionaryLoader : public TLanguageFileHandler {
 public:
  explicit TDictionaryLoader(TWtransl& translator) : t_(translator) {}

  void OnDirective(TLngDirective directive, const std::string& value) override {
    switch (directive) {
      case TLngDirective::ldFileNew:
        t_.fileMode_ = TTranslatorFileMode::fmNew;
        break;
      case TLngDirective::ldFileRewrite:
        t_.fileMode_ = TTranslatorFileMode::fmRewrite;
        break;
      case TLngDirective::ldFileAppend:
        t_.fileMode_ = TTranslatorFileMode::fmAppend;
        break;
      case TLngDirective::ldSaveUntranslated:
        t_.saveMode_ = TTranslatorSaveMode::smUntranslated;
        break;
      case TLngDirective::ldSaveUntranslatedObjects:
        t_.saveMode_ = TTranslatorSaveMode::smUntranslatedObjects;
        break;
      case TLngDirective::ldSaveUnused:
        t_.saveMode_ = TTranslatorSaveMode::smUnused;
        break;
      case TLngDirective::ldSaveAll:
        t_.saveMode_ = TTranslatorSaveMode::smAll;
        break;
      case TLngDirective::ldEncoding:
        // "utf-16" and "unicode" name files we read with the code page all the same.
        if (value == "utf-8") t_.utf8_ = true;
        break;
      case TLngDirective::ldBiDiMode:
        if (value == "righttoleft") t_.biDiMode_ = TTranslatorBiDiMode::bdRightToLeft;
        if (value == "righttoleftnoalign") t_.biDiMode_ = TTranslatorBiDiMode::bdRightToLeftNoAlign;
        if (value == "righttoleftreadingonly")
          t_.biDiMode_ = TTranslatorBiDiMode::bdRightToLeftReadingOnly;
        break;
      case TLngDirective::ldLocale: {
        uint32_t locale = ParseLocale(value);
        if (locale > 0) platform::SetThreadLocaleId(locale);
        break;
      }
      case TLngDirective::ldCharset:
        for (const TCharsetEntry& entry : kCharsets) {
          if (entry.name != value) continue;
          t_.charset_ = entry.charset;
          t_.codePage_ = entry.codePage;
        }
        break;
    }
  }

  void OnEntry(const std::string& key, const std::string& translation) override {
    std::u16string decoded = t_.utf8_ ? platform::Utf8ToWide(translation)
                                      : platform::CodePageToWide(t_.codePage_, translation);
    t_.dictionary_->Add(key, decoded);
    ++t_.count_;
    if (t_.saveMode_ == TTranslatorSaveMode::smUnused) t_.collected_.push_back(key);
  }

 private:
  TWtransl& t_;
};

TWtransl::TWtransl(TComponent* owner) : TComponent(owner) {
  codePage_ = platform::SystemAnsiCodePage();
  creationLocale_ = platform::ThreadLocaleId();
}

TWtransl::~TWtransl() {
  // The timer goes first: a tick on its owner thread must not meet a
  // translator whose members are already gone.
  delete std::exchange(timer_, nullptr);
  try {
    WriteCollectedTexts();
  } catch (...) {
  }
  std::lock_guard guard(lock_);
  dictionary_.reset();
  collected_.clear();
}

const PropertyTable& TWtransl::ClassProperties() {
  static const PropertyTable table = [] {
    PropertyTable t = TComponent::ClassProperties();
    using P = Published<TWtransl>;
    t.push_back(P::StringList(
        "ComponentProperties", [](const TWtransl& o) { return o.ComponentProperties; },
        [](TWtransl& o, const std::vector<std::string>& v) { o.ComponentProperties = v; }));
    t.push_back(P::String(
        "LanguageFile", [](const TWtransl& o) { return o.LanguageFile; },
        [](TWtransl& o, const std::string& v) { o.LanguageFile = v; }));
    return t;
  }();
  return table;
}

int32_t TWtransl::EntryCount() const {
  std::lock_guard guard(lock_);
  return count_;
}

bool TWtransl::HasDictionary() const {
  std::lock_guard guard(lock_);
  return dictionary_ != nullptr;
}

std::vector<std::string> TWtransl::CollectedTexts() const {
  std::lock_guard guard(lock_);
  return collected_;
}

void TWtransl::LoadDictionary() {
  dictionary_->Clear();
  utf8_ = false;
  charset_ = kDefaultCharset;
  codePage_ = platform::SystemAnsiCodePage();
  biDiMode_ = TTranslatorBiDiMode::bdNone;
  if (creationLocale_ != 0 && platform::ThreadLocaleId() != creationLocale_)
    platform::SetThreadLocaleId(creationLocale_);
  count_ = -1;
  TDictionaryLoader loader(*this);
  for (const std::string& name : SplitFileNames(LanguageFile)) {
    if (name.empty() || !platform::FileExists(name)) continue;
    std::string content;
    if (!platform::ReadWholeFile(name, content)) return;
    count_ = std::max(count_, 0);
    ParseLanguageFile(content, keyLanguage_, targetLanguage_, loader);
  }
}

void TWtransl::ReleaseDictionary() {
  std::lock_guard guard(lock_);
  dictionary_.reset();
  loadedPair_.clear();
  count_ = 0;
}

bool TWtransl::Translate(const std::string& targetLanguage, TPersistent* component,
                         std::u16string* text, const std::string& keyLanguage) {
  bool ran = false;
  {
    std::lock_guard guard(lock_);
    keyLanguage_ = keyLanguage.empty() ? DefaultKeyLanguage : keyLanguage;
    targetLanguage_ = targetLanguage.empty() ? GetDefaultLanguage() : targetLanguage;
    if (!dictionary_) dictionary_ = std::make_unique<TWtranslLanguagesList>();
    std::string pair = keyLanguage_ + targetLanguage_;
    if (pair != loadedPair_) {
      LoadDictionary();
      loadedPair_ = pair;
    }
    if (timer_ != nullptr) timer_->SetEnabled(false);
    if (OnBeforeTranslate.Assigned()) OnBeforeTranslate(this, dictionary_.get());

    if (saveMode_ != TTranslatorSaveMode::smNone || count_ > 0) {
      ran = true;
      if (component != nullptr) {
        auto* asComponent = dynamic_cast<TComponent*>(component);
        if (asComponent == nullptr || asComponent->Tag() != kTagNotItself)
          TranslateObject(component);
        if (asComponent != nullptr) TranslateComponents(asComponent);
      } else if (text != nullptr) {
        *text = TranslateText(*text, *dictionary_);
      } else {
        DefaultKeyLanguage = targetLanguage_;
      }
      if (OnAfterTranslate.Assigned()) OnAfterTranslate(this, dictionary_.get());
    }
  }
  if (ran) {
    if (timer_ == nullptr) {
      timer_ = new TtovTimerEx(this);
      timer_->SetEnabled(false);
      timer_->SetInterval(kReleaseIntervalMs);
      timer_->OnTimer = TTimerNotify::Of(
          [](void* self, TtovTimerEx* timer) {
            timer->SetEnabled(false);
            static_cast<TWtransl*>(self)->ReleaseDictionary();
          },
          this);
    }
    timer_->SetEnabled(true);
  }
  return ran;
}

struct TWtransl::TLookup {
  std::u16string trimmed;
  std::u16string value;
  bool found = false;
};

TWtransl::TLookup TWtransl::LookUp(const std::u16string& text) const {
  TLookup result;
  result.value = text;
  result.trimmed = TrimControls(text);
  if (result.trimmed.empty() || !dictionary_) return result;
  bool hadControls = false, hadHotkey = false;
  const std::u16string escaped = EscapeControls(result.trimmed, hadControls);
  const std::u16string hotkeyFree = WithoutHotkey(escaped, hadHotkey);

  const std::u16string* hit = dictionary_->FindExact(platform::WideToAnsi(result.trimmed));
  if (hit == nullptr) hit = dictionary_->FindExact(platform::WideToAnsi(escaped));
  if (hit == nullptr) {
    hit = dictionary_->FindExact(platform::WideToAnsi(hotkeyFree));
    if (hit != nullptr) hadHotkey = true;
  }
  if (hit == nullptr)
    hit = dictionary_->FindLower(platform::AnsiLowerCase(platform::WideToAnsi(result.trimmed)));
  if (hit == nullptr) return result;

  result.found = true;
  std::u16string value = *hit;
  if (!hadHotkey) value = RemoveSingleAmpersands(value);
  if (hadControls) value = UnescapeControls(value);
  result.value = std::move(value);
  return result;
}

std::u16string TWtransl::TranslateValue(TPersistent* obj, const PropertyInfo* pi,
                                        const std::u16string& text) {
  TLookup lookup = LookUp(text);
  std::u16string newValue = lookup.value;
  bool doDefault = true;
  if (OnPropertyTranslate.Assigned())
    OnPropertyTranslate(this, obj, pi, text, newValue, lookup.found, doDefault);
  if (saveMode_ != TTranslatorSaveMode::smNone) {
    Collect(lookup.trimmed, lookup.found, obj, pi);
    doDefault = false;
  }
  return doDefault ? newValue : text;
}

std::u16string TWtransl::TranslateText(const std::u16string& text, TWtranslLanguagesList&) {
  std::lock_guard guard(lock_);
  return TranslateValue(nullptr, nullptr, text);
}

void TWtransl::Collect(const std::u16string& trimmed, bool found, TPersistent* obj,
                       const PropertyInfo* pi) {
  if (!WorthCollecting(trimmed)) return;
  bool hadControls = false;
  const std::string form = platform::WideToAnsi(EscapeControls(trimmed, hadControls));
  auto held = std::find(collected_.begin(), collected_.end(), form);
  switch (saveMode_) {
    case TTranslatorSaveMode::smUntranslated:
      if (!found && held == collected_.end()) collected_.push_back(form);
      break;
    case TTranslatorSaveMode::smUntranslatedObjects: {
      if (found) break;
      const bool known =
          std::any_of(collected_.begin(), collected_.end(), [&](const std::string& line) {
            size_t equals = line.find('=');
            return line == form || (equals != std::string::npos && line.substr(equals + 1) == form);
          });
      if (!known) collected_.push_back(ObjectPath(obj, pi) + "=" + form);
      break;
    }
    case TTranslatorSaveMode::smUnused:
      if (collected_.empty()) collected_.emplace_back();
      if (held != collected_.end()) collected_.erase(held);
      break;
    default:
      break;
  }
}

bool TWtransl::OfferToCustomTranslators(TPersistent* obj, bool named, const PropertyInfo* pi) {
  for (const TCustomRegistration& entry : CustomTranslatorsFor(obj, named)) {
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
    if (component->Tag() >= 10000 && component->Tag() <= 10047)
      skipFlags = component->Tag() - 10000;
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
    }
  }
  OfferToCustomTranslators(obj, true, nullptr);
  if (OnCustomTranslate.Assigned()) OnCustomTranslate(this, obj, dictionary_.get());
}

void TWtransl::TranslateComponents(TComponent* owner) {
  try {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* component = owner->Component(i);
      if (component->Tag() == kTagSkipped || component->Name().starts_with("__")) continue;
      if (component->Tag() == kTagCustomOnly) {
        if (OnCustomTranslate.Assigned()) OnCustomTranslate(this, component, dictionary_.get());
      } else if (component->Tag() != kTagNotItself) {
        TranslateObject(component);
      }
      if (!component->Name().starts_with("_")) TranslateComponents(component);
    }
  } catch (...) {
  }
}

std::string TWtransl::GetDefaultLanguage() const {
  std::string lastDefault;
  for (const std::string& name : SplitFileNames(LanguageFile)) {
    if (name.empty() || !platform::FileExists(name)) continue;
    std::string content;
    if (!platform::ReadWholeFile(name, content)) continue;
    TLanguagesSection section = ReadLanguagesSection(content);
    if (!section.languages.empty()) return section.defaultLanguage;
    lastDefault = section.defaultLanguage;
  }
  return lastDefault;
}

// ---- Writing the collected texts.

std::string TWtransl::OutputFileName() const {
  // Several language files may be named; the texts go beside the last one
  // that exists, the module's own file in the framework's use.
  std::string base;
  for (const std::string& name : SplitFileNames(LanguageFile)) {
    if (name.empty()) continue;
    if (base.empty() || platform::FileExists(name)) base = name;
  }
  if (base.empty()) return {};
  const std::string extension = saveMode_ == TTranslatorSaveMode::smUnused ? ".unused" : ".new";
  std::string output = base + extension;
  if (fileMode_ != TTranslatorFileMode::fmNew) return output;
  for (int number = 1; platform::FileExists(output) && number < 100000; ++number)
    output = base + "." + std::to_string(number) + extension;
  return output;
}

void TWtransl::WriteCollectedTexts() {
  std::lock_guard guard(lock_);
  if (saveMode_ == TTranslatorSaveMode::smNone || collected_.empty()) return;
  const std::string output = OutputFileName();
  if (output.empty()) return;
  std::string content;
  const bool existed = platform::FileExists(output);
  if (existed && fileMode_ == TTranslatorFileMode::fmAppend &&
      !platform::ReadWholeFile(output, content))
    return;
  const std::string key = keyLanguage_.empty() ? DefaultKeyLanguage : keyLanguage_;
  const std::string target = targetLanguage_;
  if (!existed || fileMode_ != TTranslatorFileMode::fmAppend) {
    content.clear();
    content += "[Languages]\r\n";
    content += "$" + key + " = #1\r\n";
    content += "$" + target + " = #2 (Default)\r\n";
    content += "Default = " + target + "\r\n";
    content += "\r\n";
  }
  std::vector<std::string> texts = collected_;
  std::sort(texts.begin(), texts.end());
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    content += key + ":>" + text + "\r\n";
    content += target + ":>\r\n";
    content += "\r\n";
  }
  content += "\r\n";
  platform::ReplaceFileContent(output, content);
}

// ---- The framework's use.

std::unique_ptr<TWtransl> CreatePluginTranslator(TtovPlugin& plugin) {
  auto translator = std::make_unique<TWtransl>(nullptr);
  const std::string moduleFile = platform::ModuleFileName(plugin.ModuleDllHandle);
  const std::string ownFile = ChangeExtension(moduleFile, ".lng");
  translator->LanguageFile =
      FolderOf(platform::HostProcessFileName()) + "plugins.lng" + "|" + ownFile;
  translator->DefaultKeyLanguage = "EN";
  plugin.Language = "EN";
  if (!moduleFile.empty() && platform::FileExists(ownFile))
    plugin.Language = translator->GetDefaultLanguage();
  else
    translator->LanguageFile.clear();
  for (const char* name : {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError"})
    translator->ComponentProperties.push_back(name);
  return translator;
}

void TranslatePluginComponent(TtovPlugin& plugin, TComponent* component) {
  if (!plugin.translator) return;
  plugin.translator->Translate(plugin.Language, component, nullptr, "EN");
}

}  // namespace zonte
