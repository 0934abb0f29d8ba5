// The params list: search keys and ranges, packets and row markers, adding,
// copying, deleting, value conversion and the object layout a host reads.
#include "params/params_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"

namespace zonte {
namespace {

// Wraps a 32-bit integer in a Variant so that test cases can give values briefly. Fill hands out
// 1, 2, 3 and so on in this form.
ole::Variant Int(int32_t x) {
  return ole::Variant::FromInt32(x);
}
// A null Variant is the value a row marker carries, as the marker checks in
// RowMarkersAreNotDoubled assert.
ole::Variant Marker() {
  return ole::Variant::Null();
}

// Reads a BSTR variant's characters, taking the length from SysStringLen rather than from a
// terminating zero. A null bstrVal reads as the empty text. A wrong type is recorded as a failure,
// but the read still goes ahead.
std::u16string WideOf(const ole::RawVariant& v) {
  EXPECT_EQ(v.vt, ole::kVtBstr);
  return v.bstrVal ? std::u16string(v.bstrVal, ole::SysStringLen(v.bstrVal)) : u"";
}

// Builds a list from names; "|" stands for a row marker.
void Fill(TtovParamsList& list, const std::vector<std::string>& names) {
  // Only named items take a number, so markers use up no value. For example, {"a", "|", "b"} gives
  // a=1 and b=2.
  int n = 0;
  for (const std::string& name : names) {
    if (name == "|")
      list.AddRowMarker();
    else
      list.Add(name, Int(++n));
  }
}

// Turns a list back into Fill's notation, so that a whole order, markers included, can be compared
// against one expected vector.
std::vector<std::string> NamesOf(const TtovParamsList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i)
    names.push_back(list.Items(i)->IsRowMarker() ? "|" : std::string(list.Items(i)->Name()));
  return names;
}

// The list is 0 " Temp", 1 "TEMP", 2 "a", 3 "b", 4 marker, 5 "c", 6 "a", 7 marker. A last of -1
// searches to the end. A last of -2 ends at the packet boundary after first. So "c" from 0 stops
// at the marker at 4 and is not found, while from 5 it is found at once. The range 3..5 holds no
// "a". The range -5..100 is clamped to 0..7.
TEST(ParamsListSearch, KeysAndRanges) {
  TtovParamsList list;
  Fill(list, {" Temp", "TEMP", "a", "b", "|", "c", "a", "|"});
  struct Case {
    const char* name;
    int first, last, expected;
  } cases[] = {
      {"Temp", 0, -1, 1},       // case-insensitive, but blanks belong to the name
      {" temp", 0, -1, 0},      //
      {"a", 0, -1, 2},          // first of two
      {"a", 3, -1, 6},          // first past it finds the other
      {"a", -5, 100, 2},        // range clamped
      {"a", 3, 5, -1},          // range ends before the second
      {"c", 0, -2, -1},         // -2 stops at the packet's marker
      {"c", 5, -2, 5},          //
      {"$NEW_ROW$", 0, -2, 4},  // the marker itself is still compared
      {"a", 4, 2, -1},          // empty range
      {"missing", 0, -1, -1},
  };
  // Each case goes through both IndexOf and FindItem. FindItem must give the item at that index,
  // or null when IndexOf gives -1.
  for (const Case& c : cases) {
    EXPECT_EQ(list.IndexOf(c.name, c.first, c.last), c.expected)
        << c.name << " " << c.first << ".." << c.last;
    TtovParamsListItem* found = list.FindItem(c.name, c.first, c.last);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : list.Items(c.expected)) << c.name;
  }
}

// The stored key lowers letters outside ASCII as well. The query is also lowered before it is
// compared, so both the lower and the mixed-case spelling resolve to index 0.
TEST(ParamsListSearch, KeyIsAnsiLowerCaseOfAllLetters) {
  TtovParamsList list;
  list.Add("\xC4PFEL", Int(1));  // "ÄPFEL" in code page 1252
  EXPECT_EQ(list.Items(0)->Key(), "\xE4pfel");
  EXPECT_EQ(list.IndexOf("\xE4pfel"), 0);
  EXPECT_EQ(list.IndexOf("\xC4Pfel"), 0);
}

// A miss makes GetValue return an empty variant, and GetValueDef return the default it was given,
// in its original ANSI type.
TEST(ParamsListSearch, EmptyListFindsNothing) {
  TtovParamsList list;
  EXPECT_EQ(list.IndexOf("x"), -1);
  EXPECT_EQ(list.FindItem("x"), nullptr);
  EXPECT_EQ(list.GetValue("x").vt, ole::kVtEmpty);
  ole::Variant def = ole::Variant::FromAnsi("def");
  ole::Variant got = list.GetValueDef("x", def);
  EXPECT_EQ(got.vt, ole::kVtString);  // the default comes back unchanged
  EXPECT_STREQ(got.pszVal, "def");
}

// NextPacket gives, in last, the index of the first row marker at or after start, or the final
// index when none follows; endsWithMarker tells which. A negative start is treated as 0, so -3
// behaves like 0. A start at or past Count returns false, and last keeps its prior value.
TEST(ParamsListPackets, NextPacket) {
  struct Case {
    std::vector<std::string> names;
    int start;
    bool result;
    int last;
    bool endsWithMarker;
  } cases[] = {
      {{"a", "b", "|", "c", "|"}, 0, true, 2, true},
      {{"a", "b", "|", "c", "|"}, 3, true, 4, true},
      {{"a", "b", "|", "c", "|"}, 5, false, -7, false},
      {{"a", "b", "|", "c", "|"}, -3, true, 2, true},
      {{"a", "b"}, 0, true, 1, false},
      {{}, 0, false, -7, false},
  };
  for (const Case& c : cases) {
    TtovParamsList list;
    Fill(list, c.names);
    // -7 cannot be a real index, so a last that was never written shows up as a mismatch.
    int last = -7;
    bool marker = false;
    EXPECT_EQ(list.NextPacket(c.start, last, marker), c.result) << c.start;
    EXPECT_EQ(last, c.last) << c.start;  // not written when there is no packet
    EXPECT_EQ(marker, c.endsWithMarker) << c.start;
  }
}

// The second marker is made by hand with Add, which skips AddRowMarker's check against doubling,
// so the list is a, marker, marker. The first packet runs 0..1 and stops at the first marker. The
// next search starts at 2, which is itself a marker, so that packet is 2..2. At 3, NextPacket
// returns false.
TEST(ParamsListPackets, AdjacentMarkersMakeAPacketOfTheSecondAlone) {
  TtovParamsList list;
  list.Add("a", Int(1));
  list.AddRowMarker();
  list.Add(kRowMarkerName, Marker())->SetParamType(kRowMarkerParamType);
  std::vector<std::pair<int, int>> packets;
  int start = 0, last = 0;
  bool marker = false;
  while (list.NextPacket(start, last, marker)) {
    packets.emplace_back(start, last);
    start = last + 1;
  }
  EXPECT_EQ(packets, (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}}));
}

// AddRowMarker adds nothing when the last item is already a marker. AppendPacket copies the
// source's items and adds a closing marker only if the source did not end with one. An empty or
// null source changes nothing, so the count stays 5.
TEST(ParamsListPackets, RowMarkersAreNotDoubled) {
  TtovParamsList list;
  list.AddRowMarker();
  list.AddRowMarker();
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"|"}));
  const TtovParamsListItem* marker = list.Items(0);
  EXPECT_EQ(marker->Name(), "$NEW_ROW$");
  EXPECT_EQ(marker->ParamType(), 0xFF01);
  EXPECT_EQ(marker->Value().vt, ole::kVtNull);
  EXPECT_EQ(marker->State(), 2);

  TtovParamsList source;
  Fill(source, {"x", "|"});
  list.AppendPacket(&source);  // ends with a marker already: no second one
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"|", "x", "|"}));
  TtovParamsList open;
  Fill(open, {"y"});
  list.AppendPacket(&open);
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"|", "x", "|", "y", "|"}));
  TtovParamsList empty;
  list.AppendPacket(&empty);
  list.AppendPacket(nullptr);
  EXPECT_EQ(list.Count(), 5);
}

// Names made only of blanks and control bytes are refused by Add, Insert and SetValue, each
// returning null. Any other name is stored byte for byte, surrounding spaces and inner control
// bytes included. So " x " is found by " X " but not by "x".
TEST(ParamsListAdd, BlankNamesAddNothingOtherNamesStayAsGiven) {
  TtovParamsList list;
  for (const char* blank : {"", "  ", "\t\r\n", "\x01\x1F "})
    EXPECT_EQ(list.Add(blank, Int(1)), nullptr) << static_cast<int>(blank[0]);
  EXPECT_EQ(list.Insert(0, " ", Int(1)), nullptr);
  EXPECT_EQ(list.SetValue(" ", Int(1), true), nullptr);
  EXPECT_EQ(list.Count(), 0);

  TtovParamsListItem* padded = list.Add(" x ", Int(1));
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(padded->Name(), " x ");
  EXPECT_EQ(list.IndexOf("x"), -1);
  EXPECT_EQ(list.IndexOf(" X "), 0);
  TtovParamsListItem* control = list.Add("\x01y\x7F", Int(2));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Name(), "\x01y\x7F");
  // Names are not unique.
  list.Add(" x ", Int(3));
  EXPECT_EQ(list.Count(), 3);
}

TEST(ParamsListAdd, ValuesTakeTheirListForm) {
  TtovParamsList list;
  // A one-byte unsigned value keeps its type. An ANSI text is widened into a BSTR, converting its
  // characters.
  ole::Variant byte = ole::Variant::FromInteger(ole::kVtUI1, 200);
  EXPECT_EQ(list.Add("byte", byte)->Value().vt, ole::kVtUI1);
  EXPECT_EQ(list.Items(0)->Value().bVal, 200);
  EXPECT_EQ(WideOf(list.Add("ansi", ole::Variant::FromAnsi("Gr\xFC\xDF"
                                                           "e"))
                       ->Value()),
            u"Grüße");
  // The state records whether the value was empty, but Add always leaves 2.
  EXPECT_EQ(list.Add("empty", ole::Variant())->State(), 2);
  // Built directly, an item's State is 0 for an empty or null value and 2 for any other value, and
  // its ParamType starts at 0.
  EXPECT_EQ(TtovParamsListItem("x", ole::Variant()).State(), 0);
  EXPECT_EQ(TtovParamsListItem("x", ole::Variant::Null()).State(), 0);
  EXPECT_EQ(TtovParamsListItem("x", Int(0)).State(), 2);
  EXPECT_EQ(TtovParamsListItem("x", Int(0)).ParamType(), 0);
}

// Insert places the item before the given index, and an index equal to Count appends. The list
// goes a,c → a,b,c → a,b,c,d → _,a,b,c,d. With five items, -1 and 6 fall outside 0..5 and raise
// EListError with the index in the message. The count is unchanged after both.
TEST(ParamsListAdd, InsertPlacesBeforeAndChecksTheIndex) {
  TtovParamsList list;
  Fill(list, {"a", "c"});
  list.Insert(1, "b", Int(9));
  list.Insert(3, "d", Int(9));
  list.Insert(0, "_", Int(9));
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"_", "a", "b", "c", "d"}));
  for (int bad : {-1, 6}) {
    try {
      list.Insert(bad, "e", Int(1));
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_EQ(list.Count(), 5);
}

// SetValue looks up the first item by key, so "A" hits index 0, not index 2. It replaces only the
// value, keeping ParamType and State. Without a match it appends a new item when create is true
// and returns null otherwise.
TEST(ParamsListSetValue, FindsFirstOrCreates) {
  TtovParamsList list;
  Fill(list, {"a", "b", "a"});
  list.Items(0)->SetParamType(5);
  list.Items(0)->SetState(7);
  EXPECT_EQ(list.SetValue("missing", Int(1), false), nullptr);
  EXPECT_EQ(list.Count(), 3);

  TtovParamsListItem* a = list.SetValue("A", ole::Variant::FromAnsi("new"), false);
  EXPECT_EQ(a, list.Items(0));
  EXPECT_EQ(WideOf(a->Value()), u"new");
  EXPECT_EQ(a->ParamType(), 5);  // attributes stay
  EXPECT_EQ(a->State(), 7);

  TtovParamsListItem* created = list.SetValue("z", Int(42), true);
  ASSERT_EQ(created, list.Items(3));
  EXPECT_EQ(created->Name(), "z");
  EXPECT_EQ(created->Value().vt, ole::kVtI4);
  EXPECT_EQ(created->Value().lVal, 42);
}

// AddCopy duplicates the key even when it was set apart from the name, along with ParamType, State
// and value. A marker stays a marker. A null item returns null and adds nothing.
TEST(ParamsListCopy, AddCopyKeepsAttributesAndMarkers) {
  TtovParamsList source;
  Fill(source, {"a", "|"});
  source.Items(0)->SetKey("custom key");
  source.Items(0)->SetParamType(19);
  source.Items(0)->SetState(0);

  TtovParamsList target;
  EXPECT_EQ(target.AddCopy(nullptr), nullptr);
  TtovParamsListItem* copy = target.AddCopy(source.Items(0));
  EXPECT_EQ(copy->Key(), "custom key");
  EXPECT_EQ(copy->ParamType(), 19);
  EXPECT_EQ(copy->State(), 0);
  EXPECT_EQ(copy->Value().lVal, 1);
  EXPECT_TRUE(target.AddCopy(source.Items(1))->IsRowMarker());
}

// AddItemsRange copies the clamped inclusive range. It returns false only for a null or empty
// source, so the reversed range 3..1 still returns true and copies nothing.
TEST(ParamsListCopy, AddItemsAndRanges) {
  TtovParamsList source;
  Fill(source, {"a", "b", "c", "d"});
  TtovParamsList empty;
  struct Case {
    const TtovParamsList* source;
    int first, last;
    bool result;
    std::vector<std::string> added;
  } cases[] = {
      {nullptr, 0, -1, false, {}},       {&empty, 0, -1, false, {}},
      {&source, 1, 2, true, {"b", "c"}}, {&source, -4, 99, true, {"a", "b", "c", "d"}},
      {&source, 3, 1, true, {}},
  };
  for (const Case& c : cases) {
    TtovParamsList target;
    EXPECT_EQ(target.AddItemsRange(c.source, c.first, c.last), c.result);
    EXPECT_EQ(NamesOf(target), c.added);
  }
  TtovParamsList target;
  EXPECT_FALSE(target.AddItems(nullptr));
  EXPECT_FALSE(target.AddItems(&empty));
  EXPECT_TRUE(target.AddItems(&source));
  // The eight expected names show that copying a list into itself does not pick up the items it
  // appends along the way.
  EXPECT_TRUE(target.AddItems(&target));  // appends its own items once
  EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"a", "b", "c", "d", "a", "b", "c", "d"}));
  // Copies own their values: the source may go.
  source.Clear();
  EXPECT_EQ(target.Items(3)->Value().lVal, 4);
}

// A list whose signature is gone (freed, or not a list at all) is refused
// with the assertion the host's developers know.
TEST(ParamsListFailures, WrongSignatureRaisesTheAssertion) {
  // The four bytes at offset 16 are saved and overwritten with zero. Every search, SetValue and
  // copy call on that list then raises EAssertionFailed. The target stays empty, so no partial
  // copy is left behind. The saved bytes are written back before the list is destroyed.
  TtovParamsList list;
  Fill(list, {"a"});
  int32_t saved;
  std::memcpy(&saved, reinterpret_cast<char*>(&list) + 16, 4);
  const int32_t dead = 0;
  std::memcpy(reinterpret_cast<char*>(&list) + 16, &dead, 4);
  TtovParamsList target;
  struct Case {
    std::function<void()> call;
    int line;
  } cases[] = {
      {[&] { list.IndexOf("a"); }, 764},       {[&] { list.FindItem("a"); }, 764},
      {[&] { list.GetValue("a"); }, 764},      {[&] { list.SetValue("a", Int(1), true); }, 764},
      {[&] { target.AddItems(&list); }, 1008}, {[&] { target.AddItemsRange(&list, 0, -1); }, 1031},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no assertion for line " << c.line;
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(std::string(e.what()),
                "Assertion failure (tovShared\\Public\\Common\\tovParamLst, "
                "line " +
                    std::to_string(c.line) + ")");
    }
  }
  EXPECT_EQ(target.Count(), 0);
  std::memcpy(reinterpret_cast<char*>(&list) + 16, &saved, 4);
}

// Delete ignores indexes at or above Count but asserts on a negative one. SetItem asserts on an
// index not below Count. Items returns null outside 0..Count-1.
TEST(ParamsListFailures, DeleteAndSetItemIndexes) {
  TtovParamsList list;
  Fill(list, {"a", "b", "c"});
  list.Delete(3);  // not below the count: ignored
  list.Delete(100);
  EXPECT_EQ(list.Count(), 3);
  list.Delete(1);
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"a", "c"}));
  EXPECT_THROW(list.Delete(-1), EAssertionFailed);
  EXPECT_THROW(list.SetItem(2, nullptr), EAssertionFailed);
  EXPECT_EQ(list.Items(-1), nullptr);
  EXPECT_EQ(list.Items(2), nullptr);

  // SetItem does not free what it replaces: the caller took it out.
  TtovParamsListItem* taken = list.Items(0);
  list.SetItem(0, list.Items(1));
  list.SetItem(1, taken);
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"c", "a"}));
}

// A marker follows every hundredth item, which makes 50 markers, and "middle" brings the total to
// 5051. Item i sits at i + i/100, so item4999 is at 5048, and the insert before it moves it to
// 5049. The last marker closes the list, so there are exactly 50 packets.
TEST(ParamsListSize, ThousandsOfItems) {
  TtovParamsList list;
  for (int i = 0; i < 5000; ++i) {
    list.Add("item" + std::to_string(i), Int(i));
    if (i % 100 == 99) list.AddRowMarker();
  }
  list.Insert(2500, "middle", Int(-1));
  EXPECT_EQ(list.Count(), 5051);
  EXPECT_EQ(list.IndexOf("ITEM4999"), 5049);
  EXPECT_EQ(list.FindItem("middle")->Value().lVal, -1);
  int packets = 0, start = 0, last = 0;
  bool marker = false;
  while (list.NextPacket(start, last, marker)) {
    ++packets;
    start = last + 1;
  }
  EXPECT_EQ(packets, 50);
  while (list.Count() > 10) list.Delete(list.Count() / 2);
  EXPECT_EQ(list.Items(0)->Name(), "item0");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// The host reads these objects in place: item array at 4, count at 8,
// signature at 16; items with name and key as pointers to length-prefixed
// characters at 4 and 8, ParamType at 12, State at 16 and the value at 24.
TEST(ParamsListLayout, HostReadsTheObjectsInPlace) {
  // Count at offset 8 is 2 and SetTag's value appears at 20. The pointer at offset 4 leads to an
  // array of item pointers whose entry 1 is the very address Items(1) returns. The name's
  // characters carry a length at -4 and a positive count at -8. The key is the lowered name. State
  // is read as a single byte. The value is 2 because Fill gave "Name" the second number.
  TtovParamsList list;
  Fill(list, {"x", "Name"});
  list.Items(1)->SetParamType(0x1234);
  list.Items(1)->SetState(2);
  list.SetTag(77);
  const char* raw = reinterpret_cast<const char*>(&list);
  auto read32 = [](const char* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
  };
  EXPECT_EQ(read32(raw + 8), 2);
  EXPECT_EQ(read32(raw + 16), 0x0FDE2E4B);
  EXPECT_EQ(read32(raw + 20), 77);
  const char* const* array;
  std::memcpy(&array, raw + 4, sizeof array);
  const char* item = array[1];
  EXPECT_EQ(item, reinterpret_cast<const char*>(list.Items(1)));

  const char* name;
  std::memcpy(&name, item + 4, sizeof name);
  EXPECT_STREQ(name, "Name");
  EXPECT_EQ(read32(name - 4), 4);  // length
  EXPECT_GT(read32(name - 8), 0);  // reference count
  const char* key;
  std::memcpy(&key, item + 8, sizeof key);
  EXPECT_STREQ(key, "name");
  EXPECT_EQ(read32(item + 12), 0x1234);
  EXPECT_EQ(static_cast<uint8_t>(item[16]), 2);
  ole::RawVariant value;
  std::memcpy(&value, item + 24, sizeof value);
  EXPECT_EQ(value.vt, ole::kVtI4);
  EXPECT_EQ(value.lVal, 2);

  // An empty name is a null pointer.
  list.Items(0)->SetName("");
  std::memcpy(&name, array[0] + 4, sizeof name);
  EXPECT_EQ(name, nullptr);
}

// SetName leaves the key alone, so lookups still use "temp" until SetKey replaces it.
// AssignAttributes copies the name and key but leaves the receiving item's own value.
TEST(ParamsListItem, SetNameAndKeyAreIndependent) {
  TtovParamsList list;
  Fill(list, {"Temp"});
  list.Items(0)->SetName("Other");
  EXPECT_EQ(list.IndexOf("other"), -1);
  EXPECT_EQ(list.IndexOf("temp"), 0);
  list.Items(0)->SetKey("k");
  EXPECT_EQ(list.IndexOf("K"), 0);
  TtovParamsListItem copy("c", Int(5));
  copy.AssignAttributes(*list.Items(0));
  EXPECT_EQ(copy.Name(), "Other");
  EXPECT_EQ(copy.Key(), "k");
  EXPECT_EQ(copy.Value().lVal, 5);  // the value is not an attribute
}

// Every value keeps its type except texts, which become OLE strings, and
// references, which are resolved: a list outlives the referenced variable.
TEST(ParamsListValues, EveryVariantTypeTakesItsListForm) {
  // Each case is added once and set once more by SetValue, and both must give the same resulting
  // type. Numbers, dates, booleans and errors keep their type. Texts in any form become BSTRs, a
  // null text reading empty. By-reference values take the target's value and type, and a
  // referenced variant is converted in turn, so its ANSI text ends up as a BSTR.
  int32_t referencedInt = 12345;
  ole::Bstr referencedBstr = ole::SysAllocString(u"ref");
  ole::RawVariant referencedVariant{};
  referencedVariant.vt = ole::kVtString;
  char ansi[] = "x\xE9";
  referencedVariant.pszVal = ansi;
  char16_t wide[] = u"w\u20AC";

  // Starts from a zeroed variant and sets vt, then lets the case's lambda fill only the union
  // member that matches that type.
  auto make = [](ole::VarType vt, auto set) {
    ole::RawVariant v{};
    v.vt = vt;
    set(v);
    return v;
  };
  struct Case {
    const char* what;
    ole::RawVariant in;
    ole::VarType vt;
    std::function<void(const ole::RawVariant&)> check;
  } cases[] = {
      {"empty", make(ole::kVtEmpty, [](auto&) {}), ole::kVtEmpty, nullptr},
      {"null", make(ole::kVtNull, [](auto&) {}), ole::kVtNull, nullptr},
      {"i2", make(ole::kVtI2, [](auto& v) { v.iVal = -2; }), ole::kVtI2,
       [](auto& v) { EXPECT_EQ(v.iVal, -2); }},
      {"i4", make(ole::kVtI4, [](auto& v) { v.lVal = -4; }), ole::kVtI4,
       [](auto& v) { EXPECT_EQ(v.lVal, -4); }},
      {"r4", make(ole::kVtR4, [](auto& v) { v.fltVal = 1.5f; }), ole::kVtR4,
       [](auto& v) { EXPECT_EQ(v.fltVal, 1.5f); }},
      {"r8", make(ole::kVtR8, [](auto& v) { v.dblVal = 2.25; }), ole::kVtR8,
       [](auto& v) { EXPECT_EQ(v.dblVal, 2.25); }},
      {"cy", make(ole::kVtCy, [](auto& v) { v.cyVal = 12345678; }), ole::kVtCy,
       [](auto& v) { EXPECT_EQ(v.cyVal, 12345678); }},
      {"date", make(ole::kVtDate, [](auto& v) { v.date = 45000.5; }), ole::kVtDate,
       [](auto& v) { EXPECT_EQ(v.date, 45000.5); }},
      {"bool", make(ole::kVtBool, [](auto& v) { v.boolVal = -1; }), ole::kVtBool,
       [](auto& v) { EXPECT_EQ(v.boolVal, -1); }},
      {"error", make(ole::kVtError, [](auto& v) { v.scode = 0x80020004; }), ole::kVtError,
       [](auto& v) { EXPECT_EQ(static_cast<uint32_t>(v.scode), 0x80020004u); }},
      {"i1", make(ole::kVtI1, [](auto& v) { v.cVal = -1; }), ole::kVtI1,
       [](auto& v) { EXPECT_EQ(v.cVal, -1); }},
      {"ui1", make(ole::kVtUI1, [](auto& v) { v.bVal = 255; }), ole::kVtUI1,
       [](auto& v) { EXPECT_EQ(v.bVal, 255); }},
      {"ui2", make(ole::kVtUI2, [](auto& v) { v.uiVal = 65535; }), ole::kVtUI2,
       [](auto& v) { EXPECT_EQ(v.uiVal, 65535); }},
      {"ui4", make(ole::kVtUI4, [](auto& v) { v.ulVal = 4000000000u; }), ole::kVtUI4,
       [](auto& v) { EXPECT_EQ(v.ulVal, 4000000000u); }},
      {"i8", make(ole::kVtI8, [](auto& v) { v.llVal = -(1LL << 40); }), ole::kVtI8,
       [](auto& v) { EXPECT_EQ(v.llVal, -(1LL << 40)); }},
      {"ui8", make(ole::kVtUI8, [](auto& v) { v.ullVal = ~0ULL; }), ole::kVtUI8,
       [](auto& v) { EXPECT_EQ(v.ullVal, ~0ULL); }},
      {"bstr", make(ole::kVtBstr, [&](auto& v) { v.bstrVal = referencedBstr; }), ole::kVtBstr,
       [&](auto& v) {
         EXPECT_NE(v.bstrVal, referencedBstr);  // a copy of its own
         EXPECT_EQ(WideOf(v), u"ref");
       }},
      {"null bstr", make(ole::kVtBstr, [](auto& v) { v.bstrVal = nullptr; }), ole::kVtBstr,
       [](auto& v) { EXPECT_EQ(WideOf(v), u""); }},
      {"ansi", make(ole::kVtString, [&](auto& v) { v.pszVal = ansi; }), ole::kVtBstr,
       [](auto& v) { EXPECT_EQ(WideOf(v), u"x\u00E9"); }},
      {"null ansi", make(ole::kVtString, [](auto& v) { v.pszVal = nullptr; }), ole::kVtBstr,
       [](auto& v) { EXPECT_EQ(WideOf(v), u""); }},
      {"unicode", make(ole::kVtUString, [&](auto& v) { v.pwszVal = wide; }), ole::kVtBstr,
       [](auto& v) { EXPECT_EQ(WideOf(v), u"w\u20AC"); }},
      {"ref i4", make(ole::kVtI4 | ole::kVtByRef, [&](auto& v) { v.byref = &referencedInt; }),
       ole::kVtI4, [](auto& v) { EXPECT_EQ(v.lVal, 12345); }},
      {"ref bstr", make(ole::kVtBstr | ole::kVtByRef, [&](auto& v) { v.byref = &referencedBstr; }),
       ole::kVtBstr, [](auto& v) { EXPECT_EQ(WideOf(v), u"ref"); }},
      {"ref variant",
       make(ole::kVtVariant | ole::kVtByRef, [&](auto& v) { v.byref = &referencedVariant; }),
       ole::kVtBstr, [](auto& v) { EXPECT_EQ(WideOf(v), u"x\u00E9"); }},
  };
  for (const Case& c : cases) {
    TtovParamsList list;
    TtovParamsListItem* item = list.Add("v", c.in);
    ASSERT_NE(item, nullptr) << c.what;
    EXPECT_EQ(item->Value().vt, c.vt) << c.what;
    if (c.check) c.check(item->Value());
    // SetValue converts the same way.
    item->SetValue(ole::Variant::FromInt32(0));
    item->SetValue(c.in);
    EXPECT_EQ(item->Value().vt, c.vt) << c.what;
  }
  referencedInt = 0;  // the list did not keep the reference
  ole::SysFreeString(referencedBstr);
}

// SafeArrayCreateVector takes the element type, the lower bound and the count. The integer copy is
// a new array holding 0, 10 and 20. The variant array starts at bound 1, which the copy keeps.
TEST(ParamsListValues, ArraysAreCopiedWithTheirElementsConverted) {
  ole::Variant ints;
  ints.vt = ole::kVtArray | ole::kVtI4;
  ints.parray = ole::SafeArrayCreateVector(ole::kVtI4, 0, 3);
  for (int i = 0; i < 3; ++i) static_cast<int32_t*>(ints.parray->pvData)[i] = 10 * i;

  ole::Variant mixed;
  mixed.vt = ole::kVtArray | ole::kVtVariant;
  mixed.parray = ole::SafeArrayCreateVector(ole::kVtVariant, 1, 3);
  auto* elements = static_cast<ole::RawVariant*>(mixed.parray->pvData);
  int32_t referenced = 7;
  {
    ole::Variant text = ole::Variant::FromAnsi("abc");
    // The text's raw bits are moved into the array slot, and VariantInit then clears text, so that
    // the string has the array as its one holder when text goes out of scope.
    std::memcpy(&elements[0], static_cast<ole::RawVariant*>(&text), sizeof(ole::RawVariant));
    ole::VariantInit(text);
  }
  elements[1].vt = ole::kVtI4 | ole::kVtByRef;
  elements[1].byref = &referenced;
  elements[2].vt = ole::kVtR8;
  elements[2].dblVal = 0.5;

  TtovParamsList list;
  const ole::RawVariant& a = list.Add("ints", ints)->Value();
  ASSERT_EQ(a.vt, ole::kVtArray | ole::kVtI4);
  ASSERT_NE(a.parray, ints.parray);
  EXPECT_EQ(a.parray->rgsabound[0].cElements, 3u);
  EXPECT_EQ(static_cast<int32_t*>(a.parray->pvData)[2], 20);

  const ole::RawVariant& m = list.Add("mixed", mixed)->Value();
  ASSERT_EQ(m.vt, ole::kVtArray | ole::kVtVariant);
  ASSERT_NE(m.parray, mixed.parray);
  EXPECT_EQ(m.parray->rgsabound[0].lLbound, 1);
  // Inside the copied array, the ANSI element has become a BSTR and the by-reference integer has
  // been resolved to 7.
  const auto* copied = static_cast<const ole::RawVariant*>(m.parray->pvData);
  EXPECT_EQ(WideOf(copied[0]), u"abc");
  EXPECT_EQ(copied[1].vt, ole::kVtI4);
  EXPECT_EQ(copied[1].lVal, 7);
  EXPECT_EQ(copied[2].dblVal, 0.5);
  // The source array still holds its own elements (freed by its owner).
  EXPECT_EQ(elements[0].vt, ole::kVtString);
  EXPECT_EQ(elements[1].vt, ole::kVtI4 | ole::kVtByRef);
}

// A by-reference variant with no target raises Exception, and the failed Add leaves the list
// empty.
TEST(ParamsListValues, ReferenceWithoutTargetIsRefused) {
  ole::RawVariant v{};
  v.vt = ole::kVtI4 | ole::kVtByRef;
  v.byref = nullptr;
  TtovParamsList list;
  EXPECT_THROW(list.Add("x", v), Exception);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace zonte

namespace zonte {
namespace {

// A name written over a longer one keeps the host's view of it exact: the
// characters, the zero after them, the length in front.
TEST(ParamsListStrings, ATextWrittenOverAnotherKeepsTheHostsLayout) {
  TtovParamsListItem item("a rather long name for an item", Int(1));
  // before always holds the previous case's block. It is not updated after the empty name, because
  // that case skips to the next one.
  const char* before = item.Name().data();
  struct Case {
    const char* name;
    bool sameBlock;
  };
  // A shorter text reuses the current block and a longer one needs a new block. The empty name
  // frees the block and leaves a null pointer.
  const Case cases[] = {{"short", true},
                        {"a rather long name for an item, longer still than before", false},
                        {"x", true},
                        {"", false}};
  for (const Case& c : cases) {
    item.SetName(c.name);
    const char* chars = item.Name().data();
    EXPECT_EQ(item.Name(), c.name);
    if (*c.name == '\0') {
      EXPECT_EQ(chars, nullptr);
      continue;
    }
    EXPECT_EQ(chars == before, c.sameBlock) << c.name;
    int32_t length;
    // The length in front must equal the new text's length, and a zero must follow the characters,
    // even where a longer text once stood.
    std::memcpy(&length, chars - 4, sizeof length);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.name)));
    EXPECT_EQ(chars[length], '\0');
    before = chars;
  }
  // A text taken from the string itself.
  item.SetName("abcdef");
  // The expected "cdef" shows that the new name is built correctly from characters of the old
  // name, even as that name is written over.
  item.SetName(item.Name().substr(2));
  EXPECT_EQ(item.Name(), "cdef");
}

}  // namespace
}  // namespace zonte
