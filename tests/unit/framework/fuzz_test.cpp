// Language files are outside input: mutated files must load without harm,
// keep what stands before the damage, and leave every lookup well-formed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/language_file.h"
#include "framework/translator.h"
#include "platform/platform.h"
#include "support/scratch_folder.h"

namespace zonte::testing {
namespace {

// The head takes 26 lines, so the "EN:>Stable" group starts past the first 19 lines in which
// directives are read. Damage to the tail can then never touch it.
std::string Seed() {
  std::string head = "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\nEncoding=utf-8\n\n";
  for (int i = 0; i < 20; ++i) head += "// past the head\n";
  return head + "EN:>Stable\nDE:>Fest\n\n";
}

const char* const kPieces[] = {
    "EN:>",
    "DE:>",
    "\n",
    "\r\n",
    "\r",
    "&",
    "&&",
    "%0D%0A",
    "%",
    "%G1",
    "//saveuntr\n",
    "Encoding=",
    "utf-8",
    "Charset=shift-jis\n",
    "Locale=0x",
    "[Languages]\n",
    "$XX = x\n",
    "Default = ",
    "\xC3",
    "\xFF\xFE",
    "\xF0\x9F\x98",
    "EN:>Save\nDE:>&Speichern\n\n",
    " ",
    "=",
};

// Applies 1 to 12 random edits to the tail. Each position is chosen from 0 to the size, so an
// insert may land at the very end. A cut erases up to 63 bytes from there, and std::string::erase
// stops the count at the end of the string.
std::string Mutate(std::mt19937& random, std::string tail) {
  const int steps = 1 + int(random() % 12);
  for (int i = 0; i < steps; ++i) {
    const size_t at = tail.empty() ? 0 : random() % (tail.size() + 1);
    switch (random() % 5) {
      case 0:  // a piece of the format, or a broken one
        tail.insert(at, kPieces[random() % std::size(kPieces)]);
        break;
      case 1:  // random bytes
        for (int n = int(random() % 16); n > 0; --n)
          tail.insert(tail.begin() + long(std::min(at, tail.size())), char(random()));
        break;
      case 2:  // a very long line
        tail.insert(at, std::string(100000, char('a' + random() % 26)));
        break;
      case 3:  // a cut
        if (!tail.empty()) tail.erase(at, random() % 64);
        break;
      default:  // a lost line break at the end
        if (!tail.empty() && tail.back() == '\n') tail.pop_back();
        break;
    }
  }
  return tail;
}

TEST(LanguageFileFuzz, MutatedFilesLoadAndLookUpSafely) {
  TScratchFolder folder;
  const std::string file = folder.File("fuzz.lng");
  // A fixed seed gives every run the same 150 mutated files, so a failing round can be replayed
  // from the round number in the trace.
  std::mt19937 random(20261214);
  const std::string tail = "EN:>Save\nDE:>&Speichern\n\nEN:>Line%0D%0ABreak\nDE:>Zeile%0D%0A\n\n";
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const std::string mutated = Mutate(random, tail);
    WriteFile(file, Seed() + mutated);
    TWtransl translator(nullptr);
    translator.DefaultKeyLanguage = "EN";
    translator.LanguageFile = file;
    std::u16string stable = u"Stable";
    // The group written before the mutated tail must translate, whatever the tail holds.
    ASSERT_TRUE(translator.Translate("DE", nullptr, &stable, "EN"));
    EXPECT_EQ(stable, u"Fest") << "what stands before the damage is kept";
    EXPECT_GE(translator.EntryCount(), 1);
    // Lookups of texts made from the same damage.
    for (int n = 0; n < 4; ++n) {
      const size_t from = mutated.empty() ? 0 : random() % mutated.size();
      // Slices of the damage, converted from possibly broken UTF-8, are looked up only to see that
      // they do no harm; their results are not checked.
      std::u16string text = platform::Utf8ToWide(mutated.substr(from, random() % 200));
      translator.Translate("DE", nullptr, &text, "EN");
    }
    stable = u"Stable";
    translator.Translate("DE", nullptr, &stable, "EN");
    EXPECT_EQ(stable, u"Fest") << "lookups leave the dictionary as it was";
    // The "//saveuntr" piece can only land in the tail, past the head lines, so it must not switch
    // on any save mode.
    EXPECT_EQ(translator.SaveMode(), TTranslatorSaveMode::smNone);
  }
}

}  // namespace
}  // namespace zonte::testing
