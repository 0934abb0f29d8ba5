// The settings INI file: any file reads; its text, written back unchanged,
// reads as the same values; and after values are rewritten, changed, deleted
// and added, the file written back reads as exactly those values.
//
// Input: a byte that picks the changes, then the file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz_support.h"
#include "settings/ini_file.h"

namespace {

using zonte::TIniFile;
using zonte::fuzz::Shown;

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return folded;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= 32) text.remove_suffix(1);
  return std::string(text);
}

// What a reader sees: sections and keys without regard to case.
struct TValues {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::map<std::string, std::string> sectionNames;  // folded -> as listed
  std::map<std::string, std::string> keyNames;      // folded section + "\n" + folded key -> as listed
};

TValues Read(const TIniFile& ini) {
  TValues values;
  for (const std::string& section : ini.ReadSections()) {
    const std::string folded = Folded(section);
    FUZZ_CHECK(!values.sectionNames.count(folded), "a section listed twice: " + Shown(section));
    values.sectionNames[folded] = section;
    FUZZ_CHECK(ini.SectionExists(section), Shown(section));
    auto& keys = values.sections[folded];
    for (const std::string& key : ini.ReadSection(section)) {
      FUZZ_CHECK(!keys.count(Folded(key)), "a key listed twice: " + Shown(key));
      FUZZ_CHECK(ini.ValueExists(section, key), Shown(section) + "/" + Shown(key));
      keys[Folded(key)] = ini.ReadString(section, key, "\x01missing");
      values.keyNames[folded + "\n" + Folded(key)] = key;
    }
  }
  return values;
}

std::string Describe(const TValues& values) {
  std::string text;
  for (const auto& [section, keys] : values.sections) {
    text += "[" + Shown(section) + "]";
    for (const auto& [key, value] : keys) text += " " + Shown(key) + "=" + Shown(value) + ";";
    text += "\n";
  }
  return text;
}

void ExpectSame(const TValues& expected, const TValues& actual, const std::string& what) {
  FUZZ_CHECK(expected.sections == actual.sections,
             what + "\nexpected:\n" + Describe(expected) + "read:\n" + Describe(actual));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  uint32_t choice = input.Byte() * 2654435761u + 1;
  const std::string_view content = input.Rest();
  const std::string& folder = zonte::fuzz::ScratchFolder();
  const std::string file = folder + "/settings.ini";
  const std::string again = folder + "/again.ini";
  zonte::fuzz::WriteFileBytes(file, content);

  TValues expected;
  {
    TIniFile ini(file);
    expected = Read(ini);
    FUZZ_CHECK(!ini.Modified(), "reading changes nothing");

    // Written back as it stands, the text reads as the same values.
    zonte::fuzz::WriteFileBytes(again, ini.Text());
    {
      TIniFile copy(again);
      ExpectSame(expected, Read(copy), "the unchanged text read again");
      FUZZ_CHECK(copy.Text() == ini.Text(), "the text of the text is the same text");
    }

    // Every value written back as read, some changed, some deleted.
    for (const auto& [folded, keys] : TValues(expected).sections) {
      const std::string section = expected.sectionNames[folded];
      for (const auto& [foldedKey, value] : keys) {
        const std::string key = expected.keyNames[folded + "\n" + foldedKey];
        choice = choice * 1103515245u + 12345u;
        const std::string newValue = (choice >> 16) % 3 == 1 ? " changed " + value : value;
        try {
          if ((choice >> 16) % 3 == 2) {
            ini.DeleteKey(section, key);
            expected.sections[folded].erase(foldedKey);
            continue;
          }
          ini.WriteString(section, key, newValue);
          expected.sections[folded][foldedKey] = Trimmed(newValue);
        } catch (const zonte::EConvertError&) {
          // Only what would not read back as the same key and value is refused.
          FUZZ_CHECK(section.find(']') != std::string::npos ||
                         (section + key + newValue).find_first_of("\r\n") != std::string::npos,
                     "refused: " + Shown(section) + "/" + Shown(key) + "=" + Shown(newValue));
        }
      }
    }
    // New keys: in the first section listed and in a new section, with a
    // value made of the file's own bytes.
    std::string value(content.substr(0, 40));
    for (char& c : value)
      if (c == '\r' || c == '\n') c = ' ';
    std::vector<std::string> targets{"Zonte fuzz"};
    if (!expected.sectionNames.empty() &&
        expected.sectionNames.begin()->second.find_first_of("]\r\n") == std::string::npos)
      targets.push_back(expected.sectionNames.begin()->second);
    for (const std::string& section : targets) {
      ini.WriteString(section, "Added key", value);
      expected.sections[Folded(section)]["added key"] = Trimmed(value);
    }
    FUZZ_CHECK(ini.UpdateFile(), "the file is written");
  }
  TIniFile reread(file);
  // A section whose keys were all deleted is still listed, with no keys.
  ExpectSame(expected, Read(reread), "the changed file read again");
  return 0;
}
