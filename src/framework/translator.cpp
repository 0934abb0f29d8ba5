// TWtransl, the translator component: its published properties, one
// translation run with the release timer that follows it, the default
// language of the language files, and the framework's use of it.
#include "framework/translator.h"

#include <exception>
#include <utility>

#include "common/errors.h"
#include "framework/language_file.h"
#include "framework/tov_plugin.h"
#include "framework/tov_timer_ex.h"
#include "framework/translator_detail.h"
#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// The folder part of a path with its separator, whichever the system uses.
std::string FolderOf(const std::string& path) {
  // Either separator counts: "C:\a\b.dll" gives "C:\a\", and a path with neither gives an empty
  // folder.
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChangeExtension(const std::string& path, std::string_view extension) {
  size_t slash = path.find_last_of("\\/");
  // A dot before the last separator belongs to a folder, so "C:\v1.2\mod" gets ".lng" appended
  // ("C:\v1.2\mod.lng"), while "mod.dll" becomes "mod.lng".
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + std::string(extension);
  return path.substr(0, dot) + std::string(extension);
}

}  // namespace

std::vector<std::string> transl::SplitFileNames(const std::string& languageFile) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    size_t bar = languageFile.find('|', start);
    // npos as the length takes the rest of the string: "a||b" gives "a", "" and "b", and an empty
    // list gives one empty name.
    names.push_back(languageFile.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return names;
}

TWtransl::TWtransl(TComponent* owner) : TComponent(owner) {
  // The code page and the thread locale at creation are kept, because LoadDictionary resets the
  // code page and restores this locale before the Charset and Locale directives apply.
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
    // The translator goes with its plug-in, whose log is closed by now: the
    // debugger output is the one place left that hears of the loss.
    try {
      platform::DebugOutput("{TRANSL} The untranslated texts were lost: " + CurrentFailure());
    } catch (...) {
    }
  }
  // The lock waits for a run still under way on another thread before the dictionary and the
  // collected texts are freed.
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
  // This is -1 after a load that read no file, and 0 for files without entries.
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

void TWtransl::NoteFailure(const std::string& what) noexcept {
  try {
    // Called inside a catch block, CurrentFailure names the exception being handled; if the append
    // itself throws, the note is dropped and nothing escapes.
    failures_.push_back(what + ": " + CurrentFailure());
  } catch (...) {
  }
}

void TWtransl::ReportFailures() noexcept {
  std::vector<std::string> failures;
  {
    std::lock_guard guard(lock_);
    // The notes are swapped out under the lock, so the handlers below run unlocked on a private
    // list.
    failures.swap(failures_);
  }
  for (const std::string& failure : failures) {
    try {
      // Each note is reported on its own, and a throwing handler loses only that one report.
      if (OnLoss.Assigned())
        OnLoss(this, failure);
      else
        platform::DebugOutput("{TRANSL} " + failure);
    } catch (...) {
    }
  }
}

bool TWtransl::Translate(const std::string& targetLanguage, TPersistent* component,
                         std::u16string* text, const std::string& keyLanguage) {
  // What the walk could not translate is told after the lock is released,
  // however the run ends.
  struct TReport {
    TWtransl& translator;
    // report is declared before guard, so it is destroyed after guard and reports unlocked, on
    // return or on an exception.
    ~TReport() { translator.ReportFailures(); }
  } report{*this};
  bool ran = false;
  {
    std::lock_guard guard(lock_);
    // Empty arguments fall back, for example "" and "DE" give key language DefaultKeyLanguage and
    // target "DE".
    keyLanguage_ = keyLanguage.empty() ? DefaultKeyLanguage : keyLanguage;
    targetLanguage_ = targetLanguage.empty() ? GetDefaultLanguage() : targetLanguage;
    if (!dictionary_) dictionary_ = std::make_unique<TWtranslLanguagesList>();
    // The pair is the two codes joined ("EN"+"DE" is "ENDE"); the files are reloaded only when it
    // changes, or after ReleaseDictionary cleared loadedPair_.
    std::string pair = keyLanguage_ + targetLanguage_;
    if (pair != loadedPair_) {
      LoadDictionary();
      loadedPair_ = pair;
    }
    // The release timer is held off while a run uses the dictionary and is restarted after it, so
    // the 20 s count starts at the last run's end.
    if (timer_ != nullptr) timer_->SetEnabled(false);
    if (OnBeforeTranslate.Assigned()) OnBeforeTranslate(this, dictionary_.get());

    // No run takes place when nothing is to be saved and count_ is -1 (no file read) or 0 (no
    // entries).
    if (saveMode_ != TTranslatorSaveMode::smNone || count_ > 0) {
      ran = true;
      if (component != nullptr) {
        auto* asComponent = dynamic_cast<TComponent*>(component);
        // kTagNotItself skips the component's own properties but still walks the components it
        // owns.
        if (asComponent == nullptr || asComponent->Tag() != kTagNotItself)
          TranslateObject(component);
        if (asComponent != nullptr) TranslateComponents(asComponent);
      } else if (text != nullptr) {
        *text = TranslateText(*text, *dictionary_);
      } else {
        // With neither a component nor a text, the run only makes the target language the new
        // default key language.
        DefaultKeyLanguage = targetLanguage_;
      }
      if (OnAfterTranslate.Assigned()) OnAfterTranslate(this, dictionary_.get());
    }
  }
  if (ran) {
    // The timer is made on the first run, on the calling thread, which then receives its ticks;
    // the destructor deletes it first.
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

std::string TWtransl::GetDefaultLanguage() const {
  std::string lastDefault;
  // Files are read in list order: the first that lists languages decides; otherwise the last
  // readable file's default is used, or empty when none was read.
  for (const std::string& name : transl::SplitFileNames(LanguageFile)) {
    if (name.empty() || !platform::FileExists(name)) continue;
    std::string content;
    if (!platform::ReadWholeFile(name, content)) continue;
    TLanguagesSection section = ReadLanguagesSection(content);
    if (!section.languages.empty()) return section.defaultLanguage;
    lastDefault = section.defaultLanguage;
  }
  return lastDefault;
}

// ---- The framework's use.

std::unique_ptr<TWtransl> CreatePluginTranslator(TtovPlugin& plugin) {
  auto translator = std::make_unique<TWtransl>(nullptr);
  const std::string moduleFile = platform::ModuleFileName(plugin.ModuleDllHandle);
  // For example "D:\host\x.dll" gives "D:\host\x.lng", which is listed after the host's shared
  // plugins.lng.
  const std::string ownFile = ChangeExtension(moduleFile, ".lng");
  translator->LanguageFile =
      FolderOf(platform::HostProcessFileName()) + "plugins.lng" + "|" + ownFile;
  translator->DefaultKeyLanguage = "EN";
  plugin.Language = "EN";
  // Without the module's own file the whole list is cleared, the shared file included, and the
  // language stays "EN".
  if (!moduleFile.empty() && platform::FileExists(ownFile))
    plugin.Language = translator->GetDefaultLanguage();
  else
    translator->LanguageFile.clear();
  // The plug-in's message names are added to the default published property names.
  for (const char* name : {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError"})
    translator->ComponentProperties.push_back(name);
  // The translator lives as long as the plug-in object; its runs take place
  // while the object is whole.
  translator->OnLoss = TTranslatorLossNotify::Of(
      [](void* plugin, TObject*, const std::string& text) {
        static_cast<TtovPlugin*>(plugin)->ReportLoss("TRANSL", text);
      },
      &plugin);
  return translator;
}

void TranslatePluginComponent(TtovPlugin& plugin, TComponent* component) {
  // A plug-in without a translator is left untranslated.
  if (!plugin.translator) return;
  plugin.translator->Translate(plugin.Language, component, nullptr, "EN");
}

}  // namespace zonte
