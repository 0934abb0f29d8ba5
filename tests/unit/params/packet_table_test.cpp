// The packet table against the params list it stands in for: the same items
// read from a host's list and handed back, with a text set and one inserted,
// give the host exactly what the list gives it (the calls on its lists, in
// their order, and the names, keys, types, states and values); and the arena
// under it keeps what it handed out in place.
#include "params/packet_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "support/host_list.h"

namespace zonte {
namespace {

using ole::Variant;
using testing::HostList;

Variant Raw(ole::VarType vt, uint64_t payload) {
  ole::RawVariant v;
  ole::VariantInit(v);
  v.vt = vt;
  v.ullVal = payload;
  return Variant(v);
}

uint32_t Address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Two packets with every kind of item a host hands in: plain values, a name
// outside ASCII with a state of 0, texts as OLE strings, as 8-bit strings
// and by reference to the host's own string (null too), a blank name, a
// reference that cannot be read, the output item already present, and row
// markers.
struct THostInput {
  ole::Bstr hostText = ole::SysAllocString(u"by reference");
  ole::Bstr noText = nullptr;
  char ansi[8] = "ansi";
  HostList list;

  THostInput() {
    list.Put("T", Variant::FromDouble(21.5));
    list.Put(
        "Gr\xF6\xDF"
        "e",
        Variant::FromInt32(3), 0, 0);
    list.PutText("S", "hi");
    list.Put(" ", Variant::FromInt32(9));
    list.Put("R", Raw(ole::kVtBstr | ole::kVtByRef, Address(&hostText)));
    list.Put("Z", Raw(ole::kVtBstr | ole::kVtByRef, Address(&noText)));
    list.Put("U", Raw(ole::kVtI4 | ole::kVtByRef, 0));
    list.Put("A", Raw(ole::kVtString, Address(ansi)));
    list.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
    list.PutText("FULL_DATA_PACKET", "old");
    list.Put("N", Variant::FromInt32(7), 5, 2);
    list.items.back().key = "the host's own key";
    list.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
    // Around the upper-case letters, and keys that are one longer or one
    // shorter than the name's lower case.
    list.Put("@AZ[`az{Mixed_Case9", Variant::FromInt32(1));
    list.Put("Abc", Variant::FromInt32(2));
    list.items.back().key = "abcd";
    list.Put("Abcd", Variant::FromInt32(3));
    list.items.back().key = "abc";
  }
  ~THostInput() { ole::SysFreeString(hostText); }
};

// What the host's list holds afterwards, one line per item.
std::vector<std::string> Items(const HostList& list) {
  std::vector<std::string> out;
  for (const testing::HostItem& item : list.items) {
    std::u16string text;
    const bool hasText = ole::ToWide(item.value, text);
    out.push_back(item.name + " key=" + item.key + " type=" + std::to_string(item.paramType) +
                  " state=" + std::to_string(item.state) + " vt=" + std::to_string(item.value.vt) +
                  " " + (hasText ? platform::WideToAnsi(text) : "<no text>"));
  }
  return out;
}

TEST(PacketTable, GivesTheHostWhatAParamsListGivesIt) {
  THostInput listIn, tableIn;
  // Names shorter than a step of four, around the upper-case letters.
  for (THostInput* in : {&listIn, &tableIn}) {
    in->list.Put("Z@[", Variant::FromInt32(4));
    in->list.Put("`A{", Variant::FromInt32(5));
  }
  HostList listOut, tableOut;

  TtovParamsList list;
  ASSERT_TRUE(list.LoadFromIntf(listIn.list.BaseOfA()));
  TPacketTable table;
  ASSERT_TRUE(table.Load(tableIn.list.BaseOfA()));
  EXPECT_EQ(tableIn.list.calls, listIn.list.calls);
  ASSERT_EQ(table.Count(), list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(table.Name(i), list.Items(i)->Name());
    EXPECT_EQ(table.IsRowMarker(i), list.Items(i)->IsRowMarker());
    EXPECT_EQ(table.Value(i).vt, list.Items(i)->Value().vt) << i;
  }
  for (const char* name :
       {"t",
        "gr\xC3\xB6\xC3\x9F"
        "e",
        "full_data_packet", "n", "abc", "abcd", "@az[`az{mixed_case9", "z@[", "`a{"})
    EXPECT_EQ(table.IndexOfKey(name, 0, -1), list.IndexOfKey(name, 0, -1)) << name;
  // A key the host gave differs from the list's own lower case of the name.
  EXPECT_EQ(table.IndexOf("GR\xD6\xDF"
                          "E",
                          0, -1),
            -1);
  EXPECT_EQ(list.IndexOf("GR\xD6\xDF"
                         "E",
                         0, -1),
            -1);
  EXPECT_EQ(table.IndexOfKey("n", 0, -2), -1) << "the search stops at the first marker";

  // The first packet gets a new item in front of its marker, the second a
  // new value for the item it holds.
  const std::string text = "{\"T\":21.5}";
  list.Insert(7, "FULL_DATA_PACKET", "full_data_packet",
              Variant::FromWide(platform::AnsiToWide(text + "\r\n")));
  list.Items(9)->SetValue(Variant::FromWide(u"second\r\n"));
  table.InsertText(7, "FULL_DATA_PACKET", "full_data_packet", text, "\r\n");
  table.SetText(8, "second", "\r\n");
  table.InsertText(8, " ", " ", "blank names are not inserted", "");

  ASSERT_TRUE(MoveToIntf(list, listOut.BaseOfA()));
  table.HandBack(tableOut.BaseOfA());
  EXPECT_EQ(tableOut.calls, listOut.calls);
  EXPECT_EQ(Items(tableOut), Items(listOut));
  EXPECT_EQ(Items(tableOut).size(), 17u);
}

// A table kept from call to call gives the host what a new one gives it,
// also when the inserted item's name changes between calls, and for long
// names.
TEST(PacketTable, AKeptTableGivesWhatANewOneGives) {
  const std::string longName(70, 'N');
  TPacketTable kept;
  for (const std::string& output : {std::string("FULL_DATA_PACKET"), std::string("Out"),
                                    std::string("FULL_DATA_PACKET"), longName + "Z"}) {
    SCOPED_TRACE(output);
    THostInput keptIn, newIn;
    keptIn.list.Put(longName, Variant::FromInt32(1));
    newIn.list.Put(longName, Variant::FromInt32(1));
    HostList keptOut, newOut;
    TPacketTable fresh;
    ASSERT_TRUE(kept.Load(keptIn.list.BaseOfA()));
    ASSERT_TRUE(fresh.Load(newIn.list.BaseOfA()));
    const std::string key = platform::AnsiLowerCase(output);
    for (TPacketTable* table : {&kept, &fresh}) {
      table->InsertText(7, output, key, "first", "");
      table->InsertText(11, output, key, "second", "");
    }
    kept.HandBack(keptOut.BaseOfA());
    fresh.HandBack(newOut.BaseOfA());
    kept.Clear();
    EXPECT_EQ(keptOut.calls, newOut.calls);
    EXPECT_EQ(Items(keptOut), Items(newOut));
    ASSERT_EQ(Items(keptOut).size(), 17u);
    EXPECT_EQ(keptOut.items[7].name, output);
    EXPECT_EQ(keptOut.items[7].key, key);
    EXPECT_EQ(keptOut.items.back().key, std::string(70, 'n'));
  }
}

// The walk over a call's packets: each packet's end and its first item of a
// key found on the same walk as IndexOfKey finds it over that packet, its
// values in order without the markers; a table without a marker at its end
// ends in a packet all the same.
TEST(PacketTable, WalksPacketsAsTheListDoes) {
  for (const bool markerAtEnd : {true, false}) {
    SCOPED_TRACE(markerAtEnd);
    THostInput in;
    if (markerAtEnd) in.list.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
    TtovParamsList list;
    ASSERT_TRUE(list.LoadFromIntf(in.list.BaseOfA()));
    TPacketTable table;
    ASSERT_TRUE(table.Load(in.list.BaseOfA()));
    for (const char* key : {"t", "full_data_packet", "n", "the host's own key", "abcd", "abc",
                            "$new_row$", "", "missing"}) {
      SCOPED_TRACE(key);
      std::vector<int32_t> lasts;
      int32_t start = 0, last = -1, at = -5;
      bool endsWithMarker = false;
      while (table.NextPacket(start, last, endsWithMarker, key, at)) {
        int32_t listLast = -1;
        bool listMarker = false;
        ASSERT_TRUE(list.NextPacket(start, listLast, listMarker));
        EXPECT_EQ(last, listLast);
        EXPECT_EQ(endsWithMarker, listMarker);
        EXPECT_EQ(at, list.IndexOfKey(key, start, last));
        EXPECT_EQ(at, table.IndexOfKey(key, start, last));
        std::vector<std::string> values, expected;
        table.EachValue(start, last, [&](std::string_view name, const ole::RawVariant& value) {
          values.push_back(std::string(name) + "/" + std::to_string(value.vt));
        });
        for (int32_t i = start; i <= last; ++i)
          if (!list.Items(i)->IsRowMarker())
            expected.push_back(std::string(list.Items(i)->Name()) + "/" +
                               std::to_string(list.Items(i)->Value().vt));
        EXPECT_EQ(values, expected);
        lasts.push_back(last);
        start = last + 1;
      }
      EXPECT_EQ(lasts, (std::vector<int32_t>{7, 10, markerAtEnd ? 14 : 13}));
    }
  }
}

// Items inserted in front of the first item and of the last, as a list
// inserts them.
TEST(PacketTable, InsertsAtTheEdgesAsAListDoes) {
  THostInput listIn, tableIn;
  TtovParamsList list;
  ASSERT_TRUE(list.LoadFromIntf(listIn.list.BaseOfA()));
  TPacketTable table;
  ASSERT_TRUE(table.Load(tableIn.list.BaseOfA()));
  const int32_t lastItem = table.Count() - 1;
  table.InsertText(0, "First", "first", "1", "");
  table.InsertText(lastItem, "Last", "last", "2", "");
  list.Insert(lastItem, "Last", "last", Variant::FromWide(u"2"));
  list.Insert(0, "First", "first", Variant::FromWide(u"1"));
  HostList listOut, tableOut;
  ASSERT_TRUE(MoveToIntf(list, listOut.BaseOfA()));
  table.HandBack(tableOut.BaseOfA());
  EXPECT_EQ(tableOut.calls, listOut.calls);
  EXPECT_EQ(Items(tableOut), Items(listOut));
  ASSERT_EQ(tableOut.items.size(), 16u);
  EXPECT_EQ(tableOut.items.front().name, "First");
  EXPECT_EQ(tableOut.items[14].name, "Last");
}

// Two inserted items of different names in one call keep their own names.
TEST(PacketTable, InsertedItemsOfOneCallKeepTheirNames) {
  HostList in;
  in.Put("T", Variant::FromInt32(1));
  TPacketTable table;
  ASSERT_TRUE(table.Load(in.BaseOfA()));
  table.InsertText(1, "First", "first", "1", "");
  table.InsertText(1, "Second", "second", "2", "");
  HostList out;
  table.HandBack(out.BaseOfA());
  ASSERT_EQ(out.items.size(), 3u);
  EXPECT_EQ(out.items[1].name, "First");
  EXPECT_EQ(out.items[1].key, "first");
  EXPECT_EQ(out.items[2].name, "Second");
  EXPECT_EQ(out.items[2].key, "second");
}

// The name set once serves every insert after it, also when another name
// came between; a blank name, or none set since the last Clear, inserts
// nothing.
TEST(PacketTable, TheInsertNameSetServesTheInsertsAfterIt) {
  TPacketTable table;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    HostList in;
    in.Put("T", Variant::FromInt32(1));
    ASSERT_TRUE(table.Load(in.BaseOfA()));
    table.InsertText(0, "not set", "");
    ASSERT_TRUE(table.SetInsertName("Out", "out"));
    table.InsertText(1, "a", "\r\n");
    table.InsertText(1, "b", "");
    ASSERT_TRUE(table.SetInsertName("Other", "other"));
    table.InsertText(1, "c", "");
    EXPECT_FALSE(table.SetInsertName(" ", " "));
    table.InsertText(1, "blank", "");
    ASSERT_TRUE(table.SetInsertName("Out", "out"));
    table.InsertText(1, "d", "");
    HostList out;
    table.HandBack(out.BaseOfA());
    table.Clear();
    EXPECT_EQ(Items(out), (std::vector<std::string>{
                              "T key=t type=0 state=2 vt=3 1",
                              "Out key=out type=0 state=2 vt=8 a\r\n",
                              "Out key=out type=0 state=2 vt=8 b",
                              "Other key=other type=0 state=2 vt=8 c",
                              "Out key=out type=0 state=2 vt=8 d",
                          }));
  }
}

TEST(PacketTable, ListsOfOursAreReadAndFilledInPlaceAsAListWouldBe) {
  TtovParamsList source;
  source.Add("T", Variant::FromDouble(21.5));
  source.Add(
      "Gr\xF6\xDF"
      "e",
      Variant::FromWide(u"text"));
  source.Items(1)->SetKey("a key of its own");
  source.AddRowMarker();
  IntfRef<ItovParamsListA> from(TtovParamsListWrap::NewIntfA(&source, true));

  TtovParamsList viaList, viaTable, loaded;
  IntfRef<ItovParamsListA> listTarget(TtovParamsListWrap::NewIntfA(&viaList, true));
  IntfRef<ItovParamsListA> tableTarget(TtovParamsListWrap::NewIntfA(&viaTable, true));
  ASSERT_TRUE(loaded.LoadFromIntf(AsListBase(from.Get())));
  TPacketTable table;
  ASSERT_TRUE(table.Load(AsListBase(from.Get())));
  table.InsertText(2, "OUT", "out", "x", "");
  loaded.Insert(2, "OUT", "out", Variant::FromWide(u"x"));
  ASSERT_TRUE(MoveToIntf(loaded, AsListBase(listTarget.Get())));
  table.HandBack(AsListBase(tableTarget.Get()));
  table.Clear();  // the list's values are its own

  ASSERT_EQ(viaTable.Count(), 4);
  ASSERT_EQ(viaTable.Count(), viaList.Count());
  for (int32_t i = 0; i < viaList.Count(); ++i) {
    SCOPED_TRACE(i);
    const TtovParamsListItem& a = *viaTable.Items(i);
    const TtovParamsListItem& b = *viaList.Items(i);
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Key(), b.Key());
    EXPECT_EQ(a.ParamType(), b.ParamType());
    EXPECT_EQ(a.State(), b.State());
    std::u16string ta, tb;
    EXPECT_EQ(ole::ToWide(a.Value(), ta), ole::ToWide(b.Value(), tb));
    EXPECT_EQ(ta, tb);
  }
  EXPECT_FALSE(table.Load(nullptr));
}

// A host list that fails part way: the items read until then stay, and
// nothing of the host's is still referenced.
TEST(PacketTable, AFailingHostKeepsTheItemsReadSoFar) {
  THostInput in;
  in.list.failMethod = "GetValue";
  in.list.failAt = 2;
  TPacketTable table;
  EXPECT_THROW(table.Load(in.list.BaseOfA()), EParamsIntfError);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Name(1),
            "Gr\xF6\xDF"
            "e");
  EXPECT_EQ(in.list.liveItemObjects, 0);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  int32_t last = -1;
  bool endsWithMarker = false;
  EXPECT_FALSE(table.NextPacket(0, last, endsWithMarker));
  EXPECT_EQ(last, -1);
}

TEST(Arena, WhatItHandsOutStaysWhereItIsUntilReset) {
  TArena arena;
  std::vector<std::pair<char*, size_t>> pieces;
  // Small pieces across several blocks, one larger than a block, alignments.
  for (size_t i = 0; i < 3000; ++i) {
    const size_t n = i == 1500 ? TArena::kBlockSize * 2 : 1 + i % 97;
    const size_t align = i % 3 == 0 ? 4 : 1;
    char* p = arena.Allocate(n, align);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    std::memset(p, static_cast<int>(i & 0x7F), n);
    pieces.emplace_back(p, n);
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto [p, n] = pieces[i];
    for (size_t k = 0; k < n; k += 37)
      ASSERT_EQ(p[k], static_cast<char>(i & 0x7F)) << "piece " << i << " was overwritten";
  }
  arena.Reset();
  // After Reset the first block serves again.
  EXPECT_EQ(arena.Allocate(1, 1), pieces.front().first);
}

}  // namespace
}  // namespace zonte
