// The texts the translator found no translation for: collected in the save
// modes of the language file, and written out beside it in the language file
// format as a starting point for translators.
#include <algorithm>

#include "common/errors.h"
#include "framework/translator_detail.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace zonte {

namespace {

using transl::EscapeControls;

// Only texts with a letter or a character above 127 are worth a translator's time.
bool WorthCollecting(const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 127) return true;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  }
  return false;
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
    case TTranslatorSaveMode::smUnused: {
      if (collected_.empty()) collected_.emplace_back();
      // Searched again: adding the empty line may have moved the texts.
      auto unused = std::find(collected_.begin(), collected_.end(), form);
      if (unused != collected_.end()) collected_.erase(unused);
      break;
    }
    default:
      break;
  }
}

// ---- Writing the collected texts.

std::string TWtransl::OutputFileName() const {
  // Several language files may be named; the texts go beside the last one
  // that exists, the module's own file in the framework's use.
  std::string base;
  for (const std::string& name : transl::SplitFileNames(LanguageFile)) {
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
    throw Exception(output + " could not be read to append to it");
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
  if (!platform::ReplaceFileContent(output, content))
    throw Exception(output + " could not be written");
}

}  // namespace zonte
