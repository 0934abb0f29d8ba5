// Language files: any file parses; the translator loads it, looks texts up
// (the file's own keys and other texts of it), walks a component, and in
// every save mode keeps each text as it was and writes what it collected.
//
// Input: a flags byte (bit 0 the file listed twice, bits 1-2 the target
// language: "DE", the file's default, the first "$" language, "NONE"),
// then the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/component.h"
#include "framework/language_file.h"
#include "framework/translator.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

using zonte::TWtransl;
using zonte::fuzz::Shown;
using zonte::platform::AnsiToWide;
using zonte::platform::WideToAnsi;

// Receives what ParseLanguageFile reads and checks it as it comes: each directive value must hold
// no A-Z and no byte up to 32 at either end, and each entry must have a key and a translation; the
// keys are kept in file order, duplicates included, as texts to look up.
class TRecorder : public zonte::TLanguageFileHandler {
 public:
  void OnDirective(zonte::TLngDirective, const std::string& value) override {
    for (unsigned char c : value) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "lower-cased: " + Shown(value));
    FUZZ_CHECK(value.empty() || (uint8_t(value.front()) > 32 && uint8_t(value.back()) > 32),
               "trimmed: " + Shown(value));
  }
  void OnEntry(const std::string& key, const std::string& translation) override {
    FUZZ_CHECK(!key.empty() && !translation.empty(), "complete entries only");
    keys.push_back(key);
  }
  std::vector<std::string> keys;
};

// A component with the kinds of text property the translator walks.
class TFuzzLabel : public zonte::TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TFuzzLabel"; }
  // Built once, on the first call: the inherited properties plus one of each kind the translator
  // handles, a string, a string list, an object holding a TTntStrings and an enumeration of four
  // names.
  static const zonte::PropertyTable& ClassProperties() {
    static const zonte::PropertyTable table = [] {
      zonte::PropertyTable t = TComponent::ClassProperties();
      using P = zonte::Published<TFuzzLabel>;
      t.push_back(P::String(
          "Caption", [](const TFuzzLabel& o) { return o.caption; },
          [](TFuzzLabel& o, const std::string& v) { o.caption = v; }));
      t.push_back(P::StringList(
          "Items", [](const TFuzzLabel& o) { return o.items; },
          [](TFuzzLabel& o, const std::vector<std::string>& v) { o.items = v; }));
      // The getter receives a const label, so the const is cast away to hand out the lines object.
      t.push_back(P::Object("Lines", [](const TFuzzLabel& o) -> zonte::TPersistent* {
        return const_cast<zonte::TTntStrings*>(&o.lines);
      }));
      t.push_back(P::Enumeration(
          "BiDiMode",
          {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"},
          [](const TFuzzLabel& o) { return o.bidi; }, [](TFuzzLabel& o, int v) { o.bidi = v; }));
      return t;
    }();
    return table;
  }
  const zonte::PropertyTable& Properties() const override { return ClassProperties(); }

  std::string caption;
  std::vector<std::string> items;
  zonte::TTntStrings lines;
  int bidi = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  const uint8_t flags = input.Byte();
  const std::string_view content = input.Rest();

  for (const std::string& line : zonte::LanguageFileLines(content)) {
    FUZZ_CHECK(line.find('\n') == std::string::npos, Shown(line));
    FUZZ_CHECK(line.empty() || (line.front() != ' ' && line.back() != ' '), Shown(line));
  }
  TRecorder recorder;
  zonte::ParseLanguageFile(content, "EN", "DE", recorder);
  const zonte::TLanguagesSection languages = zonte::ReadLanguagesSection(content);

  std::string target = "DE";
  // Bits 1-2 choose the target: 0 keeps "DE", and 2 gives an empty name when the file lists no
  // language.
  switch ((flags >> 1) & 3) {
    case 1: target = languages.defaultLanguage; break;
    case 2: target = languages.languages.empty() ? "" : languages.languages.front(); break;
    case 3: target = "NONE"; break;
    default: break;
  }

  const std::string& folder = zonte::fuzz::ScratchFolder();
  const std::string file = folder + "/own.lng";
  // With bit 0 set, the translator gets three names joined by "|": this file, one that does not
  // exist, and this file again.
  const std::string names = (flags & 1) ? file + "|" + folder + "/missing.lng|" + file : file;
  zonte::fuzz::WriteFileBytes(file, content);
  // Output left by an earlier input is removed, so the check below reads only what this run wrote.
  zonte::fuzz::RemoveFile(file + ".new");
  zonte::fuzz::RemoveFile(file + ".unused");

  // Texts to look up: the file's keys, and its lines as they stand.
  std::vector<std::string> texts = recorder.keys;
  const std::vector<std::string> lines = zonte::fuzz::Lines(content);
  // At most 16 raw lines join the keys, and the list is then cut to 64 texts.
  texts.insert(texts.end(), lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 16));
  if (texts.size() > 64) texts.resize(64);

  std::vector<std::string> collected;
  zonte::TTranslatorSaveMode saveMode;
  {
    TWtransl translator(nullptr);
    translator.DefaultKeyLanguage = "EN";
    translator.LanguageFile = names;
    translator.ComponentProperties.push_back("Items");
    translator.ComponentProperties.push_back("Lines");
    // Each text is translated twice from fresh copies; the two results must match, and under any
    // save mode but smNone the text must come back unchanged.
    for (const std::string& text : texts) {
      std::u16string once = AnsiToWide(text);
      translator.Translate(target, nullptr, &once, "EN");
      std::u16string twice = AnsiToWide(text);
      translator.Translate(target, nullptr, &twice, "EN");
      FUZZ_CHECK(once == twice, "the same text, the same translation: " + Shown(text));
      if (translator.SaveMode() != zonte::TTranslatorSaveMode::smNone)
        FUZZ_CHECK(once == AnsiToWide(text), "a save mode changes no text: " + Shown(text));
    }

    TFuzzLabel label(nullptr);
    label.SetName("label");
    label.caption = texts.empty() ? "" : texts.front();
    label.items = texts;
    for (const std::string& text : texts) label.lines.Lines.push_back(AnsiToWide(text));
    // The child is created with the label as its owner; its caption is the last text, and the
    // check below expects a save mode to leave it unchanged as well.
    auto* child = new TFuzzLabel(&label);
    child->SetName("child");
    child->caption = texts.empty() ? "" : texts.back();
    // With a component and no text, the translator walks the label's properties, including Items
    // and Lines, which were named above.
    translator.Translate(target, &label, nullptr, "EN");
    if (translator.SaveMode() != zonte::TTranslatorSaveMode::smNone) {
      FUZZ_CHECK(label.items == texts, "a save mode changes no line");
      FUZZ_CHECK(child->caption == (texts.empty() ? "" : texts.back()), "nor an owned component");
    }
    // The save mode and the collected texts are copied out here because the translator ends with
    // this block, before the output file is read.
    saveMode = translator.SaveMode();
    collected = translator.CollectedTexts();
  }

  // What was collected is written out for translators, one entry per text.
  if (saveMode != zonte::TTranslatorSaveMode::smNone && !collected.empty()) {
    // Which file is read depends on the mode: smUnused reads own.lng.unused, and any other mode
    // reads own.lng.new.
    const std::string output =
        file + (saveMode == zonte::TTranslatorSaveMode::smUnused ? ".unused" : ".new");
    const std::string written = zonte::fuzz::ReadFileBytes(output);
    // rfind at position 0 tests only that the file starts with the header.
    FUZZ_CHECK(written.rfind("[Languages]\r\n", 0) == 0, "the header starts the file");
    for (const std::string& text : collected) {
      // Empty texts are skipped; each other one must appear as a line of its own, "EN:>text",
      // between CR LF pairs.
      if (text.empty()) continue;
      FUZZ_CHECK(written.find("\r\nEN:>" + text + "\r\n") != std::string::npos,
                 "collected but not written: " + Shown(text));
    }
  }
  return 0;
}
