/*
 * Checks how TtovStrHolder lines are stored. EncodeStrDataLine takes the UTF-8 bytes of a line,
 * XORs each with the key byte at its index modulo the key length, and writes the result as
 * lower-case hex. DecodeStrDataLine reverses this for each format version and tolerates odd
 * lengths and bad characters. The holder tests cover WriteStrData and ReadStrData, the rule for
 * writing only when the ancestor differs, Assign, sorting with duplicate policies and change
 * notifications. The last test ties CreatePropertiesHolder to the control map lines that
 * declared_settings.h takes from the setting list.
 */
#include "settings/str_holder.h"

#include <gtest/gtest.h>

#include "declared_settings.h"
#include "settings/wreg.h"

namespace zonte {
namespace {

TEST(StrDataTest, EmptyKeyStoresPlainHexOfTheUtf8Text) {
  // With no key each byte is just its two lower-case hex digits: 'L' is 4c, 'e' 65 and ',' 2c.
  EXPECT_EQ(EncodeStrDataLine("Left,Left", ""), "4c6566742c4c656674");
  // Byte E9 is é in code page 1252, so it is stored as the hex of its UTF-8 pair C3 A9.
  EXPECT_EQ(EncodeStrDataLine("\xE9", ""), "c3a9");
  EXPECT_EQ(DecodeStrDataLine("c3a9", "", 2), "\xE9");
  // Decoding also accepts upper-case hex digits.
  EXPECT_EQ(DecodeStrDataLine("4C6566742C4C656674", "", 2), "Left,Left");
}

TEST(StrDataTest, KeyedLinesComeBackOnlyWithTheirKey) {
  const std::string line = "gbFormat.ItemIndex,Format \xE9";
  for (const char* key : {"k", "secret key", "\xE9t\xE9"}) {
    SCOPED_TRACE(key);
    std::string data = EncodeStrDataLine(line, key);
    EXPECT_EQ(DecodeStrDataLine(data, key, 2), line);
    // A wrong key must not give the line back, and keyed data must differ from unkeyed data.
    EXPECT_NE(DecodeStrDataLine(data, "", 2), line);
    EXPECT_NE(data, EncodeStrDataLine(line, ""));
  }
  // XOR with the key byte at position i modulo the key length.
  EXPECT_EQ(EncodeStrDataLine("AAA", "\x01\x02"), "404340");
}

struct DecodeCase {
  const char* data;
  const char* key;
  int version;
  const char* line;
};

TEST(StrDataTest, DecodesEveryVersionAndBadCharacters) {
  // Version 2 reads a bad first character as a high half of 0, and a bad second character turns
  // the whole byte into 0x20; version 1 makes any bad pair 0x20 and keeps the bytes as ANSI
  // without UTF-8 decoding; version 0 XORs the text itself with the key ('@'^01 and 'C'^02 both
  // give 'A'); version -3 returns the data unchanged; an odd last character is dropped.
  const DecodeCase kCases[] = {
      {"414", "", 2, "A"},  // odd length: last character dropped
      {"4", "", 2, ""},
      {"4z", "", 2, " "},     // bad second character: the whole byte is 0x20
      {"z1", "", 2, "\x01"},  // bad first character: high half 0
      {"zz41", "", 2, " A"},
      {"404340", "\x01\x02", 2, "AAA"},
      {"41zz42", "", 1, "A B"},  // version 1: a bad pair is 0x20
      {"4z", "", 1, " "},
      {"z1", "", 1, " "},
      {"4043", "\x01\x02", 1, "AA"},
      {"c3a9", "", 1, "\xC3\xA9"},  // version 1 bytes are ANSI characters
      {"plain text", "", 0, "plain text"},
      {"@C", "\x01\x02", 0, "AA"},
      {"abc", "", -3, "abc"},
  };
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(DecodeStrDataLine(c.data, c.key, c.version), c.line);
  }
  // Version 0 strings were short strings of at most 255 characters.
  EXPECT_EQ(DecodeStrDataLine(std::string(300, 'x'), "", 0), std::string(255, 'x'));
}

TEST(StrHolderTest, WritesAndReadsItsStoredDescription) {
  TtovStrHolder holder(nullptr);
  // The key comes first in the written data, followed by one encoded entry per line, which gives
  // three entries for two lines.
  holder.SetKeyString("key");
  holder.SetStrings({"gbFormat.ItemIndex,Format", "x"});
  std::vector<std::string> data = holder.WriteStrData();
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0], "key");

  TtovStrHolder back(nullptr);
  int changes = 0;
  back.OnChange = [&](TtovStrHolder&) { ++changes; };
  back.OnChanging = [&](TtovStrHolder&) { ++changes; };
  // ReadStrData restores the key and the lines without firing OnChanging or OnChange, and the
  // later Add fires each of them once, which makes 2.
  back.ReadStrData(data, TtovStrHolder::kInternalVer);
  EXPECT_EQ(back.KeyString(), "key");
  EXPECT_EQ(back.Strings(), holder.Strings());
  EXPECT_EQ(changes, 0);  // reading the description notifies nobody
  back.Add("y");
  EXPECT_EQ(changes, 2);
}

TEST(StrHolderTest, StrDataIsWrittenOnlyWhenItDiffersFromTheAncestor) {
  TtovStrHolder holder(nullptr);
  // A holder with no key and no lines has nothing to write when there is no ancestor, and setting
  // a key alone makes it worth writing.
  EXPECT_FALSE(holder.ShouldWriteStrData(nullptr));
  holder.SetKeyString("k");
  EXPECT_TRUE(holder.ShouldWriteStrData(nullptr));
  holder.SetStrings({"A", "b"});
  TtovStrHolder ancestor(nullptr);
  ancestor.SetKeyString("k");
  ancestor.SetStrings({"a", "B"});
  // Lines are compared with the ancestor's without regard to case, so 'A','b' matches 'a','B'; a
  // different line or a different key means a write.
  EXPECT_FALSE(holder.ShouldWriteStrData(&ancestor));  // same lines but for case
  ancestor.SetStrings({"a", "c"});
  EXPECT_TRUE(holder.ShouldWriteStrData(&ancestor));
  ancestor.SetStrings({"a", "b"});
  ancestor.SetKeyString("other");
  EXPECT_TRUE(holder.ShouldWriteStrData(&ancestor));
}

TEST(StrHolderTest, AssignCopiesLinesButNotTheKey) {
  TtovStrHolder a(nullptr), b(nullptr);
  a.SetKeyString("ka");
  a.SetStrings({"1", "2"});
  b.SetKeyString("kb");
  // Assign takes the source's lines but keeps b's own key, and a source that is not a holder, or
  // is null, throws EConvertError.
  b.Assign(&a);
  EXPECT_EQ(b.Strings(), a.Strings());
  EXPECT_EQ(b.KeyString(), "kb");
  TComponent other(nullptr);
  EXPECT_THROW(b.Assign(&other), EConvertError);
  EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(StrHolderTest, SortedListsKeepOrderAndDuplicatesPolicy) {
  TtovStrHolder h(nullptr);
  h.SetStrings({"b", "a"});
  h.SetSorted(true);
  // Turning Sorted on reorders the lines already held.
  EXPECT_EQ(h.Strings(), (std::vector<std::string>{"a", "b"}));
  // The default policy ignores an Add that matches an existing line apart from case, while after
  // SetDuplicates(dupError) such an Add throws EListError.
  h.Add("B");  // ignored: the default policy
  h.Add("ab");
  EXPECT_EQ(h.Strings(), (std::vector<std::string>{"a", "ab", "b"}));
  h.SetDuplicates(dupError);
  EXPECT_THROW(h.Add("A"), EListError);
}

TEST(StrHolderTest, ARefusedAssignmentLeavesNotificationsWorking) {
  TtovStrHolder h(nullptr);
  h.SetSorted(true);
  h.SetDuplicates(dupError);
  int changing = 0, changed = 0;
  h.OnChanging = [&](TtovStrHolder&) { ++changing; };
  h.OnChange = [&](TtovStrHolder&) { ++changed; };
  // The third line equals 'a' apart from case, so the assignment throws after OnChanging has
  // already fired once.
  EXPECT_THROW(h.SetStrings({"a", "b", "A"}), EListError);
  EXPECT_EQ(changing, 1);
  changing = changed = 0;
  h.Add("c");
  h.SetStrings({"x"});
  // After the refused assignment, Add and SetStrings each still fire OnChanging and OnChange once.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(h.Strings(), std::vector<std::string>{"x"});
}

TEST(ControlMapTest, PropertiesHolderCarriesTheMap) {
  TComponent module(nullptr);
  // The holder is registered in the module under the name 'Properties' with Tag 9999, capacity 28
  // and an empty key, and it holds the control map lines in declaration order, comment lines
  // included.
  TtovStrHolder* holder = CreatePropertiesHolder(&module);
  EXPECT_EQ(module.FindComponent("Properties"), holder);
  EXPECT_EQ(holder->Tag(), 9999);
  EXPECT_EQ(holder->Capacity(), 28);
  EXPECT_EQ(holder->KeyString(), "");
  EXPECT_EQ(holder->Strings(), test::DeclaredMapLines());
  EXPECT_EQ(holder->Strings()[0], "Left,Left");
  // Comment lines keep their place in the map, as index 4 shows.
  EXPECT_EQ(holder->Strings()[4], ";---short---");
  // Entry 1 of the written data is the first line encoded with the empty key, the same hex that
  // the first StrData test expects.
  EXPECT_EQ(holder->WriteStrData()[1], "4c6566742c4c656674");

  // Every line but the comments yields an entry with an empty key part, for
  // the property of its path, stored under its name.
  std::vector<std::string> properties, valueNames, wantProperties, wantValueNames;
  for (const std::string& line : holder->Strings()) {
    TWregEntry entry;
    // Comment lines fail to parse and are skipped, so the remaining entries line up one for one
    // with the declared settings.
    if (!ParseEntryLine(line, entry)) continue;
    EXPECT_EQ(entry.keyPart, "");
    properties.push_back(entry.propertyPath);
    valueNames.push_back(entry.valueName);
  }
  for (const test::TDeclaredSetting& setting : test::DeclaredSettings()) {
    wantProperties.emplace_back(setting.path);
    wantValueNames.emplace_back(setting.stored);
  }
  EXPECT_EQ(properties, wantProperties);
  EXPECT_EQ(valueNames, wantValueNames);
}

}  // namespace
}  // namespace zonte
