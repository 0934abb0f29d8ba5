// Text lookup: the forms a text is looked up in (trimmed, escaped, without
// its hotkey, lower case), the translation made to fit the text, and what
// the events and the save mode make of it.
#include "base/ascii.h"
#include "framework/translator_detail.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// Spaces and control characters at both ends.
std::u16string TrimControls(const std::u16string& text) {
  // Every character at or below U+0020 counts as a blank at either end, so u"\t Save\r\n" becomes
  // u"Save". Text made only of such characters gives an empty string.
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

// Without the hotkey marks: each "&" not part of "&&" goes, up to the first
// "&&", after which every "&" stays.
std::u16string WithoutHotkey(const std::u16string& text, bool& hadHotkey) {
  // hadHotkey is only ever set, so the caller must initialise it. For "&Open && Close", the first
  // "&" is dropped and sets hadHotkey, "Open " is copied, then "&& Close" is appended whole and
  // the loop stops, giving "Open && Close".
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
  // Unlike WithoutHotkey, this scans the whole text. "&File && Edit" becomes "File && Edit": the
  // pair is copied and ++i skips its second "&".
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

// Reverses EscapeControls, so "%0D" becomes character 13. A "%" not followed by two characters
// that HexDigitValue accepts is copied unchanged.
std::u16string UnescapeControls(const std::u16string& text) {
  std::u16string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      result += static_cast<char16_t>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

// Each character below 32 becomes "%" plus two upper-case hex digits, so a tab (9) is "%09" and 13
// is "%0D". hadControls is only ever set.
std::u16string transl::EscapeControls(const std::u16string& text, bool& hadControls) {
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

// trimmed is the form that save modes collect. value starts as the untrimmed text and is replaced
// only on a hit.
struct TWtransl::TLookup {
  std::u16string trimmed;
  std::u16string value;
  bool found = false;
};

// The forms are tried in order, stopping at the first hit: trimmed, escaped, escaped without
// hotkey, then lower case. An empty trimmed text, or no dictionary, returns the original text as
// not found.
TWtransl::TLookup TWtransl::LookUp(const std::u16string& text) const {
  TLookup result;
  result.value = text;
  result.trimmed = TrimControls(text);
  if (result.trimmed.empty() || !dictionary_) return result;
  bool hadControls = false, hadHotkey = false;
  const std::u16string escaped = transl::EscapeControls(result.trimmed, hadControls);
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
  // When the source had no hotkey, single ampersands are dropped from the translation. With
  // "&Datei" stored for "File", the result is "Datei".
  if (!hadHotkey) value = RemoveSingleAmpersands(value);
  if (hadControls) value = UnescapeControls(value);
  result.value = std::move(value);
  return result;
}

// The event sees the looked-up value and may change it or clear doDefault. In any save mode the
// text is collected and returned untranslated, whatever the event did.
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

// Serialised by lock_. The languages list is not read, and without an object or property no object
// path is recorded.
std::u16string TWtransl::TranslateText(const std::u16string& text, TWtranslLanguagesList&) {
  std::lock_guard guard(lock_);
  return TranslateValue(nullptr, nullptr, text);
}

}  // namespace zonte
