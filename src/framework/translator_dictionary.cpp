// The translator's dictionary: exact and lower-case keys, loaded from the
// language files with their directives applied as they are met, and freed
// again by the release timer.
#include <algorithm>
#include <cstdlib>

#include "base/ascii.h"
#include "framework/language_file.h"
#include "framework/translator_detail.h"
#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// "1033", "0x409" or "$409"; 0 when it is none of these.
uint32_t ParseLocale(const std::string& value) {
  // Both hex prefixes are accepted: "0x409" and "$409" give 1033; more than ten digits, trailing
  // characters or a value over 32 bits give 0, which OnDirective takes as no locale.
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

}  // namespace

void TWtranslLanguagesList::Clear() {
  exact_.clear();
  lower_.clear();
}

void TWtranslLanguagesList::Add(const std::string& key, const std::u16string& translation) {
  // A key seen again overwrites its translation in both maps.
  exact_[key] = translation;
  std::string lower = AsciiLower(key);
  // A key that is already all lower case is stored only in exact_; "File" also puts "file" into
  // lower_ for FindLower.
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

// Applies a file's directives as they are met and enters its entries.
class TDictionaryLoader : public TLanguageFileHandler {
 public:
  explicit TDictionaryLoader(TWtransl& translator) : t_(translator) {}

  // Directives change the translator's fields as they are met, so they hold for the entries and
  // files after them, and a later directive of the same kind wins.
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
        // This sets the locale of the thread doing the load; LoadDictionary restores the creation
        // locale before the next load.
        if (locale > 0) platform::SetThreadLocaleId(locale);
        break;
      }
      case TLngDirective::ldCharset:
        // An unknown name leaves the charset and the code page unchanged.
        if (const transl::TCharsetEntry* entry = transl::FindCharset(value)) {
          t_.charset_ = entry->charset;
          t_.codePage_ = entry->codePage;
        }
        break;
    }
  }

  void OnEntry(const std::string& key, const std::string& translation) override {
    // Each entry is decoded with the encoding in force when it is met, so a Charset or Encoding
    // directive changes only the entries after it.
    std::u16string decoded = t_.utf8_ ? platform::Utf8ToWide(translation)
                                      : platform::CodePageToWide(t_.codePage_, translation);
    t_.dictionary_->Add(key, decoded);
    ++t_.count_;
    // In smUnused mode every loaded key is collected.
    if (t_.saveMode_ == TTranslatorSaveMode::smUnused) t_.collected_.push_back(key);
  }

 private:
  TWtransl& t_;
};

void TWtransl::LoadDictionary() {
  // Encoding, charset, code page and BiDi mode are reset so that a reload for a new pair does not
  // inherit the last files' values; file and save modes carry over.
  dictionary_->Clear();
  utf8_ = false;
  charset_ = transl::kDefaultCharset;
  codePage_ = platform::SystemAnsiCodePage();
  biDiMode_ = TTranslatorBiDiMode::bdNone;
  if (creationLocale_ != 0 && platform::ThreadLocaleId() != creationLocale_)
    platform::SetThreadLocaleId(creationLocale_);
  // -1 stands for "no file read"; the first readable file raises it to 0 before its entries are
  // counted.
  count_ = -1;
  TDictionaryLoader loader(*this);
  for (const std::string& name : transl::SplitFileNames(LanguageFile)) {
    if (name.empty() || !platform::FileExists(name)) continue;
    std::string content;
    // A file that exists but cannot be read ends the load, and the files after it are not read.
    if (!platform::ReadWholeFile(name, content)) return;
    count_ = std::max(count_, 0);
    ParseLanguageFile(content, keyLanguage_, targetLanguage_, loader);
  }
}

void TWtransl::ReleaseDictionary() {
  // This runs from the timer tick; the lock keeps it from freeing the dictionary while a run on
  // another thread is using it.
  std::lock_guard guard(lock_);
  dictionary_.reset();
  loadedPair_.clear();
  count_ = 0;
}

}  // namespace zonte
