// The translator: dictionary loading over several files, the text lookup with
// its hotkey and control-character rules, the object walk with its tags and
// skip flags, custom translators, the text resources and the save modes.
#include "framework/translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/text_resources.h"
#include "platform/locale.h"
#include "platform/platform.h"
#include "platform/stand_in.h"
#include "support/scratch_folder.h"

namespace zonte::testing {
namespace {

using platform::AnsiToWide;
using platform::WideToAnsi;

// Every test file starts with this header, which declares EN and DE and names DE the default. The
// save-mode tests expect it written back with numbered names such as "$EN = #1" and "$DE = #2
// (Default)".
const std::string kHead = "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n";

class TranslatorTest : public ::testing::Test {
 protected:
  // A translator over the given files (written into the scratch folder).
  std::unique_ptr<TWtransl> Over(const std::vector<std::pair<std::string, std::string>>& files) {
    // Only the header key language is set here. Each test still passes "EN" to Translate itself.
    auto translator = std::make_unique<TWtransl>(nullptr);
    translator->DefaultKeyLanguage = "EN";
    std::string names;
    for (const auto& [name, content] : files) {
      WriteFile(folder_.File(name), content);
      // Paths are joined with "|" in the order given, so files a and b give
      // "<folder>/a|<folder>/b". FilesInOrderTheLaterWins depends on that order.
      names += (names.empty() ? "" : "|") + folder_.File(name);
    }
    translator->LanguageFile = names;
    return translator;
  }
  // One text through a run of its own.
  static std::string Text(TWtransl& translator, const std::string& text,
                          const std::string& target = "DE") {
    std::u16string wide = AnsiToWide(text);
    // The result of Translate is ignored here. A text with no entry comes back unchanged, so
    // callers compare the returned string only.
    translator.Translate(target, nullptr, &wide, "EN");
    return WideToAnsi(wide);
  }

  // Each test gets its own scratch folder. Files written by Over and by the save modes (".new",
  // ".unused") land there.
  TScratchFolder folder_;
};

TEST_F(TranslatorTest, TextLookup) {
  // Each entry is an "EN:>" key line and a "DE:>" line, ended by a blank line. "%0D%0A" and "%09"
  // are escapes for control characters. The literal is split after "\xD6" so the hex escape does
  // not swallow the following "f".
  auto t = Over({{"a.lng", kHead + "EN:>Save\nDE:>&Speichern\n\n"
                                   "EN:>Open\nDE:>\xD6"
                                   "ffnen\n\n"
                                   "EN:>Line%0D%0ABreak\nDE:>Zeilen%0D%0AUmbruch 100%\n\n"
                                   "EN:>&Exit\nDE:>&Beenden\n\n"
                                   "EN:>Fish && &Chips\nDE:>Fisch && &Pommes\n\n"
                                   "EN:>Tab\nDE:>Tab%09Stop\n\n"}});
  struct Case {
    std::string text, expected;
  };
  // The translation keeps its own "&" only when the text has a hotkey. With "S&ave" the hotkey
  // lands where the translation has it, not where the text had it.
  const Case cases[] = {
      {"Save", "Speichern"},    // no hotkey in the text: the translation loses its "&"
      {"&Save", "&Speichern"},  // found through its hotkey-free form
      {"S&ave", "&Speichern"},
      {"  Save \r\n", "Speichern"},  // trimmed for the lookup
      {"SAVE", "Speichern"},         // the lower-case map
      {"save", "Speichern"},
      {"Open",
       "\xD6"
       "ffnen"},
      {"Line\r\nBreak", "Zeilen\r\nUmbruch 100%"},  // escapes both ways
      {"&Exit", "&Beenden"},                        // the key holds the hotkey itself
      {"Exit", "Exit"},
      // "&&" comes first: no hotkey, so the translation's single "&" goes.
      {"Fish && &Chips", "Fisch && Pommes"},
      {"Tab", "Tab%09Stop"},  // no control characters in the text: no unescaping
      {"Unknown", "Unknown"},
      {"", ""},
      {"   ", "   "},
  };
  // Streaming c.text names the failing case in the gtest message.
  for (const Case& c : cases) EXPECT_EQ(Text(*t, c.text), c.expected) << c.text;
}

TEST_F(TranslatorTest, NoneFindsNothingAndNoRunTakesPlace) {
  auto t = Over({{"a.lng", kHead + "EN:>Save\nDE:>Speichern\n\n"}});
  std::u16string text = u"Save";
  // The target "NONE" returns false, leaves the text alone and loads nothing. EntryCount is still
  // 0 until a real target loads the single entry.
  EXPECT_FALSE(t->Translate("NONE", nullptr, &text, "EN"));
  EXPECT_EQ(text, u"Save");
  EXPECT_EQ(t->EntryCount(), 0);
  EXPECT_TRUE(t->Translate("DE", nullptr, &text, "EN"));
  EXPECT_EQ(text, u"Speichern");
  EXPECT_EQ(t->EntryCount(), 1);
}

TEST_F(TranslatorTest, FilesInOrderTheLaterWins) {
  // These files are read in this order. "Save" has an entry in the first and third files, and the
  // third one's translation is the one returned.
  auto t = Over({{"plugins.lng", kHead + "EN:>Save\nDE:>Sichern\n\nEN:>Open\nDE:>\xD6"
                                         "ffnen\n\n"},
                 {"missing.lng", ""},
                 {"own.lng", kHead + "EN:>Save\nDE:>Speichern\n\n"}});
  // Over wrote this file, and removing it leaves the list naming a file that does not exist. The
  // load goes on with the other two.
  std::filesystem::remove(folder_.File("missing.lng"));
  EXPECT_EQ(Text(*t, "Save"), "Speichern");
  EXPECT_EQ(Text(*t, "Open"),
            "\xD6"
            "ffnen");
  // The three counted entries are both entries of plugins.lng plus the one of own.lng. A key
  // repeated in a later file is still counted, although the lookup uses the later translation.
  EXPECT_EQ(t->EntryCount(), 3);

  auto none = Over({{"x.lng", ""}});
  // None of these files exists, so Translate returns false and EntryCount reports -1 rather than
  // 0.
  none->LanguageFile = folder_.File("nothing.lng") + "|" + folder_.File("nothing2.lng");
  std::u16string text = u"Save";
  EXPECT_FALSE(none->Translate("DE", nullptr, &text, "EN"));
  EXPECT_EQ(none->EntryCount(), -1);
}

TEST_F(TranslatorTest, EncodingsAndTheLowerCaseMap) {
  // The same entries in UTF-8 and in the code page: both decode to the same
  // text, and both find "SAVE" through the lower-case map.
  const std::string utf8 = kHead +
                           "Encoding=utf-8\n\nEN:>Save\nDE:>Gr\xC3\xB6\xC3\x9F"
                           "e\n\n";
  // These are the same translation bytes in the code page, without an Encoding directive.
  const std::string ansi = kHead +
                           "EN:>Save\nDE:>Gr\xF6\xDF"
                           "e\n\n";
  for (bool isUtf8 : {true, false}) {
    auto t = Over({{"a.lng", isUtf8 ? utf8 : ansi}});
    EXPECT_EQ(Text(*t, "SAVE"),
              "Gr\xF6\xDF"
              "e");
    // Utf8() reflects only whether the loaded file carried "Encoding=utf-8".
    EXPECT_EQ(t->Utf8(), isUtf8);
  }
  // The encoding is reset by every load: a later load of a file without the
  // directive decodes with the code page.
  auto t = Over({{"a.lng", utf8}});
  Text(*t, "Save");
  EXPECT_TRUE(t->Utf8());
  // The file is rewritten without the directive. The same DE/EN pair below is not reloaded, so the
  // translation still comes from the first load.
  WriteFile(folder_.File("a.lng"), ansi);
  EXPECT_EQ(Text(*t, "Save", "DE"),
            "Gr\xF6\xDF"
            "e")
      << "same pair: no reload";
  std::u16string text = u"x";
  // A different target forces a new load of the rewritten file, which resets Utf8() to false. The
  // FR result itself is not checked.
  t->Translate("FR", nullptr, &text, "EN");
  EXPECT_FALSE(t->Utf8());
}

TEST_F(TranslatorTest, HeadDirectivesSetTheTranslatorState) {
  // The directives come before the header. Charset "windows-1251" yields charset 204 and code page
  // 1251, and Locale changes the thread locale.
  auto t = Over({{"a.lng", "Charset=windows-1251\nBiDiMode=RightToLeftNoAlign\nLocale=0x0407\n" +
                               kHead + "EN:>A\nDE:>a\n\n"}});
  const uint32_t before = platform::ThreadLocaleId();
  Text(*t, "A");
  EXPECT_EQ(t->Charset(), 204);
  EXPECT_EQ(t->CodePage(), 1251u);
  EXPECT_EQ(t->BiDiMode(), TTranslatorBiDiMode::bdRightToLeftNoAlign);
  EXPECT_EQ(platform::ThreadLocaleId(), 0x0407u);
  // The thread locale is put back so that later tests run under the locale they started with.
  platform::SetThreadLocaleId(before);

  std::string late = kHead;
  for (int i = 0; i < 20; ++i) late += "// filler\n";
  // The same kind of directives placed after kHead and twenty filler lines have no effect. The
  // locale stays unchanged and the code page stays the system ANSI one.
  auto ignored = Over({{"b.lng", late + "Locale=1031\nCharset=windows-1250\n\nEN:>A\nDE:>a\n\n"}});
  Text(*ignored, "A");
  EXPECT_EQ(platform::ThreadLocaleId(), before);
  EXPECT_EQ(ignored->CodePage(), platform::SystemAnsiCodePage());
}

// ---- The object walk.

class TLabel : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TLabel"; }
  // The table is built once, from the base table plus the published properties the walk can reach.
  // Caption and Hint are strings, Items is a string list, Lines is an object and BiDiMode is an
  // enumeration.
  static const PropertyTable& ClassProperties() {
    static const PropertyTable table = [] {
      PropertyTable t = TComponent::ClassProperties();
      using P = Published<TLabel>;
      t.push_back(P::String(
          "Caption", [](const TLabel& o) { return o.caption; },
          [](TLabel& o, const std::string& v) { o.caption = v; }));
      t.push_back(P::String(
          "Hint", [](const TLabel& o) { return o.hint; },
          [](TLabel& o, const std::string& v) { o.hint = v; }));
      t.push_back(P::StringList(
          "Items", [](const TLabel& o) { return o.items; },
          [](TLabel& o, const std::vector<std::string>& v) { o.items = v; }));
      // The getter receives a const label, but the walk writes the translated lines through the
      // returned pointer, hence the const_cast.
      t.push_back(P::Object("Lines", [](const TLabel& o) -> TPersistent* {
        return const_cast<TTntStrings*>(&o.lines);
      }));
      // The enumeration's value is the index in this name list. A value of 1 is bdRightToLeft,
      // which EventsCanVetoAndKeepValues expects after a right-to-left file.
      t.push_back(P::Enumeration(
          "BiDiMode",
          {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"},
          [](const TLabel& o) { return o.bidi; }, [](TLabel& o, int v) { o.bidi = v; }));
      return t;
    }();
    return table;
  }
  const PropertyTable& Properties() const override { return ClassProperties(); }

  // The defaults "Save" and "Open" match keys in kWalkFile. "Other" and "Stay" have no entry, so
  // they show whether a list was left partly untranslated.
  std::string caption = "Save";
  std::string hint = "Open";
  std::vector<std::string> items{"Save", "Other", "Open"};
  TTntStrings lines;
  int bidi = 0;
};

// Each label gets the same default texts, so the tests can tell translated from untouched labels
// by their values alone.
TLabel* Label(TComponent* owner, const std::string& name, int32_t tag = 0) {
  auto* label = new TLabel(owner);
  label->SetName(name);
  label->SetTag(tag);
  label->lines.Lines = {u"Open", u"Stay"};
  return label;
}

const std::string kWalkFile = kHead + "EN:>Save\nDE:>Speichern\n\nEN:>Open\nDE:>Oeffnen\n\n";

// Tags and names steer the walk. 9999 skips a component and all it owns, and a "__" prefix skips
// the component. 9998 skips the component itself but not its children, 9997 gets only the custom
// event, and a "_" prefix translates the component but not its children. Tags above 10000 carry a
// bit mask of properties to skip.
TEST_F(TranslatorTest, TheWalkFollowsTagsNamesAndSkipFlags) {
  auto t = Over({{"a.lng", kWalkFile}});
  // Items and Lines are walked only after being added here. Caption and Hint are translated
  // without being listed.
  t->ComponentProperties.push_back("Items");
  t->ComponentProperties.push_back("Lines");
  TLabel root(nullptr);
  root.SetName("root");
  // The root is built directly rather than through Label, so it needs its lines set by hand.
  root.lines.Lines = {u"Open", u"Stay"};
  TLabel* plain = Label(&root, "plain");
  TLabel* skipped = Label(&root, "skipped", 9999);
  TLabel* underSkipped = Label(skipped, "child");
  TLabel* hidden = Label(&root, "__hidden");
  TLabel* notItself = Label(&root, "notItself", 9998);
  TLabel* underNotItself = Label(notItself, "child");
  TLabel* customOnly = Label(&root, "customOnly", 9997);
  TLabel* leaf = Label(&root, "_leaf");
  TLabel* underLeaf = Label(leaf, "child");
  TLabel* noCaption = Label(&root, "noCaption", 10002);      // 2: caption
  TLabel* noHintItems = Label(&root, "noHintItems", 10005);  // 1 + 4: hint, items

  // Each component handed to OnCustomTranslate is recorded, to check which tags reach the custom
  // event.
  std::vector<TPersistent*> customs;
  t->OnCustomTranslate = TCustomTranslateNotify::Of(
      [](void* data, TObject*, TPersistent* comp, TWtranslLanguagesList*) {
        static_cast<std::vector<TPersistent*>*>(data)->push_back(comp);
      },
      &customs);
  ASSERT_TRUE(t->Translate("DE", &root, nullptr, "EN"));

  // A label counts as translated only when all four properties changed, including the first entry
  // of both lists.
  auto translated = [](const TLabel* l) {
    return l->caption == "Speichern" && l->hint == "Oeffnen" &&
           l->items == std::vector<std::string>{"Speichern", "Other", "Oeffnen"} &&
           l->lines.Lines == std::vector<std::u16string>{u"Oeffnen", u"Stay"};
  };
  auto untouched = [](const TLabel* l) {
    return l->caption == "Save" && l->hint == "Open" && l->items[0] == "Save" &&
           l->lines.Lines[0] == u"Open";
  };
  EXPECT_TRUE(translated(&root));
  EXPECT_TRUE(translated(plain));
  // For these labels only the first list entries are checked, which suffices because those entries
  // have a translation.
  for (const TLabel* l : {skipped, underSkipped, hidden, notItself, customOnly, underLeaf})
    EXPECT_TRUE(untouched(l)) << l->Name();
  EXPECT_TRUE(translated(underNotItself));
  EXPECT_TRUE(translated(leaf)) << "translated itself, its children not";
  EXPECT_EQ(noCaption->caption, "Save");
  EXPECT_EQ(noCaption->hint, "Oeffnen");
  EXPECT_EQ(noHintItems->caption, "Speichern");
  EXPECT_EQ(noHintItems->hint, "Open");
  EXPECT_EQ(noHintItems->items[0], "Save");
  // Tag 10005 skips Hint (1) and Items (4) but not Lines, so Lines is still translated.
  EXPECT_EQ(noHintItems->lines.Lines[0], u"Oeffnen");
  EXPECT_NE(std::find(customs.begin(), customs.end(), customOnly), customs.end())
      << "Tag 9997 gets only the custom event";
  // Tag 9998 skips the component itself, including its custom event.
  EXPECT_EQ(std::find(customs.begin(), customs.end(), notItself), customs.end());
}

TEST_F(TranslatorTest, ATag9998RootIsNotTranslatedButItsComponentsAre) {
  auto t = Over({{"a.lng", kWalkFile}});
  TLabel root(nullptr);
  root.SetTag(9998);
  TLabel* child = Label(&root, "child");
  t->Translate("DE", &root, nullptr, "EN");
  EXPECT_EQ(root.caption, "Save");
  EXPECT_EQ(child->caption, "Speichern");
}

TEST_F(TranslatorTest, EventsCanVetoAndKeepValues) {
  // The lower-case "righttoleft" before the header is still read, setting BiDiMode 1 on labels
  // that are translated.
  auto t = Over({{"a.lng", "BiDiMode=righttoleft\n" + kWalkFile}});
  TLabel vetoed(nullptr), kept(nullptr);
  t->OnBeforeTranslateComponent = TBeforeTranslateComponentNotify::Of(
      [](void* data, TObject*, TPersistent* comp, TWtranslLanguagesList*, bool& allow) {
        // A veto leaves the whole component unchanged, including its BiDiMode.
        if (comp == data) allow = false;
      },
      &vetoed);
  t->OnPropertyTranslate = TPropertyTranslateNotify::Of(
      [](void*, TObject*, TPersistent*, const PropertyInfo* pi, const std::u16string&,
         std::u16string& newValue, bool found, bool& doDefault) {
        // Clearing doDefault keeps the Hint value as it was, even though "Open" has a translation.
        if (pi != nullptr && pi->name == "Hint") doDefault = false;
        // The suffix is only added when the lookup found an entry, so a hit on Caption shows as
        // "Speichern!".
        if (found && pi != nullptr && pi->name == "Caption") newValue += u"!";
      });
  t->Translate("DE", &vetoed, nullptr, "EN");
  t->Translate("DE", &kept, nullptr, "EN");
  EXPECT_EQ(vetoed.caption, "Save");
  EXPECT_EQ(vetoed.bidi, 0);
  EXPECT_EQ(kept.caption, "Speichern!");
  EXPECT_EQ(kept.hint, "Open");
  EXPECT_EQ(kept.bidi, 1) << "right to left from the file";
}

TEST_F(TranslatorTest, TextResourcesAreTranslatedOnce) {
  auto t = Over({{"a.lng", kHead + "EN:>Redirecting %d bytes to %s\nDE:>%d Bytes an %s\n\n"}});
  TComponent owner(nullptr);
  // TTextResources carries tag 9997. A walk from its owner therefore hands it only to the custom
  // event and leaves its texts unchanged.
  auto* texts = new TTextResources(&owner);
  EXPECT_EQ(texts->Tag(), 9997);
  t->Translate("DE", &owner, nullptr, "EN");
  EXPECT_EQ(texts->RedirectingBytes, "Redirecting %d bytes to %s") << "the walk leaves it alone";
  // Passed as the root itself, the resources are translated, and Translated() then stays true.
  t->Translate("DE", texts, nullptr, "EN");
  EXPECT_EQ(texts->RedirectingBytes, "%d Bytes an %s");
  EXPECT_TRUE(texts->Translated());
  // The English text is put back. Because Translated() is set, the next run leaves it as it is.
  texts->RedirectingBytes = "Redirecting %d bytes to %s";
  t->Translate("DE", texts, nullptr, "EN");
  EXPECT_EQ(texts->RedirectingBytes, "Redirecting %d bytes to %s") << "only once";
}

TEST_F(TranslatorTest, WithoutComponentOrTextTheTargetBecomesTheKeyLanguage) {
  auto t = Over({{"a.lng", kWalkFile}});
  // With neither a component nor a text, the call returns true and only sets DefaultKeyLanguage to
  // the target.
  EXPECT_TRUE(t->Translate("DE", nullptr, nullptr, "EN"));
  EXPECT_EQ(t->DefaultKeyLanguage, "DE");
}

TEST_F(TranslatorTest, DefaultLanguageOverTheFiles) {
  struct Case {
    const char* name;
    // A "-" entry is written like any other file and then removed, so the list still names it.
    std::vector<std::string> files;  // contents; "-" for a missing file
    std::string expected;
  };
  // The first case shows that a "Default" line counts only when that file also declares the
  // language: f0 names FR without a "$FR" line. The second case has no such file, so the Default
  // of the last existing file is used.
  const Case cases[] = {
      {"the first file naming a language",
       {"[Languages]\nDefault = FR\n", "[Languages]\n$DE = Deutsch\nDefault = DE\n",
        "[Languages]\n$IT = Italiano\nDefault = IT\n"},
       "DE"},
      {"without a language: the last existing file",
       {"[Languages]\nDefault = FR\n", "[Languages]\nDefault = RU\n", "-"},
       "RU"},
      {"no file", {"-", "-"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < c.files.size(); ++i)
      files.push_back({"f" + std::to_string(i) + ".lng", c.files[i]});
    auto t = Over(files);
    for (size_t i = 0; i < c.files.size(); ++i)
      if (c.files[i] == "-") std::filesystem::remove(folder_.File(files[i].first));
    EXPECT_EQ(t->GetDefaultLanguage(), c.expected) << c.name;
  }
}

// ---- Save modes.

TEST_F(TranslatorTest, SaveUntranslatedKeepsValuesAndWritesTheNewFile) {
  // The output files are named after this path, as "own.lng.new", "own.lng.1.new" and
  // "own.lng.unused".
  const std::string lng = folder_.File("own.lng");
  {
    // The "//saveuntr" directive comes before the header.
    auto t = Over({{"own.lng", "//saveuntr\n" + kHead + "EN:>Save\nDE:>Speichern\n\n"}});
    TLabel label(nullptr);
    label.caption = "Save";
    label.hint = "Zebra\r\nline";
    // The walk reports success but changes no property. The hint "Zebra\r\nline" has no entry and
    // is collected.
    EXPECT_TRUE(t->Translate("DE", &label, nullptr, "EN"));
    EXPECT_EQ(label.caption, "Save") << "a save mode changes no text";
    EXPECT_EQ(Text(*t, "&Apple"), "&Apple");
    // This text has no entry but is not collected either, as the expected collection below shows.
    EXPECT_EQ(Text(*t, "12:00 - 13:00"), "12:00 - 13:00");
    EXPECT_EQ(Text(*t, "Zebra\r\nline"), "Zebra\r\nline");
    // Texts are collected escaped and in lookup order. "Save" has an entry and is left out.
    EXPECT_EQ(t->CollectedTexts(), (std::vector<std::string>{"Zebra%0D%0Aline", "&Apple"}));
  }
  // The file is written when the translator is destroyed at the end of the block. It has CRLF
  // lines, an empty DE line per text and entries sorted by key, so "&Apple" comes before "Zebra".
  EXPECT_EQ(ReadFile(lng + ".new"),
            "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n"
            "EN:>&Apple\r\nDE:>\r\n\r\n"
            "EN:>Zebra%0D%0Aline\r\nDE:>\r\n\r\n"
            "\r\n");
  // Mode new: the next file gets a number.
  {
    // "own.lng.new" already exists from the first block, so this run writes "own.lng.1.new" and
    // leaves the first file in place.
    auto t = Over({{"own.lng", "//saveuntr\n" + kHead + "EN:>Save\nDE:>Speichern\n\n"}});
    Text(*t, "Other");
  }
  EXPECT_TRUE(Exists(lng + ".new"));
  EXPECT_NE(ReadFile(folder_.File("own.lng.1.new")).find("EN:>Other\r\n"), std::string::npos);
}

TEST_F(TranslatorTest, RewriteAndAppendModes) {
  const std::string output = folder_.File("own.lng.new");
  // An earlier output is placed first, to see whether appending keeps it and rewriting drops it.
  WriteFile(output, "old\r\n");
  {
    auto t = Over({{"own.lng", "//saveuntr\n//fileappend\n" + kHead}});
    Text(*t, "First");
  }
  // Appending adds only the entry and the closing blank line after "old".
  EXPECT_EQ(ReadFile(output), "old\r\nEN:>First\r\nDE:>\r\n\r\n\r\n") << "no header when appending";
  {
    auto t = Over({{"own.lng", "//saveuntr\n//filerewrite\n" + kHead}});
    Text(*t, "Second");
  }
  EXPECT_EQ(ReadFile(output).find("old"), std::string::npos);
  EXPECT_NE(ReadFile(output).find("EN:>Second"), std::string::npos);
}

TEST_F(TranslatorTest, SaveUnusedWritesTheKeysNoTextUsed) {
  {
    // "//saveunused" collects the keys that no lookup used.
    auto t = Over({{"own.lng", "//saveunused\n" + kHead +
                                   "EN:>Save\nDE:>Speichern\n\nEN:>Open\nDE:>Oeffnen\n\n"
                                   "EN:>Close\nDE:>Schliessen\n\n"}});
    // "Open" has an entry, yet comes back unchanged, as in every save mode.
    EXPECT_EQ(Text(*t, "Open"), "Open");
  }
  const std::string written = ReadFile(folder_.File("own.lng.unused"));
  // "Close" and "Save" were never looked up, so both are written with an empty DE line. "Open" was
  // used and is left out.
  EXPECT_NE(written.find("EN:>Close\r\nDE:>\r\n"), std::string::npos);
  EXPECT_NE(written.find("EN:>Save\r\n"), std::string::npos);
  EXPECT_EQ(written.find("EN:>Open"), std::string::npos);
  // This mode writes only the ".unused" file.
  EXPECT_FALSE(Exists(folder_.File("own.lng.new")));
}

// A file that asks for the unused keys but holds none: the first lookup
// starts the collected texts with their empty line, and nothing else.
TEST_F(TranslatorTest, SaveUnusedWithoutEntriesCollectsOnlyTheEmptyLine) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"the directive alone", "//saveunused"},
      {"a head and the directive", "[Languages]\r\n//saveunused\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unused = folder_.File("own.lng.unused");
    // The file left by the previous case is removed, so each case reads only its own output.
    std::filesystem::remove(unused);
    {
      auto t = Over({{"own.lng", c.file}});
      EXPECT_EQ(Text(*t, "Open"), "Open");
      EXPECT_EQ(Text(*t, "Close"), "Close");
      // Neither lookup adds a text, and the collection holds only its leading empty line.
      EXPECT_EQ(t->CollectedTexts(), std::vector<std::string>{""});
    }
    // The file holds only the rewritten header and the blank lines, with no entry.
    EXPECT_EQ(ReadFile(unused),
              "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n\r\n");
  }
}

TEST_F(TranslatorTest, SaveUntranslatedObjectsNamesThePath) {
  // Several save directives are listed, and the mode that results is checked below as
  // smUntranslatedObjects.
  auto t = Over({{"own.lng", "//saveuntr\n//saveuntrobj\n//saveall\n//saveuntrobj\n" + kHead}});
  TLabel root(nullptr);
  root.SetName("frm");
  TLabel* child = Label(&root, "lbl");
  child->caption = "Hello";
  root.caption = "Hello";
  root.hint = "";
  child->hint = "";
  // Only Caption is walked, so the empty hints play no part.
  t->ComponentProperties = {"Caption"};
  t->Translate("DE", &root, nullptr, "EN");
  EXPECT_EQ(t->SaveMode(), TTranslatorSaveMode::smUntranslatedObjects);
  // In this mode a text is collected as "[ClassName]path.Property=text".
  EXPECT_EQ(t->CollectedTexts(), (std::vector<std::string>{"[TLabel]frm.Caption=Hello"}))
      << "a form already collected is not added again";
  t.reset();
}

// The texts are written as the translator goes, with its plug-in, whose log
// is closed by then: a failure is told on the debugger output.
TEST_F(TranslatorTest, AFailedWriteIsToldOnTheDebuggerOutput) {
  auto t = Over({{"own.lng", "//saveuntr\n" + kHead}});
  Text(*t, "Something");
  // The output would go into a folder that does not exist.
  t->LanguageFile = folder_.File("missing-folder/own.lng");
  // Debug output gathered so far is discarded, leaving only what the destruction prints.
  platform::stand_in::TakeDebugOutput();
  EXPECT_NO_THROW(t.reset());
  // The missing folder is not created by the failed write.
  EXPECT_FALSE(Exists(folder_.File("missing-folder")));
  EXPECT_EQ(platform::stand_in::TakeDebugOutput(),
            std::vector<std::string>({"{TRANSL} The untranslated texts were lost: " +
                                      folder_.File("missing-folder/own.lng.new") +
                                      " could not be written"}));
}

// ---- Failures.

// A component or a property whose translation fails is told after the run,
// and the walk goes on with what the component owns and the components
// after it.
TEST_F(TranslatorTest, WhatCannotBeTranslatedIsToldAndTheWalkGoesOn) {
  auto t = Over({{"a.lng", kWalkFile}});
  TLabel root(nullptr);
  root.SetName("root");
  TLabel* broken = Label(&root, "broken");
  TLabel* underBroken = Label(broken, "child");
  TLabel* badHint = Label(&root, "badHint");
  TLabel* after = Label(&root, "after");
  t->OnCustomTranslate = TCustomTranslateNotify::Of(
      [](void* data, TObject*, TPersistent* comp, TWtranslLanguagesList*) {
        // An exception from the custom event loses that component's own texts, but the walk still
        // goes into its children.
        if (comp == data) throw std::runtime_error("no custom texts");
      },
      broken);
  t->OnPropertyTranslate = TPropertyTranslateNotify::Of(
      [](void* data, TObject*, TPersistent* obj, const PropertyInfo* pi, const std::u16string&,
         std::u16string&, bool, bool&) {
        // Only Hint of badHint fails. Its Caption and the components after it are still
        // translated.
        if (obj == data && pi != nullptr && pi->name == "Hint") throw std::runtime_error("no hint");
      },
      badHint);
  std::vector<std::string> losses;
  // Each loss arrives as one message after the run, naming the component, its class and the
  // exception text.
  t->OnLoss = TTranslatorLossNotify::Of(
      [](void* data, TObject*, const std::string& text) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
      },
      &losses);

  ASSERT_TRUE(t->Translate("DE", &root, nullptr, "EN"));
  EXPECT_EQ(underBroken->caption, "Speichern");
  EXPECT_EQ(badHint->caption, "Speichern");
  EXPECT_EQ(badHint->hint, "Open");
  EXPECT_EQ(after->caption, "Speichern");
  EXPECT_EQ(after->hint, "Oeffnen");
  EXPECT_EQ(losses, (std::vector<std::string>{
                        "The texts of broken (TLabel) were not translated: no custom texts",
                        "The property Hint of badHint (TLabel) was not translated: no hint"}));

  // Without a receiver the debugger output hears it.
  t->OnLoss.Clear();
  platform::stand_in::TakeDebugOutput();
  t->Translate("DE", &root, nullptr, "EN");
  EXPECT_EQ(platform::stand_in::TakeDebugOutput().size(), 2u);
}

}  // namespace
}  // namespace zonte::testing
