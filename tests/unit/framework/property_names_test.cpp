// Property names and the texts computed for properties.
#include "framework/property_names.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

using P = TPluginProperty;

TEST(PropertyNames, ReadingNamesAndTheirLetterCaseRules) {
  struct Case {
    const char* name;
    P property;
    int32_t index;
  };
  // Plain names match in any letter case, but the indexed ParserItem names need their exact case.
  // The index is read from at most three characters, so "0012" gives 1. A missing, non-numeric or
  // negative index gives -1 and still the property. "Custom" and "Custom_" alone are no names.
  const Case cases[] = {
      {"ModuleType", P::kModuleType, -1},
      {"moduletype", P::kModuleType, -1},
      {"MODULETYPE", P::kModuleType, -1},
      {"owner-form", P::kOwnerForm, -1},
      {"testtransl", P::kTestTransl, -1},
      {"ParserItems", P::kParserItems, -1},
      {"parseritemscount", P::kParserItemsCount, -1},
      {"ParserItemName0", P::kParserItemName, 0},
      {"ParserItemDesc12", P::kParserItemDesc, 12},
      {"ParserItemType999", P::kParserItemType, 999},
      // Only three characters form the index.
      {"ParserItemName0012", P::kParserItemName, 1},
      {"ParserItemNameX", P::kParserItemName, -1},
      {"ParserItemName", P::kParserItemName, -1},
      {"ParserItemName-1", P::kParserItemName, -1},
      {"parseritemname0", P::kNone, -1},
      {"ParserItemname0", P::kNone, -1},
      {"ParserItemFoo1", P::kNone, -1},
      {"SUBSCRIBE-FOR-DATA", P::kNone, -1},  // not readable
      {"CustomCommands", P::kCustomCommands, -1},
      {"customcommands", P::kCustomCommands, -1},
      {"Custom", P::kNone, -1},
      {"Custom_", P::kNone, -1},
      {"customSpeed", P::kNone, -1},
      {"", P::kNone, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPropertyRef ref = PropertyToGet(c.name);
    EXPECT_EQ(ref.property, c.property);
    // The index is checked only for the three indexed properties, the only ones that set it.
    if (c.property == P::kParserItemName || c.property == P::kParserItemDesc ||
        c.property == P::kParserItemType) {
      EXPECT_EQ(ref.index, c.index);
    }
  }
}

TEST(PropertyNames, WritingNames) {
  struct Case {
    const char* name;
    P property;
  };
  // Read-only and indexed names cannot be written. Any "Custom..." name maps to kCustom.
  const Case cases[] = {
      {"logtitle", P::kLogTitle},
      {"ParserItems", P::kParserItems},
      {"subscribe-for-data", P::kSubscribeForData},
      {"TranslatorComponentProperties", P::kTranslatorComponentProperties},
      {"CustomX", P::kCustom},
      {"ModuleIndex", P::kNone},  // read-only
      {"ParserItemName0", P::kNone},
      {"TESTTRANSL", P::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PropertyToSet(c.name).property, c.property);
  }
}

TEST(PropertyNames, CustomKeys) {
  struct Case {
    const char* name;
    bool isCustom;
    TCustomKey::Kind kind;
    const char* keyName;
    int32_t index;
  };
  // "Custom" is matched case-sensitively, and only one separator is skipped ("Custom__Speed" keeps
  // "_Speed"). Only "COUNT" in capitals is the count. One or two digits make an index ("Custom_07"
  // is 7), while three digits or "-1" make a name. Nothing after the prefix and separator means no
  // custom name.
  const Case cases[] = {
      {"Custom_Speed", true, TCustomKey::kName, "Speed", 0},
      {"CustomSpeed", true, TCustomKey::kName, "Speed", 0},
      {"Custom:Speed", true, TCustomKey::kName, "Speed", 0},
      {"Custom Speed", true, TCustomKey::kName, "Speed", 0},
      {"Custom__Speed", true, TCustomKey::kName, "_Speed", 0},
      {"CustomCOUNT", true, TCustomKey::kCount, "", 0},
      {"Custom_COUNT", true, TCustomKey::kCount, "", 0},
      {"CustomCount", true, TCustomKey::kName, "Count", 0},
      {"Custom7", true, TCustomKey::kIndex, "", 7},
      {"Custom_07", true, TCustomKey::kIndex, "", 7},
      {"Custom99", true, TCustomKey::kIndex, "", 99},
      {"Custom777", true, TCustomKey::kName, "777", 0},
      {"Custom-1", true, TCustomKey::kName, "-1", 0},
      {"Custom", false, TCustomKey::kName, "", 0},
      {"Custom:", false, TCustomKey::kName, "", 0},
      {"custom7", false, TCustomKey::kName, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomKey key;
    ASSERT_EQ(ParseCustomName(c.name, key), c.isCustom);
    if (!c.isCustom) continue;
    EXPECT_EQ(key.kind, c.kind);
    if (c.kind == TCustomKey::kName) {
      EXPECT_EQ(key.name, c.keyName);
    }
    if (c.kind == TCustomKey::kIndex) {
      EXPECT_EQ(key.index, c.index);
    }
  }
}

TEST(ParserItemsText, ParsesAndFormatsTheItemLines) {
  // The fields are description, name, type and extra. Writing always gives four fields, so an
  // empty extra adds a trailing "|".
  auto items = ParseParserItems("Temperature|T|Float");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Description, "Temperature");
  EXPECT_EQ(items[0].Name, "T");
  EXPECT_EQ(items[0].ItemType, 5);
  EXPECT_EQ(items[0].Extra, "");
  EXPECT_EQ(ParserItemsText(items), "Temperature|T|Float|");

  // Lines split on CR LF, a lone LF or a lone CR, and blank lines are skipped. Type names match in
  // any case and are written back in their listed spelling. An unknown or missing type becomes
  // kNoItemType and is written as empty. A fifth field is dropped, and the last line gets no CR
  // LF.
  items = ParseParserItems("A|a|datetime|1\r\n\r\nB|b\nC|c|Nonsense|x|y\rD|d|currency|");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].ItemType, 11);
  EXPECT_EQ(items[0].Extra, "1");
  EXPECT_EQ(items[1].ItemType, kNoItemType);
  EXPECT_EQ(items[2].ItemType, kNoItemType);
  EXPECT_EQ(items[3].ItemType, 16);
  EXPECT_EQ(ParserItemsText(items), "A|a|DateTime|1\r\nB|b||\r\nC|c||x\r\nD|d|Currency|");
}

TEST(ParserItemsText, LineWithoutSeparatorEndsTheParsing) {
  // The line without '|' stops the parse, so "B|b|Integer" after it is never read.
  auto items = ParseParserItems("A|a|String\r\nno separator\r\nB|b|Integer");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "a");
  // "x|" has one field only: the empty field at the end is not counted.
  EXPECT_TRUE(ParseParserItems("x|\r\nA|a").empty());
}

TEST(ParserItemsText, StandardItemLine) {
  // Name comes first in TParserItem but second in the text. Type 0 is written as "String".
  std::vector<TParserItem> items = {{"FULL_DATA_PACKET", "Full data packet", 0, ""}};
  EXPECT_EQ(ParserItemsText(items), "Full data packet|FULL_DATA_PACKET|String|");
  EXPECT_EQ(ParserItemsText({}), "");
}

TEST(ConfigId, FromTheIniSectionPrefix) {
  struct Case {
    const char* prefix;
    const char* expected;
  };
  // The prefix must start with '{' after blanks. The trimmed part after ':' is the id. Without a
  // colon, or with nothing after it, the inner text is used. The inner text ends at a further '{',
  // so "{A{B}" gives "A".
  const Case cases[] = {
      {"{Encoder:Cfg2}", "Cfg2"},
      {"Encoder", ""},
      {"{Encoder}", "Encoder"},
      {"", ""},
      {" { Encoder : Cfg2 } tail", "Cfg2"},
      {"{Encoder:}", "Encoder:"},
      {"{A{B}", "A"},
      {"x}{A}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(ConfigIdOf(c.prefix), c.expected);
  }
}

TEST(AppDataPart, FourthPartOfTheRegistryPath) {
  // The fourth backslash-separated part, trimmed of blanks. With no non-empty fourth part the
  // result is empty.
  EXPECT_EQ(AppDataPartOf("Software\\Maker\\Host\\ Product \\Plugins"), "Product");
  EXPECT_EQ(AppDataPartOf("Software\\Maker\\Host\\Product"), "Product");
  EXPECT_EQ(AppDataPartOf("Software\\Maker\\Host"), "");
  EXPECT_EQ(AppDataPartOf("Software\\Maker\\Host\\"), "");
  EXPECT_EQ(AppDataPartOf(""), "");
}

TEST(MakeValidFileName, ReplacesForbiddenCharactersAndGuardsDeviceNames) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"COM port logger", "_COM port logger"},
      {"com1", "_com1"},
      {"LPT", "_LPT"},
      {"con", "_con"},
      {"CONSOLE", "CONSOLE"},
      {"nul", "_nul"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"},
      {"plain name", "plain name"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MakeValidFileName(c.text, '-'), c.expected);
  }
}

TEST(TestTransl, OnlyAnExactArgumentAfterTheProgramCounts) {
  // The first entry is the program and is never checked. The argument must match exactly, letter
  // case included.
  EXPECT_TRUE(HasTestTranslArgument({"host.exe", "-x", "/TESTTRANSL"}));
  EXPECT_FALSE(HasTestTranslArgument({"/TESTTRANSL"}));
  EXPECT_FALSE(HasTestTranslArgument({"host.exe", "/testtransl"}));
  EXPECT_FALSE(HasTestTranslArgument({"host.exe", "/TESTTRANSL2"}));
  EXPECT_FALSE(HasTestTranslArgument({}));
}

}  // namespace
}  // namespace zonte
