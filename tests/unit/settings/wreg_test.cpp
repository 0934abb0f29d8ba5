/*
 * Tests TWreg, which moves values between an object and either the registry or an INI file along
 * entry lines of the form 'property path,stored name'. Entry parsing and section naming are
 * checked as plain functions. In the other tests the WregTest fixture builds a fresh TWreg through
 * Storage on the fixed registry path with the control map lines, and the test then saves, loads,
 * deletes or lists through it. Beyond round trips, the tests fix which stored values a load
 * rejects and removes, the fallback from HKEY_LOCAL_MACHINE to HKEY_CURRENT_USER, how hooks feed
 * virtual entries, and how a lost write is reported.
 */
#include "settings/wreg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "settings/proxy_object.h"
#include "settings/settings_call.h"
#include "settings/str_holder.h"
#include "settings/wreg_values.h"
#include "support/scratch_folder.h"

namespace zonte {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using testing::ReadFile;
using testing::TScratchFolder;
using testing::WriteFile;

// Every registry test works under this one path; it is deep enough that Delete acts on it, unlike
// the shallow '\Ab' in the Delete test.
constexpr char kPath[] = "\\Software\\Test maker\\Zonte\\Instance1";

// A REG_SZ as stored: the text and its terminating zero.
std::string Z(const std::string& text) {
  // REG_SZ data holds its terminating zero, so expected registry texts get one appended.
  return text + std::string(1, '\0');
}

// ---- Entry lines and sections

struct EntryCase {
  const char* line;
  bool parsed;
  const char* propertyPath;
  const char* keyPart;
  const char* valueName;
};

TEST(WregEntryTest, ParsesEntryLines) {
  // A line splits at its first ',' (or at ';' when there is no ','), a later ';' starts a comment,
  // and the storage part's last '\' separates the key part from the value name, with leading
  // backslashes dropped and repeated ones collapsed in the key part; blank, comment and
  // empty-property lines do not parse, and a missing storage part gives an empty value name.
  const EntryCase kCases[] = {
      {"gbFormat.ItemIndex,Format", true, "gbFormat.ItemIndex", "", "Format"},
      {"  Left , Left \t", true, "Left", "", "Left"},
      {"Left", true, "Left", "", ""},  // no storage path: skipped by load and save
      {";---short---", false, "", "", ""},
      {"  ; indented comment", false, "", "", ""},
      {"", false, "", "", ""},
      {" \t ", false, "", "", ""},
      {",Value", false, "", "", ""},
      {"Prop;Sub\\Val", true, "Prop", "Sub", "Val"},    // ";" when there is no ","
      {"Prop,Val ; comment", true, "Prop", "", "Val"},  // trailing comment
      {"Prop,Sub;x\\Val", true, "Prop", "", "Sub"},
      {"Prop,\\\\Sub\\\\\\Deep\\Val", true, "Prop", "Sub\\Deep", "Val"},
      {"Prop,Sub\\", true, "Prop", "Sub", ""},
      {"Prop,,x", true, "Prop", "", ",x"},
  };
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(c.line);
    TWregEntry e;
    ASSERT_EQ(ParseEntryLine(c.line, e), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(e.propertyPath, c.propertyPath);
    EXPECT_EQ(e.keyPart, c.keyPart);
    EXPECT_EQ(e.valueName, c.valueName);
  }
}

struct SectionCase {
  const char* keyPart;
  const char* prefix;
  bool commonRule;
  const char* section;
};

TEST(WregEntryTest, BuildsIniSections) {
  // Key parts become dotted section names under the prefix, and backslashes become dots; with
  // commonRule an empty key part means 'Common', except that a prefix ending in '/' or '\' then
  // names the section itself; without commonRule an empty key part gives just the prefix.
  const SectionCase kCases[] = {
      {"", "", true, "Common"},
      {"", "Cfg7", true, "Cfg7.Common"},
      {"", "Cfg7/", true, "Cfg7"},
      {"", "Cfg7\\", true, "Cfg7"},
      {"Sub\\Deep", "Cfg7", true, "Cfg7.Sub.Deep"},
      {"Sub", "Cfg7/", true, "Cfg7.Sub"},
      {"Sub", "", true, "Sub"},
      {"", "", false, ""},
      {"", "Cfg7", false, "Cfg7"},
      {"", "A\\B", true, "A.B.Common"},
  };
  for (const SectionCase& c : kCases) {
    SCOPED_TRACE(std::string(c.keyPart) + " | " + c.prefix);
    EXPECT_EQ(IniSectionName(c.keyPart, c.prefix, c.commonRule), c.section);
  }
}

// ---- Store fixtures

class WregTest : public ::testing::Test {
 protected:
  // The registry is reset before and after each test, so no test sees values left by another.
  void SetUp() override { platform::ResetRegistryStandIn(); }
  void TearDown() override { platform::ResetRegistryStandIn(); }

  // Each call replaces wreg_ with a new TWreg, so a reference taken from an earlier call dangles
  // once Storage is called again; the tests keep using only the latest one.
  TWreg& Storage(const std::string& iniFile = "") {
    wreg_ = std::make_unique<TWreg>(nullptr);
    wreg_->SetRegistryPath(kPath);
    wreg_->SetINIFile(iniFile);
    wreg_->SetComponents(ControlMapLines());
    return *wreg_;
  }

  // Opens the key without creating it, so a missing key or value leaves v default-constructed.
  static RegistryValue Stored(RegistryHive hive, const std::string& name,
                              const std::string& path = kPath) {
    RegistryValue v;
    auto key = RegistryKey::Open(hive, path, false);
    if (key) key->ReadValue(name, v);
    return v;
  }
  static std::string StoredText(RegistryHive hive, const std::string& name) {
    RegistryValue v = Stored(hive, name);
    // Fails the test when the value is not REG_SZ, but still returns its bytes, the zero included.
    EXPECT_EQ(v.type, platform::kRegSz) << name;
    return std::string(v.data.begin(), v.data.end());
  }
  static void Put(const std::string& name, uint32_t type, const std::string& data,
                  RegistryHive hive = RegistryHive::kLocalMachine) {
    // Opens with create, so a value can be planted before any save has made the key.
    RegistryKey::Open(hive, kPath, true)
        ->WriteValue(name, type, data.data(), uint32_t(data.size()));
  }
  static bool Exists(const std::string& name, RegistryHive hive = RegistryHive::kLocalMachine) {
    auto key = RegistryKey::Open(hive, kPath, false);
    return key && key->ValueExists(name);
  }

  // Gives every kind a value unlike its default: texts that need escaping (two leading blanks,
  // '%', '+', a high byte), an empty text, a ';', and lines with blanks and an empty line.
  static void Customise(TProxyCodeObject& o) {
    o.Left = -5;
    o.Top = 0;
    o.gbFormat_ItemIndex = 2;
    o.chkCompact_Checked = false;
    o.chkSendDataSource_Checked = true;
    o.edtAddLeading_Text = "  lead%+ \xE9";
    o.edtItem_Text = "";
    o.edtDataSource_Text = "COM2;COM3";
    o.edtVars_Lines() = {"V1", " V2 spaced ", "", "x=y;z"};
  }
  // Compares every published property, Name and Tag included, through the getter that its kind
  // calls for.
  static void ExpectSame(const TProxyCodeObject& a, const TProxyCodeObject& b) {
    for (const PropertyInfo& p : a.Properties()) {
      SCOPED_TRACE(p.name);
      if (p.kind == PropertyKind::kString)
        EXPECT_EQ(p.getString(a), p.getString(b));
      else if (p.kind == PropertyKind::kStringList)
        EXPECT_EQ(p.getLines(a), p.getLines(b));
      else
        EXPECT_EQ(p.getOrdinal(a), p.getOrdinal(b));
    }
  }

  std::unique_ptr<TWreg> wreg_;
};

TEST_F(WregTest, RegistryRoundTripWithTheTypesOfTheTable) {
  TProxyCodeObject saved(nullptr);
  Customise(saved);
  // With the key absent and HKEY_LOCAL_MACHINE writable, the first root is the one taken.
  EXPECT_TRUE(Storage().Save(&saved));
  EXPECT_EQ(wreg_->RootUsed(), rrHKEY_LOCAL_MACHINE);

  const auto hive = RegistryHive::kLocalMachine;
  // Integers are stored as 4-byte DWORDs, booleans as 'True' or 'False' texts, and texts in the
  // escaped form of EncodeSettingText.
  RegistryValue format = Stored(hive, "Format");
  ASSERT_EQ(format.type, platform::kRegDword);
  ASSERT_EQ(format.data.size(), 4u);
  int32_t x;
  std::memcpy(&x, format.data.data(), 4);
  EXPECT_EQ(x, 2);
  RegistryValue left = Stored(hive, "Left");
  std::memcpy(&x, left.data.data(), 4);
  EXPECT_EQ(x, -5);
  EXPECT_EQ(StoredText(hive, "Compact"), std::string("False\0", 6));
  EXPECT_EQ(StoredText(hive, "Send data source"), std::string("True\0", 5));
  // '  lead%+ é' becomes '++lead%%%2B %C3%A9': the two leading blanks become '++', '%' is doubled,
  // '+' is escaped, the single inner blank stays, and é becomes its UTF-8 escapes.
  EXPECT_EQ(StoredText(hive, "Leading"), Z("++lead%%%2B %C3%A9"));
  // An empty text is written as a lone zero and is not removed.
  EXPECT_EQ(StoredText(hive, "Parser item"), std::string("\0", 1));  // empty, not deleted
  // Every line, the empty one included, gets CR LF after it before escaping, and the single blanks
  // around 'V2 spaced' stay blanks.
  EXPECT_EQ(StoredText(hive, "Vars"), Z("V1%0D%0A V2 spaced %0D%0A%0D%0Ax=y;z%0D%0A"));

  TProxyCodeObject loaded(nullptr);
  EXPECT_TRUE(Storage().Load(&loaded));
  ExpectSame(loaded, saved);
}

TEST_F(WregTest, DefaultsSurviveTheirOwnRoundTripAndStoreTheDocumentedValues) {
  TProxyCodeObject saved(nullptr);
  EXPECT_TRUE(Storage().Save(&saved));
  const auto hive = RegistryHive::kLocalMachine;
  EXPECT_EQ(StoredText(hive, "Compact"), std::string("True\0", 5));
  EXPECT_EQ(StoredText(hive, "Leading"), std::string("#0D#0A\0", 7));
  // Loading this empty text clears the 'stale' line below, so an empty Vars is applied and not
  // skipped.
  EXPECT_EQ(StoredText(hive, "Vars"), std::string("\0", 1));  // no lines: an empty text
  TProxyCodeObject loaded(nullptr);
  loaded.edtVars_Lines() = {"stale"};
  EXPECT_TRUE(Storage().Load(&loaded));
  ExpectSame(loaded, saved);
}

TEST_F(WregTest, SecondRootIsUsedWhenTheFirstRefusesAccess) {
  // With HKEY_LOCAL_MACHINE denied, the save falls back to HKEY_CURRENT_USER, and a later load
  // finds the values there.
  platform::SetRegistryAccessDenied(RegistryHive::kLocalMachine, true);
  TProxyCodeObject saved(nullptr);
  saved.Left = 77;
  EXPECT_TRUE(Storage().Save(&saved));
  EXPECT_EQ(wreg_->RootUsed(), rrHKEY_CURRENT_USER);
  EXPECT_TRUE(Exists("Left", RegistryHive::kCurrentUser));

  TProxyCodeObject loaded(nullptr);
  EXPECT_TRUE(Storage().Load(&loaded));
  EXPECT_EQ(loaded.Left, 77);

  // Neither root usable: false, and nothing is touched.
  platform::SetRegistryAccessDenied(RegistryHive::kCurrentUser, true);
  TProxyCodeObject untouched(nullptr);
  // With both roots denied, load and save answer false and the object keeps its default Left of
  // 314.
  EXPECT_FALSE(Storage().Load(&untouched));
  EXPECT_FALSE(Storage().Save(&saved));
  EXPECT_EQ(untouched.Left, 314);
}

TEST_F(WregTest, LoadNeedsAnExistingKeyAndNoRootMeansNoOperation) {
  TProxyCodeObject o(nullptr);
  // A load never creates the key: with none present it answers false, and neither root gains the
  // path.
  EXPECT_FALSE(Storage().Load(&o));
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kLocalMachine, kPath, false), nullptr);  // not created
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kCurrentUser, kPath, false), nullptr);

  TWreg& w = Storage();
  // rrNone means no root at all, so the save answers false and creates nothing.
  w.SetRegistryRoot(rrNone);
  EXPECT_FALSE(w.Save(&o));
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kCurrentUser, kPath, false), nullptr);
}

TEST_F(WregTest, RegistryValuesThatCannotBeAppliedAreDeletedAndTheRestLoads) {
  // Values that cannot be applied (the wrong type for the property, a short DWORD, an unknown
  // boolean text, [[Null]] for lines, an unsupported type) leave the property as it was and are
  // deleted, while good values load.
  Put("Left", platform::kRegSz, std::string("5\0", 2));             // integer stored as text
  Put("Top", platform::kRegDword, std::string("\x07\0\0\0", 4));    // fine
  Put("Width", platform::kRegBinary, std::string(8, '\0'));         // not a DWORD
  Put("Height", platform::kRegDword, std::string("\x01\x02", 2));   // short DWORD
  Put("Compact", platform::kRegSz, std::string("yes\0", 4));        // no such enumerator
  Put("Add leading", platform::kRegSz, std::string("fALSE\0", 6));  // case does not matter
  Put("Set item", platform::kRegSz, std::string("\0", 1));          // empty: unchanged, kept
  Put("Vars", platform::kRegSz, std::string("[[Null]]\0", 9));
  Put("Leading", platform::kRegMultiSz, std::string("a\0\0", 3));  // unsupported type
  Put("Format", platform::kRegDword, std::string("\x03\0\0\0", 4));
  Put("Parser item", platform::kRegDword, std::string("\x2A\0\0\0", 4));  // read as its text

  TProxyCodeObject o(nullptr);
  o.edtVars_Lines() = {"keep"};
  // The load answers true even though some values were rejected.
  EXPECT_TRUE(Storage().Load(&o));
  EXPECT_EQ(o.Left, 314);
  EXPECT_EQ(o.Top, 7);
  EXPECT_EQ(o.Width, 478);
  EXPECT_EQ(o.Height, 427);
  EXPECT_TRUE(o.chkCompact_Checked);
  EXPECT_FALSE(o.chkAddLeading_Checked);
  EXPECT_TRUE(o.chkSetItem_Checked);
  EXPECT_EQ(o.edtVars_Lines(), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(o.edtAddLeading_Text, "#0D#0A");
  EXPECT_EQ(o.gbFormat_ItemIndex, 3);
  EXPECT_EQ(o.edtItem_Text, "42");

  // Only the rejected values are removed.
  for (const char* gone : {"Left", "Width", "Height", "Compact", "Vars", "Leading"}) {
    EXPECT_FALSE(Exists(gone)) << gone;
  }
  // Applied values and the empty text stay in place.
  for (const char* kept : {"Top", "Add leading", "Set item", "Format", "Parser item"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
}

TEST_F(WregTest, IniRoundTripWithPrefixAndTheDocumentedFileForm) {
  TScratchFolder dir;
  std::string path = dir.File("zonte.ini");
  TProxyCodeObject saved(nullptr);
  Customise(saved);
  TWreg& w = Storage(path);
  // With prefix 'Cfg7' and an empty key part, the section becomes 'Cfg7.Common'.
  w.SetINIFileSectionPrefix("Cfg7");
  EXPECT_TRUE(w.Save(&saved));
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("[Cfg7.Common]\r\n"), std::string::npos) << text;
  // INI values use the same escaped text as the registry, with integers in decimal, booleans as
  // True or False, and an empty text as an empty value.
  EXPECT_NE(text.find("\r\nFormat=2\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCompact=False\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nLeading=++lead%%%2B %C3%A9\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nParser item=\r\n"), std::string::npos);
  // Saving to an INI file leaves the registry untouched.
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kLocalMachine, kPath, false), nullptr);

  TProxyCodeObject loaded(nullptr);
  TWreg& again = Storage(path);
  // The prefix is matched without regard to case on load.
  again.SetINIFileSectionPrefix("cfg7");
  EXPECT_TRUE(again.Load(&loaded));
  ExpectSame(loaded, saved);
}

TEST_F(WregTest, MissingIniFileLoadsFromTheRegistryAndTheNextSaveCreatesIt) {
  TScratchFolder dir;
  std::string path = dir.File("later.ini");
  Put("Left", platform::kRegDword, std::string("\x0B\0\0\0", 4));
  TProxyCodeObject o(nullptr);
  // With the INI file missing, the load reads the registry, and the file is only created by the
  // next save.
  EXPECT_TRUE(Storage(path).Load(&o));
  EXPECT_EQ(o.Left, 11);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(Storage(path).Save(&o));
  EXPECT_NE(ReadFile(path).find("[Common]\r\nLeft=11\r\n"), std::string::npos);
}

// A save that loses a value or the file answers false, however many entries
// reached the store, and names what it lost; the next save that works
// answers true again.
TEST_F(WregTest, ASaveThatLosesSomethingAnswersFalse) {
  TScratchFolder dir;
  TProxyCodeObject o(nullptr);
  // The folder in this path does not exist, so the file cannot be written, and Losses holds one
  // sentence that names the file.
  const std::string unwritable = dir.File("missing folder/zonte.ini");
  TWreg& ini = Storage(unwritable);
  EXPECT_FALSE(ini.Save(&o));
  EXPECT_EQ(ini.Losses(), std::vector<std::string>({"The INI file " + unwritable +
                                                    " could not be written: the changes made "
                                                    "to it were lost"}));

  ASSERT_TRUE(Storage().Save(&o));  // the key exists: the first root is used
  platform::SetRegistryWritesRefused(RegistryHive::kLocalMachine, true);
  TWreg& refused = Storage();
  // With writes refused on the chosen root, each of the 13 values is a loss and the save answers
  // false, although the root was reachable.
  EXPECT_FALSE(refused.Save(&o));
  EXPECT_EQ(refused.Losses().size(), 13u) << "one line per value";
  platform::SetRegistryWritesRefused(RegistryHive::kLocalMachine, false);
  TWreg& working = Storage();
  // Once writes are allowed again, a new TWreg saves with true and an empty Losses.
  EXPECT_TRUE(working.Save(&o));
  EXPECT_TRUE(working.Losses().empty());
}

// INI integers: decimal down to the lowest value of the width, hexadecimal as
// the bit pattern with a sign that negates in two's complement; anything out
// of range or not a number reads as 0.
TEST(WregValuesTest, IniIntegersAtTheEdgesOfTheirWidth) {
  struct IntegerCase {
    const char* text;
    bool wide;
    int64_t value;
  };
  // '$FFFFFFFF' is the 32-bit pattern of -1, which '-' negates to 1; '-0x8000000000000001' is
  // INT64_MIN+1 negated to INT64_MAX, and negating INT64_MIN gives INT64_MIN itself; 2147483648 is
  // too large for 32 bits and 0x100000000 too wide for the pattern, so both give 0.
  const IntegerCase kCases[] = {
      {"2147483647", false, INT32_MAX},
      {"-2147483648", false, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$FFFFFFFF", false, -1},
      {"-$FFFFFFFF", false, 1},
      {"0x100000000", false, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", true, 0},
      {"-9223372036854775809", true, 0},
      {"$8000000000000000", true, INT64_MIN},
      {"-$8000000000000000", true, INT64_MIN},
      {"-0x8000000000000001", true, INT64_MAX},
      {"$10000000000000000", true, 0},
      {"-", true, 0},
      {"12a", true, 0},
  };
  for (const IntegerCase& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + (c.wide ? " (64 bits)" : " (32 bits)"));
    EXPECT_EQ(wreg::ParseIniInteger(c.text, c.wide), c.value);
  }
}

TEST_F(WregTest, IniValuesThatCannotBeAppliedStayInTheFile) {
  TScratchFolder dir;
  std::string path = dir.File("bad.ini");
  const std::string content =
      "[Common]\nLeft=12abc\nTop=0x1F\nWidth=$10\nHeight=-3\nFormat=99999999999\n"
      "Compact=yes\nAdd leading= false \nVars=[[Null]]\nLeading=  +a+  \n";
  WriteFile(path, content);
  TProxyCodeObject o(nullptr);
  // Where the registry rejects and deletes, the INI load reads bad numbers as 0, reads '0x' and
  // '$' hex and negative decimals, trims booleans and matches them without regard to case, turns
  // [[Null]] into no lines, and decodes the trimmed '+a+' to ' a '.
  EXPECT_TRUE(Storage(path).Load(&o));
  EXPECT_EQ(o.Left, 0);  // no number: 0
  EXPECT_EQ(o.Top, 31);
  EXPECT_EQ(o.Width, 16);
  EXPECT_EQ(o.Height, -3);
  EXPECT_EQ(o.gbFormat_ItemIndex, 0);
  EXPECT_TRUE(o.chkCompact_Checked);
  EXPECT_FALSE(o.chkAddLeading_Checked);
  EXPECT_TRUE(o.edtVars_Lines().empty());
  EXPECT_EQ(o.edtAddLeading_Text, " a ");
  EXPECT_EQ(ReadFile(path), content);  // nothing was changed, nothing written
}

TEST_F(WregTest, ATrailingBlankIsLostInIniFilesButNotInTheRegistry) {
  TScratchFolder dir;
  TProxyCodeObject o(nullptr);
  // The INI reader trims values, so the single trailing blank of 'item ' is lost there, while the
  // registry gives the text back as stored.
  o.edtItem_Text = "item ";
  EXPECT_TRUE(Storage(dir.File("a.ini")).Save(&o));
  EXPECT_TRUE(Storage().Save(&o));
  TProxyCodeObject fromIni(nullptr), fromRegistry(nullptr);
  EXPECT_TRUE(Storage(dir.File("a.ini")).Load(&fromIni));
  EXPECT_TRUE(Storage().Load(&fromRegistry));
  EXPECT_EQ(fromIni.edtItem_Text, "item");
  EXPECT_EQ(fromRegistry.edtItem_Text, "item ");
}

TEST_F(WregTest, HooksDecideAndVirtualEntriesGoThroughThem) {
  TProxyCodeObject o(nullptr);
  TWreg& w = Storage();
  // Two real properties, a path whose first part names nothing, and a name that has no property.
  w.SetComponents({"Left,Left", "Top,Top", "Missing.Prop,Virtual", "NoSuchProp,Nothing"});
  std::vector<std::string> seen;
  // The hook sees each property path with '.' turned into '_', its index, and the require, virtual
  // and kind flags it may change; clearing require drops 'Top', and 'Missing_Prop' is made a
  // required text.
  w.BeforeProcessItem = [&](TWreg&, const std::string& name, int32_t index, bool& require,
                            bool& isVirtual, TTypeKind& kind) {
    seen.push_back(name + "@" + std::to_string(index) + (require ? "+" : "-") +
                   (isVirtual ? "v" : "p") + std::to_string(int(kind)));
    if (name == "Top") require = false;
    if (name == "Missing_Prop") {
      require = true;
      kind = TTypeKind::tkLString;
    }
  };
  std::string received;
  w.GetValue = [](TWreg&, const std::string&, int32_t, ole::Variant& v) {
    v = ole::Variant::FromAnsi("a  b");
  };
  w.SetValue = [&](TWreg&, const std::string&, int32_t, const ole::Variant& v) {
    EXPECT_TRUE(ole::ToAnsi(v, received));
  };
  EXPECT_TRUE(w.Save(&o));
  // Found properties and unknown names all arrive required and not virtual, and the unknown ones
  // arrive with kind 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"Left@0+p1", "Top@1+p1", "Missing_Prop@2+p0",
                                            "NoSuchProp@3+p0"}));
  // On a settings object the root is the target even of unknown names, so
  // the hook cannot make such an entry virtual by naming a kind.
  EXPECT_FALSE(Exists("Top"));
  // Neither the unknown names nor the dropped Top reach the registry, yet the save answered true.
  EXPECT_FALSE(Exists("Nothing"));
  EXPECT_FALSE(Exists("Virtual"));  // a target exists: the unknown property is not stored

  // Without a root object every entry is virtual.
  const TGetValueProc getValue = w.GetValue;
  const TSetValueProc setValue = w.SetValue;
  // This call destroys w's TWreg, which is why its hooks were copied out just before.
  TWreg& v = Storage();
  v.SetComponents({"Any.Thing,Virtual"});
  // With a null root each entry arrives virtual and not required, so the hook must set require and
  // a kind for the entry to be saved through GetValue and loaded through SetValue.
  v.BeforeProcessItem = [](TWreg&, const std::string&, int32_t, bool& require, bool& isVirtual,
                           TTypeKind& kind) {
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(require);
    require = true;
    kind = TTypeKind::tkLString;
  };
  v.GetValue = getValue;
  v.SetValue = setValue;
  EXPECT_TRUE(v.Save(nullptr));
  // GetValue's 'a  b' is stored as the escaped 'a+ b', and the load decodes it and hands 'a  b' to
  // SetValue.
  EXPECT_EQ(StoredText(RegistryHive::kLocalMachine, "Virtual"), std::string("a+ b\0", 5));
  EXPECT_TRUE(v.Load(nullptr));
  EXPECT_EQ(received, "a  b");
}

TEST_F(WregTest, VirtualNumbersKeepTheirTypeAndAnEmptyValueDeletes) {
  TWreg& w = Storage();
  w.SetComponents({"Count,Count", "Ratio,Ratio"});
  w.BeforeProcessItem = [](TWreg&, const std::string& name, int32_t, bool& require, bool&,
                           TTypeKind& kind) {
    require = true;
    // The stored type follows the kind: a DWORD for the integer Count and REG_BINARY for the float
    // Ratio.
    kind = name == "Count" ? TTypeKind::tkInteger : TTypeKind::tkFloat;
  };
  ole::Variant count = ole::Variant::FromInt32(42);
  ole::Variant ratio = ole::Variant::FromDouble(0.5);
  w.GetValue = [&](TWreg&, const std::string& name, int32_t, ole::Variant& v) {
    v = name == "Count" ? count : ratio;
  };
  std::vector<std::pair<std::string, double>> received;
  w.SetValue = [&](TWreg&, const std::string& name, int32_t, const ole::Variant& v) {
    double x = 0;
    EXPECT_TRUE(ole::ToDouble(v, x));
    // 3 and 5 are the OLE variant types of a 32-bit integer and a double, so each value comes back
    // as the type it was saved with.
    received.emplace_back(name + ":" + std::to_string(int(v.vt)), x);
  };
  EXPECT_TRUE(w.Save(nullptr));
  EXPECT_EQ(Stored(RegistryHive::kLocalMachine, "Count").type, platform::kRegDword);
  EXPECT_EQ(Stored(RegistryHive::kLocalMachine, "Ratio").type, platform::kRegBinary);
  EXPECT_TRUE(w.Load(nullptr));
  EXPECT_EQ(received,
            (std::vector<std::pair<std::string, double>>{{"Count:3", 42}, {"Ratio:5", 0.5}}));

  // An empty Variant from GetValue makes the save delete Count, while Ratio stays.
  count = ole::Variant();  // Empty: the stored value goes
  EXPECT_TRUE(w.Save(nullptr));
  EXPECT_FALSE(Exists("Count"));
  EXPECT_TRUE(Exists("Ratio"));
}

// A plain component root: "Child.Caption" walks to the owned component.
class Labelled : public TComponent {
 public:
  using TComponent::TComponent;
  // Built once on first use, the table adds Caption, Ratio and Self, an object property that
  // returns the component itself, so a path can step through an object property and back.
  const PropertyTable& Properties() const override {
    static const PropertyTable kTable = [] {
      PropertyTable t = TComponent::ClassProperties();
      t.push_back(Published<Labelled>::String(
          "Caption", [](const Labelled& l) { return l.caption; },
          [](Labelled& l, const std::string& v) { l.caption = v; }));
      t.push_back(Published<Labelled>::Float(
          "Ratio", [](const Labelled& l) { return l.ratio; },
          [](Labelled& l, double v) { l.ratio = v; }));
      t.push_back(Published<Labelled>::Object(
          "Self", [](const Labelled& l) { return const_cast<Labelled*>(&l); }));
      return t;
    }();
    return kTable;
  }
  std::string caption;
  double ratio = 0;
};

TEST_F(WregTest, ComponentRootsResolveOwnedComponentsAndObjectProperties) {
  TScratchFolder dir;
  TComponent form(nullptr);
  auto* child = new Labelled(&form);
  child->SetName("Child");
  child->caption = "Hello";
  child->ratio = 2.5;
  TWreg& w = Storage();
  // 'Child.Caption' finds the owned component by name, 'Child.Self.Ratio' walks through the object
  // property, and 'Tag' is the root's own property.
  w.SetComponents(
      {"Child.Caption,Texts\\Caption", "Child.Self.Ratio,Ratio", "Tag,Tag", "Ghost.Caption,Ghost"});
  form.SetTag(9);
  EXPECT_TRUE(w.Save(&form));
  RegistryValue ratio = Stored(RegistryHive::kLocalMachine, "Ratio");
  // A double is stored as its 8 raw bytes of type REG_BINARY.
  ASSERT_EQ(ratio.type, platform::kRegBinary);
  double d;
  std::memcpy(&d, ratio.data.data(), 8);
  EXPECT_EQ(d, 2.5);
  // The key part 'Texts' becomes a subkey under the base path.
  EXPECT_EQ(Stored(RegistryHive::kLocalMachine, "Caption", std::string(kPath) + "\\Texts").type,
            platform::kRegSz);

  // Components returns the entry list, and Load takes it as a second argument in place of the list
  // set on the new TWreg.
  const std::vector<std::string> entries = w.Components();
  child->caption.clear();
  child->ratio = 0;
  form.SetTag(0);
  EXPECT_TRUE(Storage().Load(&form, &entries));
  EXPECT_EQ(child->caption, "Hello");
  EXPECT_EQ(child->ratio, 2.5);
  EXPECT_EQ(form.Tag(), 9);

  // The same through an INI file: floats as text, key parts as sections.
  std::string path = dir.File("form.ini");
  TWreg& ini = Storage(path);
  ini.SetComponents(entries);
  EXPECT_TRUE(ini.Save(&form));
  std::string text = ReadFile(path);
  // In the INI file the key part becomes the section name, and entries without one go to Common.
  EXPECT_NE(text.find("[Texts]\r\nCaption=Hello\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Ratio=2.5\r\n"), std::string::npos);
  // The file is replaced by hand with a decimal comma, and the load still reads 1.25.
  WriteFile(path, "[Common]\nRatio=1,25\n");
  EXPECT_TRUE(ini.Load(&form));
  EXPECT_EQ(child->ratio, 1.25);
}

TEST_F(WregTest, DeleteRemovesDeepValuesSubKeysAndEmptyKeys) {
  const std::string base = kPath;
  // A value under Sub and a three-level tree without values are planted next to a value that must
  // stay.
  RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\Sub", true)
      ->WriteValue("Val", platform::kRegSz, "x", 2);
  RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\Tree\\Inner\\Deeper", true);
  Put("Keep", platform::kRegSz, std::string("k\0", 2));
  TWreg& w = Storage();
  // A storage part that names a value deletes it along with the key it leaves empty, one that
  // names a key deletes it with its subkeys, and comment lines are skipped.
  EXPECT_TRUE(w.Delete({"x,Sub\\Val", "x,Tree", ";comment"}));
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\Sub", false), nullptr);
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\Tree", false), nullptr);
  EXPECT_TRUE(Exists("Keep"));
  EXPECT_EQ(w.Components(), ControlMapLines());  // the entry list is put back

  // Paths too close to the root are left alone.
  TWreg& shallow = Storage();
  shallow.SetRegistryPath("\\Ab");
  RegistryKey::Open(RegistryHive::kLocalMachine, "\\Ab", true)->WriteValue("V", 1, "x", 2);
  // Delete still answers true for '\Ab' but leaves V in place.
  EXPECT_TRUE(shallow.Delete({"x,V"}));
  EXPECT_TRUE(RegistryKey::Open(RegistryHive::kLocalMachine, "\\Ab", false)->ValueExists("V"));
}

TEST_F(WregTest, IniDeleteErasesSubSectionsOrTheKey) {
  TScratchFolder dir;
  std::string path = dir.File("d.ini");
  // With prefix P, 'A' has sections [P.A] and below (case aside), so those are erased and the key
  // A in [P] stays; 'B' has none, so the key B leaves [P]; [P.AB] only shares the start of the
  // name and [Common] is outside the prefix, so both stay.
  WriteFile(path, "[P]\nA=1\nB=2\n[P.A]\nx=1\n[p.a.deep]\ny=2\n[P.AB]\nz=3\n[Common]\nB=1\n");
  TWreg& w = Storage(path);
  w.SetINIFileSectionPrefix("P");
  EXPECT_TRUE(w.Delete({"x,A", "x,B"}));
  EXPECT_EQ(ReadFile(path), "[P]\r\nA=1\r\n[P.AB]\r\nz=3\r\n[Common]\r\nB=1\r\n");
}

TEST_F(WregTest, ListsKeyAndValueNames) {
  const std::string base = kPath;
  RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\One", true);
  RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\Two", true);
  Put("V1", platform::kRegSz, std::string("a\0", 2));
  RegistryKey::Open(RegistryHive::kLocalMachine, base + "\\One", true)
      ->WriteValue("Inner", platform::kRegSz, "b", 2);
  std::vector<std::string> keys;
  // GetKeyNames lists the subkeys under the base path.
  EXPECT_TRUE(Storage().GetKeyNames(keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"One", "Two"}));
  // The entries' key parts are visited in turn, and the vector is replaced by the value names
  // found: V1 at the base and Inner under One.
  std::vector<std::string> values = {"x,V", "x,One\\V"};
  EXPECT_TRUE(Storage().GetValueNames(values));
  EXPECT_EQ(values, (std::vector<std::string>{"V1", "Inner"}));

  TScratchFolder dir;
  std::string path = dir.File("l.ini");
  // With prefix Cfg7, sections starting with 'Cfg7.' give their next dotted part once each, case
  // aside, so Sub.Deep and sub.other both give Sub, while Cfg7Other and X lie outside.
  WriteFile(path, "[Cfg7.Common]\nA=1\nb=2\n[Cfg7.Sub.Deep]\n[cfg7.sub.other]\n[Cfg7Other]\n[X]\n");
  TWreg& ini = Storage(path);
  ini.SetINIFileSectionPrefix("Cfg7");
  keys.clear();
  EXPECT_TRUE(ini.GetKeyNames(keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"Common", "Sub"}));
  values = {"x,Name"};
  // Value names come from Cfg7.Common, the section of an empty key part.
  EXPECT_TRUE(ini.GetValueNames(values));
  EXPECT_EQ(values, (std::vector<std::string>{"A", "b"}));
  TWreg& all = Storage(path);
  keys.clear();
  EXPECT_TRUE(all.GetKeyNames(keys));
  // Without a prefix, all five sections are listed.
  EXPECT_EQ(keys.size(), 5u);
}

TEST_F(WregTest, CustomStoreFindsAndStoresNothing) {
  TProxyCodeObject o(nullptr);
  o.Left = 1;
  // '$CUSTOM$' sends values to neither store: the save answers true, the load finds nothing, and
  // no registry key appears.
  EXPECT_TRUE(Storage("$CUSTOM$").Save(&o));  // entries reach the (empty) write step
  EXPECT_FALSE(Storage("$CUSTOM$").Load(&o));
  EXPECT_EQ(RegistryKey::Open(RegistryHive::kLocalMachine, kPath, false), nullptr);
}

TEST_F(WregTest, SettingsCallRunsTheNumberedOperations) {
  TSettingsLocation location;
  location.registryPath = kPath;
  std::vector<std::string> map = ControlMapLines();
  TProxyCodeObject o(nullptr);
  o.Width = 1000;
  // Without a map the call answers false, and with one, soSave and soLoad run a save and a load on
  // the given location.
  EXPECT_FALSE(RunSettingsOperation(location, soSave, nullptr, nullptr, nullptr, &o));
  EXPECT_TRUE(RunSettingsOperation(location, soSave, &map, nullptr, nullptr, &o));
  TProxyCodeObject back(nullptr);
  EXPECT_TRUE(RunSettingsOperation(location, soLoad, &map, nullptr, nullptr, &back));
  EXPECT_EQ(back.Width, 1000);
  // An operation number outside the known ones answers false.
  EXPECT_FALSE(
      RunSettingsOperation(location, TSettingsOperation(7), &map, nullptr, nullptr, &back));
  std::vector<std::string> names = {"x,V"};
  // soGetValueNames works without an object and returns the 13 names of the values just saved.
  EXPECT_TRUE(RunSettingsOperation(location, soGetValueNames, &names, nullptr, nullptr, nullptr));
  EXPECT_EQ(names.size(), 13u);

  TScratchFolder dir;
  std::string file = dir.File("given.ini");
  // A file name passed in sends the save to that file, so Width lands there.
  EXPECT_TRUE(RunSettingsOperation(location, soSave, &map, nullptr, &file, &o));
  EXPECT_NE(ReadFile(file).find("Width=1000"), std::string::npos);
}

}  // namespace
}  // namespace zonte
