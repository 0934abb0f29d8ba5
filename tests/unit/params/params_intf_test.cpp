// The list and item interfaces as a host sees them (method tables, GUIDs,
// out parameters, payload rules, reference counts) and the copies between a
// host's list and the library's: flavours, keys and failing host methods.
#include "params/params_intf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/stand_in.h"
#include "support/host_list.h"

namespace zonte {
namespace {

using testing::HostList;

ole::Variant Int(int32_t x) {
  return ole::Variant::FromInt32(x);
}

std::u16string WideOf(const ole::RawVariant& v) {
  EXPECT_EQ(v.vt, ole::kVtBstr);
  return v.bstrVal ? std::u16string(v.bstrVal, ole::SysStringLen(v.bstrVal)) : u"";
}

// A wrapper around a list of the test's own, held through its A interface.
struct Wrapped {
  TtovParamsList list;
  ItovParamsListA* a = TtovParamsListWrap::NewIntfA(&list, true);
  ItovParamsListW* w = nullptr;
  ~Wrapped() { IntfRelease(a); }
  ItovParamsList_* base() { return AsListBase(a); }
  TtovParamsListWrap* wrap() { return TtovParamsListWrap::FromIntf(base()); }
  ItovParamsListW* W() {
    if (w == nullptr) {
      void* out = nullptr;
      EXPECT_EQ(a->vtbl->base.unknown.QueryInterface(AsUnknown(a), &kIidItovParamsListW, &out),
                kSOk);
      w = static_cast<ItovParamsListW*>(out);
      IntfRelease(w);  // the A reference keeps the object; w stays usable
    }
    return w;
  }
};

TEST(ParamsIntfLayout, WrapperFieldsAndInterfaceAddresses) {
  TtovParamsList list;
  auto* wrap = new TtovParamsListWrap(&list, true);
  const char* raw = reinterpret_cast<const char*>(wrap);
  EXPECT_EQ(reinterpret_cast<const char*>(wrap->IntfW()), raw + 24);
  EXPECT_EQ(reinterpret_cast<const char*>(wrap->IntfA()), raw + 28);
  TtovParamsList* field;
  std::memcpy(&field, raw + 16, sizeof field);
  EXPECT_EQ(field, &list);
  EXPECT_EQ(raw[12], 1);  // ListNotOwned
  int32_t count;
  std::memcpy(&count, raw + 20, 4);
  EXPECT_EQ(count, 0);  // counting starts at 0
  EXPECT_EQ(wrap->IntfA()->vtbl->base.unknown.AddRef(AsUnknown(wrap->IntfA())), 1u);
  std::memcpy(&count, raw + 20, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(IntfRelease(wrap->IntfW()), 0u);  // frees the wrapper, not the list
  EXPECT_EQ(list.Count(), 0);
  list.Add("still", Int(1));
}

TEST(ParamsIntfLayout, WrapperWithoutListOwnsOneOfItsOwn) {
  auto* wrap = new TtovParamsListWrap();
  EXPECT_FALSE(wrap->ListNotOwned());
  ASSERT_NE(wrap->List(), nullptr);
  wrap->List()->Add("x", Int(1));
  wrap->AddRef();
  EXPECT_EQ(wrap->Release(), 0u);  // frees the list too (the sanitizer checks)
  auto* ignored = new TtovParamsListWrap(nullptr, true);
  EXPECT_FALSE(ignored->ListNotOwned());  // with no list the flag is cleared
  delete ignored;
}

TEST(ParamsIntfLayout, KeepAliveLeavesTheWrapperToItsOwner) {
  TtovParamsList list;
  auto* wrap = new TtovParamsListWrap(&list, true);
  wrap->SetKeepAlive(true);
  ItovParamsListA* a = wrap->IntfA();
  IntfAddRef(a);
  EXPECT_EQ(IntfRelease(a), 0u);
  EXPECT_EQ(wrap->RefCount(), 0);  // still alive
  IntfAddRef(a);
  delete wrap;  // reports the counted reference, frees all the same
}

TEST(ParamsIntfQuery, ListAndItemAnswerOnlyTheirGuids) {
  Wrapped w;
  w.list.Add("a", Int(1));
  ItovParamsListItemA* item = nullptr;
  ASSERT_EQ(w.a->vtbl->GetItem(w.a, 0, &item), kSOk);
  const Guid kOther = {
      0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB3}};
  struct Case {
    const char* what;
    IUnknownIntf* object;
    const Guid* iid;
    HResult hr;
    void* expected;
  } cases[] = {
      {"list IUnknown", AsUnknown(w.a), &kIidIUnknown, kENoInterface, nullptr},
      {"list A", AsUnknown(w.a), &kIidItovParamsListA, kSOk, w.wrap()->IntfA()},
      {"list W", AsUnknown(w.a), &kIidItovParamsListW, kSOk, w.wrap()->IntfW()},
      {"list item A", AsUnknown(w.a), &kIidItovParamsListItemA, kENoInterface, nullptr},
      {"list other", AsUnknown(w.a), &kOther, kENoInterface, nullptr},
      {"list W asks A", AsUnknown(w.W()), &kIidItovParamsListA, kSOk, w.wrap()->IntfA()},
      {"item IUnknown", AsUnknown(item), &kIidIUnknown, kENoInterface, nullptr},
      {"item A", AsUnknown(item), &kIidItovParamsListItemA, kSOk, item},
      {"item W", AsUnknown(item), &kIidItovParamsListItemW, kSOk, item},
      {"item list A", AsUnknown(item), &kIidItovParamsListA, kENoInterface, nullptr},
  };
  for (const Case& c : cases) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.object->vtbl->QueryInterface(c.object, c.iid, &out), c.hr) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
    IntfRelease(out);
  }
  EXPECT_EQ(w.wrap()->RefCount(), 1);
  EXPECT_EQ(IntfRelease(item), 0u);
}

TEST(ParamsIntfItems, EachGetItemIsItsOwnObject) {
  Wrapped w;
  w.list.Add("Temp", Int(5));
  ItovParamsListItemA* first = nullptr;
  ItovParamsListItemA* second = nullptr;
  ASSERT_EQ(w.a->vtbl->GetItem(w.a, 0, &first), kSOk);
  ASSERT_EQ(w.a->vtbl->GetItem(w.a, 0, &second), kSOk);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(IntfRelease(first), 0u);
  EXPECT_STREQ(second->vtbl->GetName(second), "Temp");  // unaffected
  EXPECT_STREQ(second->vtbl->GetKey(second), "temp");
  EXPECT_EQ(IntfRelease(second), 0u);

  ItovParamsListItemA* none = reinterpret_cast<ItovParamsListItemA*>(0x1);
  EXPECT_EQ(w.a->vtbl->GetItem(w.a, 1, &none), kSOk);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(w.a->vtbl->GetItem(w.a, -1, &none), kSOk);
  EXPECT_EQ(none, nullptr);
}

TEST(ParamsIntfItems, NamesAndKeysReported) {
  Wrapped w;
  w.list.Add(
      "Gr\xFC\xDF"
      "E",
      Int(1));
  ItovParamsListItemW* item = nullptr;
  ASSERT_EQ(w.W()->vtbl->GetItem(w.W(), 0, &item), kSOk);
  ItovParamsListItemA* a = AsItemA(item);
  // The reported key: ASCII lower case only, in UTF-8.
  EXPECT_STREQ(a->vtbl->GetKey(a),
               "gr\xC3\xBC\xC3\x9F"
               "e");
  EXPECT_EQ(std::u16string(item->vtbl->GetNameW(item)), u"GrüßE");
  EXPECT_STREQ(a->vtbl->GetName(a),
               "Gr\xFC\xDF"
               "E");

  // SetName changes the item's name and the reported names and key, not the
  // list's search key.
  item->vtbl->SetNameW(item, u"Neu");
  EXPECT_EQ(w.list.Items(0)->Name(), "Neu");
  EXPECT_STREQ(a->vtbl->GetKey(a), "neu");
  EXPECT_EQ(w.list.IndexOf("Neu"), -1);
  EXPECT_EQ(w.list.IndexOf("Gr\xFC\xDF"
                           "e"),
            0);

  a->vtbl->SetKey(a, "host key");
  EXPECT_STREQ(a->vtbl->GetKey(a), "host key");
  EXPECT_EQ(w.list.Items(0)->Key(),
            "gr\xFC\xDF"
            "e");  // unchanged
  a->vtbl->SetKey(a, nullptr);
  EXPECT_EQ(a->vtbl->GetKey(a), nullptr);

  a->vtbl->SetName(a, nullptr);
  EXPECT_EQ(a->vtbl->GetName(a), nullptr);
  EXPECT_EQ(item->vtbl->GetNameW(item), nullptr);

  a->vtbl->SetParamType(a, 0xFF01);
  EXPECT_EQ(a->vtbl->IsRowMarker(a), 1);
  EXPECT_EQ(a->vtbl->GetParamType(a), 0xFF01);
  a->vtbl->SetState(a, 0x1203);  // the low byte counts
  EXPECT_EQ(a->vtbl->GetState(a), 3);
  EXPECT_EQ(w.list.Items(0)->State(), 3);
  IntfRelease(item);
}

// What arrives in the list for a VARIANT handed in through each method of
// each flavour: VT 0x0100 carries a text of the flavour, 0x0102 UTF-16.
TEST(ParamsIntfValues, PayloadRulesPerFlavour) {
  char ansi[] = "\xE4x";  // "äx" in code page 1252
  char16_t wide[] = u"\u20ACw";
  auto payload = [](ole::VarType vt, void* text) {
    ole::RawVariant v{};
    v.vt = vt;
    v.byref = text;
    return v;
  };
  struct Case {
    const char* what;
    ole::RawVariant in;
    IntfFlavour flavour;
    std::u16string expected;
  } cases[] = {
      {"A 0x100", payload(0x100, ansi), IntfFlavour::kA, u"äx"},
      {"W 0x100", payload(0x100, wide), IntfFlavour::kW, u"€w"},
      {"A 0x102", payload(0x102, wide), IntfFlavour::kA, u"€w"},
      {"W 0x102", payload(0x102, wide), IntfFlavour::kW, u"€w"},
      {"A 0x100 null", payload(0x100, nullptr), IntfFlavour::kA, u""},
      {"W 0x100 null", payload(0x100, nullptr), IntfFlavour::kW, u""},
      {"W 0x102 null", payload(0x102, nullptr), IntfFlavour::kW, u""},
  };
  for (const Case& c : cases) {
    Wrapped w;
    w.list.Add("existing", Int(0));
    std::vector<std::pair<const char*, std::function<HResult(IUnknownIntf**)>>> calls;
    if (c.flavour == IntfFlavour::kA) {
      ItovParamsListA* a = w.a;
      calls = {
          {"Add",
           [&c, a](IUnknownIntf** out) {
             return a->vtbl->Add(a, "n", &c.in, reinterpret_cast<ItovParamsListItemA**>(out));
           }},
          {"Insert",
           [&c, a](IUnknownIntf** out) {
             return a->vtbl->Insert(a, 0, "n", &c.in, reinterpret_cast<ItovParamsListItemA**>(out));
           }},
          {"SetValue",
           [&c, a](IUnknownIntf** out) {
             return a->vtbl->SetValue(a, "existing", &c.in, 0,
                                      reinterpret_cast<ItovParamsListItemA**>(out));
           }},
      };
    } else {
      ItovParamsListW* lw = w.W();
      calls = {
          {"Add",
           [&c, lw](IUnknownIntf** out) {
             return lw->vtbl->Add(lw, u"n", &c.in, reinterpret_cast<ItovParamsListItemW**>(out));
           }},
          {"Insert",
           [&c, lw](IUnknownIntf** out) {
             return lw->vtbl->Insert(lw, 0, u"n", &c.in,
                                     reinterpret_cast<ItovParamsListItemW**>(out));
           }},
          {"SetValue",
           [&c, lw](IUnknownIntf** out) {
             return lw->vtbl->SetValue(lw, u"existing", &c.in, 0,
                                       reinterpret_cast<ItovParamsListItemW**>(out));
           }},
      };
    }
    for (auto& [method, call] : calls) {
      IUnknownIntf* item = nullptr;
      ASSERT_EQ(call(&item), kSOk) << c.what << " " << method;
      ASSERT_NE(item, nullptr) << c.what << " " << method;
      TtovParamsListItem* stored =
          TtovParamsListItemWrap::FromIntf(reinterpret_cast<ItovParamsListItemA*>(item))->Item();
      EXPECT_EQ(WideOf(stored->Value()), c.expected) << c.what << " " << method;

      // The item's own SetValue (A rules) and SetValueW (W rules).
      auto* itemW = reinterpret_cast<ItovParamsListItemW*>(item);
      HResult hr = c.flavour == IntfFlavour::kA ? itemW->vtbl->a.SetValue(AsItemA(itemW), &c.in)
                                                : itemW->vtbl->SetValueW(itemW, &c.in);
      EXPECT_EQ(hr, kSOk);
      EXPECT_EQ(WideOf(stored->Value()), c.expected) << c.what << " item SetValue";
      IntfRelease(item);
    }
  }
}

// Out parameters are overwritten without releasing what they held: a caller
// may pass uninitialised storage.
TEST(ParamsIntfValues, OutParametersOverwrittenWithoutRelease) {
  Wrapped w;
  w.list.Add("t", ole::Variant::FromAnsi("text"));
  ole::RawVariant garbage;
  std::memset(&garbage, 0, sizeof garbage);
  garbage.vt = ole::kVtBstr;
  garbage.bstrVal = reinterpret_cast<ole::Bstr>(0x10);  // freeing this would crash
  ole::RawVariant out = garbage;
  ASSERT_EQ(w.a->vtbl->GetValue(w.a, "T", 0, -1, &out), kSOk);
  EXPECT_EQ(WideOf(out), u"text");
  ole::VariantClear(out);

  out = garbage;
  ASSERT_EQ(w.a->vtbl->GetValue(w.a, "missing", 0, -1, &out), kSOk);
  EXPECT_EQ(out.vt, ole::kVtEmpty);

  out = garbage;
  ole::Variant def = Int(9);
  ASSERT_EQ(w.W()->vtbl->GetValueDef(w.W(), u"missing", &def, 0, -1, &out), kSOk);
  EXPECT_EQ(out.vt, ole::kVtI4);
  EXPECT_EQ(out.lVal, 9);

  ItovParamsListItemW* item = reinterpret_cast<ItovParamsListItemW*>(0x10);
  ASSERT_EQ(w.W()->vtbl->FindItem(w.W(), u"T", 0, -1, &item), kSOk);
  ASSERT_NE(item, nullptr);
  out = garbage;
  ASSERT_EQ(item->vtbl->GetValueW(item, &out), kSOk);
  EXPECT_EQ(WideOf(out), u"text");
  ole::VariantClear(out);
  IntfRelease(item);

  int32_t index = -5;
  EXPECT_EQ(w.a->vtbl->IndexOf(w.a, "t", 0, -1, &index), kSOk);
  EXPECT_EQ(index, 0);
}

TEST(ParamsIntfFailures, ProtectedMethodsReportEUnexpected) {
  Wrapped w;
  w.list.Add("a", Int(1));
  ItovParamsListA* a = w.a;
  ItovParamsListItemA* item = reinterpret_cast<ItovParamsListItemA*>(0x10);
  EXPECT_EQ(a->vtbl->Insert(a, 5, "x", nullptr, &item), kEUnexpected);
  EXPECT_EQ(item, nullptr);  // nulled first, not filled
  EXPECT_EQ(a->vtbl->Insert(a, -1, "x", nullptr, &item), kEUnexpected);

  // A raw list whose signature is gone.
  TtovParamsList dead;
  const int32_t zero = 0;
  std::memcpy(reinterpret_cast<char*>(&dead) + 16, &zero, 4);
  WireBool ok = 7;
  EXPECT_EQ(a->vtbl->AddItems(a, &dead, &ok), kEUnexpected);
  EXPECT_EQ(a->vtbl->AddItemsRange(a, &dead, 0, -1, &ok), kEUnexpected);
  const int32_t alive = kParamsListSignature;
  std::memcpy(reinterpret_cast<char*>(&dead) + 16, &alive, 4);

  ole::RawVariant badRef{};
  badRef.vt = ole::kVtI4 | ole::kVtByRef;
  EXPECT_EQ(a->vtbl->Add(a, "x", &badRef, &item), kEUnexpected);
  EXPECT_EQ(item, nullptr);

  // No place for the result.
  EXPECT_EQ(a->vtbl->GetItem(a, 0, nullptr), kEUnexpected);
  EXPECT_EQ(a->vtbl->GetValue(a, "a", 0, -1, nullptr), kEUnexpected);
  EXPECT_EQ(a->vtbl->IndexOf(a, "a", 0, -1, nullptr), kEUnexpected);
  EXPECT_EQ(w.list.Count(), 1);

  // Plain methods keep a caller's mistake on this side.
  a->vtbl->base.Delete(AsListBase(a), -1);
  a->vtbl->base.Delete(AsListBase(a), 1);
  EXPECT_EQ(w.list.Count(), 1);
  a->vtbl->base.Delete(AsListBase(a), 0);
  EXPECT_EQ(w.list.Count(), 0);
}

// AppendPacket has no result: a packet that cannot be appended whole leaves
// the list as it was, and the debugger output says so.
TEST(ParamsIntfFailures, APacketThatCannotBeAppendedLeavesTheListAsItWas) {
  Wrapped w;
  w.list.Add("kept", Int(1));
  TtovParamsList source;
  source.Add("copied", Int(2));
  // A reference to nothing, which no copy can follow: it fails after the
  // first item was appended.
  auto& raw = const_cast<ole::Variant&>(source.Add("broken", Int(0))->Value());
  raw.vt = ole::kVtI4 | ole::kVtByRef;
  auto* sourceWrap = new TtovParamsListWrap(&source, true);
  platform::stand_in::TakeDebugOutput();
  w.a->vtbl->base.AppendPacket(w.base(), sourceWrap);
  ASSERT_EQ(w.list.Count(), 1);
  EXPECT_EQ(w.list.Items(0)->Name(), "kept");
  const std::vector<std::string> lines = platform::stand_in::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ItovParamsList.AppendPacket: a packet was not appended: ", 0), 0u)
      << lines[0];
  raw.vt = ole::kVtI4;
  delete sourceWrap;
}

TEST(ParamsIntfList, PlainMethodsAndListArguments) {
  Wrapped w;
  ItovParamsList_* base = w.base();
  base->vtbl->SetTag(base, 42);
  EXPECT_EQ(base->vtbl->GetTag(base), 42);
  EXPECT_EQ(w.list.Tag(), 42);
  EXPECT_EQ(base->vtbl->GetSignature(base), 0x0FDE2E4B);

  TtovParamsList other;
  other.Add("o", Int(1));
  auto* otherWrap = new TtovParamsListWrap(&other, true);
  base->vtbl->AppendPacket(base, otherWrap);  // reads the list at +16
  EXPECT_EQ(base->vtbl->GetCount(base), 2);
  EXPECT_TRUE(w.list.Items(1)->IsRowMarker());
  base->vtbl->AddRowMarker(base);
  EXPECT_EQ(w.list.Count(), 2);

  WireBool ok = 0;
  EXPECT_EQ(w.a->vtbl->AddItems(w.a, &other, &ok), kSOk);  // A: the raw list
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(w.W()->vtbl->AddItemsRange(w.W(), otherWrap, 0, 0, &ok), kSOk);  // W: the wrapper
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(w.W()->vtbl->AddItems(w.W(), nullptr, &ok), kSOk);
  EXPECT_EQ(ok, 0);
  delete otherWrap;
  EXPECT_EQ(w.list.Count(), 4);

  int32_t last = -1;
  WireBool marker = 9;
  EXPECT_EQ(base->vtbl->NextPacket(base, 0, &last, &marker), 1);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(marker, 1);
  EXPECT_EQ(base->vtbl->NextPacket(base, 2, &last, &marker), 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(marker, 0);
  EXPECT_EQ(base->vtbl->NextPacket(base, 4, &last, &marker), 0);

  base->vtbl->Clear(base);
  EXPECT_EQ(w.list.Count(), 0);
}

TEST(ParamsIntfList, AddItemCopiesNameAndValueOfEitherFlavour) {
  Wrapped from;
  from.list.Add("Src", ole::Variant::FromAnsi("v"));
  Wrapped to;
  ItovParamsListItemW* source = nullptr;
  ASSERT_EQ(from.W()->vtbl->GetItem(from.W(), 0, &source), kSOk);
  ItovParamsListItemW* added = nullptr;
  ASSERT_EQ(to.W()->vtbl->AddItem(to.W(), source, &added), kSOk);
  ASSERT_NE(added, nullptr);
  ItovParamsListItemA* addedA = nullptr;
  ASSERT_EQ(to.a->vtbl->AddItem(to.a, AsItemA(source), &addedA), kSOk);
  ASSERT_NE(addedA, nullptr);
  EXPECT_EQ(to.list.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(to.list.Items(i)->Name(), "Src");
    EXPECT_EQ(WideOf(to.list.Items(i)->Value()), u"v");
  }
  ItovParamsListItemA* none = reinterpret_cast<ItovParamsListItemA*>(0x10);
  EXPECT_EQ(to.a->vtbl->AddItem(to.a, nullptr, &none), kSOk);
  EXPECT_EQ(none, nullptr);
  // A blank name gives no item.
  AsItemA(source)->vtbl->SetName(AsItemA(source), "  ");
  EXPECT_EQ(to.a->vtbl->AddItem(to.a, AsItemA(source), &none), kSOk);
  EXPECT_EQ(none, nullptr);
  IntfRelease(source);
  IntfRelease(added);
  IntfRelease(addedA);
}

// A host's item handed to AddItem: read through the host's own table, and a
// failing host method comes back as E_UNEXPECTED with nothing added.
TEST(ParamsIntfList, AddItemFromAHostItem) {
  HostList host;
  host.Put("H\xE9", ole::Variant::FromWide(u"hv"));
  ItovParamsListW* hostW = host.W();
  ItovParamsListItemW* hostItem = nullptr;
  ASSERT_EQ(hostW->vtbl->GetItem(hostW, 0, &hostItem), kSOk);
  Wrapped local;
  ItovParamsListItemW* added = nullptr;
  ASSERT_EQ(local.W()->vtbl->AddItem(local.W(), hostItem, &added), kSOk);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(local.list.Items(0)->Name(), "H\xE9");
  EXPECT_EQ(WideOf(local.list.Items(0)->Value()), u"hv");
  IntfRelease(added);

  host.failMethod = "GetValue";
  added = reinterpret_cast<ItovParamsListItemW*>(0x10);
  EXPECT_EQ(local.W()->vtbl->AddItem(local.W(), hostItem, &added), kEUnexpected);
  EXPECT_EQ(added, nullptr);
  ItovParamsListItemA* addedA = nullptr;
  EXPECT_EQ(local.a->vtbl->AddItem(local.a, AsItemA(hostItem), &addedA), kEUnexpected);
  EXPECT_EQ(local.list.Count(), 1);
  IntfRelease(hostItem);
}  // the host checks that every reference was released

// ---- Copies between a host's list and the library's.

TEST(ParamsIntfCopy, LoadFromIntfTakesTheHostsKeysAndAttributes) {
  for (HostList::Answers answers : {HostList::Answers::kBoth, HostList::Answers::kOnlyW}) {
    HostList host(answers);
    host.Put("Temp", Int(21), 3, 2);
    host.Put("T\xDCR", ole::Variant::FromWide(u"offen"), 8, 0);  // "TÜR"
    host.Put("  ", Int(0));                                      // blank: skipped
    host.Put("$NEW_ROW$", ole::Variant::Null(), 0xFF01, 2);
    TtovParamsList list;
    list.Add("before", Int(0));
    // Handed in as the W interface, as a slot holds it.
    ASSERT_TRUE(list.LoadFromIntf(host.BaseOfW()));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(1)->Name(), "Temp");
    EXPECT_EQ(list.Items(1)->Key(), "temp");
    EXPECT_EQ(list.Items(1)->ParamType(), 3);
    EXPECT_EQ(list.Items(1)->Value().lVal, 21);
    EXPECT_EQ(list.Items(2)->State(), 0);
    EXPECT_EQ(WideOf(list.Items(2)->Value()), u"offen");
    EXPECT_TRUE(list.Items(3)->IsRowMarker());
    // The host's key for a name with a letter outside A to Z is not the list's
    // own lower-case form: the name is not found by its own text.
    EXPECT_EQ(list.Items(2)->Key(), "t\xC3\x9Cr");
    EXPECT_EQ(list.IndexOf("T\xDCR"), -1);
    EXPECT_EQ(list.IndexOf("temp"), 1);
  }
}

TEST(ParamsIntfCopy, LoadFromIntfRangesAndMissingArguments) {
  HostList host;
  for (int i = 0; i < 5; ++i) host.Put("n" + std::to_string(i), Int(i));
  TtovParamsList list;
  EXPECT_FALSE(list.LoadFromIntf(nullptr));
  EXPECT_FALSE(LoadFromIntf(host.BaseOfA(), nullptr));
  EXPECT_TRUE(list.LoadFromIntf(host.BaseOfA(), 1, 2));
  EXPECT_TRUE(list.LoadFromIntf(host.BaseOfA(), 3, 10));  // beyond the end: no items there
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Items(0)->Name(), "n1");
  EXPECT_EQ(list.Items(3)->Name(), "n4");
}

TEST(ParamsIntfCopy, CopyToIntfWritesThroughTheAnsiAdd) {
  struct Case {
    HostList::Answers answers;
    bool passW;  // the target handed over as its W interface
  } cases[] = {
      {HostList::Answers::kBoth, true},
      {HostList::Answers::kBoth, false},
      {HostList::Answers::kOnlyA, true},
      {HostList::Answers::kNone, false},  // a host that answers no GUID: taken as given
  };
  for (const Case& c : cases) {
    Wrapped local;
    local.list.Add(
        "Gr\xFC\xDF"
        "e",
        ole::Variant::FromAnsi("x"));
    local.list.Items(0)->SetParamType(8);
    local.list.Items(0)->SetState(0);
    local.list.AddRowMarker();
    HostList host(c.answers);
    ASSERT_TRUE(CopyToIntf(local.base(), c.passW ? host.BaseOfW() : host.BaseOfA()));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"A.Add:Gr\xFC\xDF"
                                        "e",
                                        "SetKey", "SetParamType", "SetState", "A.Add:$NEW_ROW$",
                                        "SetKey", "SetParamType", "SetState"}));
    ASSERT_EQ(host.items.size(), 2u);
    EXPECT_EQ(host.items[0].key,
              "gr\xC3\xBC\xC3\x9F"
              "e");  // the key our item interface reports
    EXPECT_EQ(host.items[0].paramType, 8);
    EXPECT_EQ(host.items[0].state, 0);
    EXPECT_EQ(WideOf(host.items[0].value), u"x");
    EXPECT_EQ(host.items[1].paramType, 0xFF01);  // a row marker stays one
    EXPECT_EQ(host.items[1].value.vt, ole::kVtNull);
  }
}

// The key handed to the host's SetKey is the name in lower case: ASCII
// letters only, the characters beside them kept, at every length.
TEST(ParamsIntfCopy, CopyToIntfKeysAreTheNamesInLowerCase) {
  const std::string longName = std::string(40, 'Q') + "@[`{AZaz09" + std::string(30, 'w');
  std::string longKey = longName;
  for (char& c : longKey)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const struct {
    std::string name, key;
  } cases[] = {
      {"Temp_Value1", "temp_value1"},
      {"@AZ[`az{", "@az[`az{"},  // the characters just outside the letters
      {std::string(63, 'K'), std::string(63, 'k')},
      {std::string(64, 'K'), std::string(64, 'k')},
      {longName, longKey},
  };
  Wrapped local;
  for (const auto& c : cases) local.list.Add(c.name, Int(1));
  HostList host(HostList::Answers::kBoth);
  ASSERT_TRUE(CopyToIntf(local.base(), host.BaseOfA()));
  ASSERT_EQ(host.items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(host.items[i].key, cases[i].key) << i;
}

// The framework's own case: the out slot's list rewritten to our W interface.
TEST(ParamsIntfCopy, CopyToIntfIntoOurOwnWInterface) {
  Wrapped local;
  local.list.Add("a", Int(1));
  local.list.Add("b", ole::Variant::FromAnsi("\xE9"));
  TtovParamsList hostRaw;
  ItovParamsListW* slot = TtovParamsListWrap::NewIntfW(&hostRaw, true);
  ASSERT_TRUE(CopyToIntf(local.base(), AsListBase(slot)));
  IntfRelease(slot);
  ASSERT_EQ(hostRaw.Count(), 2);
  EXPECT_EQ(hostRaw.Items(1)->Name(), "b");
  EXPECT_EQ(WideOf(hostRaw.Items(1)->Value()), u"é");
  // SetKey through the interface changes only what that object reports.
  EXPECT_EQ(hostRaw.Items(1)->Key(), "b");
  EXPECT_EQ(hostRaw.IndexOf("B"), 1);
}

TEST(ParamsIntfCopy, FailingHostMethodsAbortWithoutLeaks) {
  struct Case {
    const char* method;
    int failAt;
    HostList::Answers answers;
    size_t itemsBefore;  // items that made it before the failure
  } cases[] = {
      {"GetItem", 2, HostList::Answers::kBoth, 2},
      {"GetValue", 1, HostList::Answers::kBoth, 1},
      {"GetItem", 0, HostList::Answers::kBoth, 0},
      {"", 0, HostList::Answers::kFailing, 0},  // QueryInterface itself fails
  };
  for (const Case& c : cases) {
    HostList host(c.answers);
    for (int i = 0; i < 4; ++i) host.Put("n" + std::to_string(i), ole::Variant::FromWide(u"v"));
    host.failMethod = c.method;
    host.failAt = c.failAt;
    TtovParamsList list;
    try {
      list.LoadFromIntf(host.BaseOfA());
      ADD_FAILURE() << "no error for " << c.method;
    } catch (const EParamsIntfError& e) {
      EXPECT_LT(e.Code(), 0);
    }
    EXPECT_EQ(static_cast<size_t>(list.Count()), c.itemsBefore) << c.method;
  }  // the host checks that every reference was released

  Wrapped local;
  for (int i = 0; i < 3; ++i) local.list.Add("n" + std::to_string(i), Int(i));
  HostList target;
  target.failMethod = "Add";
  target.failAt = 1;
  EXPECT_THROW(CopyToIntf(local.base(), target.BaseOfA()), EParamsIntfError);
  EXPECT_EQ(target.items.size(), 1u);
  EXPECT_EQ(local.wrap()->RefCount(), 1);
}

// A list of ours is read and filled in place. The same list behind a copy of
// our method table is not recognised as ours and goes through its interface
// item by item: both ways must give the same items.
struct Disguised : Wrapped {
  ItovParamsListAVtbl table = *a->vtbl;
  Disguised() { a->vtbl = &table; }
};

// Everything of an item that a copy carries, as comparable text.
std::string Describe(const TtovParamsListItem& item) {
  std::string text = std::string(item.Name()) + "|" + std::string(item.Key()) + "|" +
                     std::to_string(item.ParamType()) + "|" + std::to_string(item.State()) + "|" +
                     std::to_string(item.Value().vt) + "|";
  const ole::RawVariant& v = item.Value();
  if (v.vt == ole::kVtBstr) {
    for (char16_t c : WideOf(v)) text += std::to_string(c) + ",";
  } else if (v.vt == (ole::kVtArray | ole::kVtVariant)) {
    auto* elements = static_cast<const ole::RawVariant*>(v.parray->pvData);
    for (uint32_t i = 0; i < v.parray->rgsabound[0].cElements; ++i)
      text += std::to_string(elements[i].vt) + ",";
  } else {
    text += std::to_string(v.llVal);
  }
  return text;
}

std::vector<std::string> DescribeAll(const TtovParamsList& list) {
  std::vector<std::string> all;
  for (int32_t i = 0; i < list.Count(); ++i) all.push_back(Describe(*list.Items(i)));
  return all;
}

void FillAwkwardItems(TtovParamsList& list) {
  list.Add("Temp", ole::Variant::FromDouble(21.5));
  list.Add("T\xDCR", ole::Variant::FromAnsi("offen \xE9"));  // "TÜR": no ASCII key
  list.Add(std::string("ab\0Cd", 5), Int(3));                // the interface ends it at the zero
  list.Add("renamed", Int(4))->SetName("ReNamed");           // key and name differ
  list.Add("blank later", Int(5))->SetName("  ");            // the copy skips a blank name
  TtovParamsListItem* typed = list.Add("typed", ole::Variant::FromWide(u"\u20AC"));
  typed->SetParamType(8);
  typed->SetState(0);
  list.Add("nothing", ole::Variant());
  ole::Variant array;
  array.vt = ole::kVtArray | ole::kVtVariant;
  array.parray = ole::SafeArrayCreateVector(ole::kVtVariant, 0, 2);
  auto* slots = static_cast<ole::RawVariant*>(array.parray->pvData);
  ole::VariantCopy(slots[0], ole::Variant::FromAnsi("x"));
  ole::VariantCopy(slots[1], Int(6));
  list.Add("array", array);
  list.AddRowMarker();
}

TEST(ParamsIntfCopy, OwnListsCopyInPlaceAsThroughTheirInterface) {
  struct Range {
    int32_t first, last;
  } ranges[] = {{0, -1}, {2, 5}, {-3, 40}};
  for (const Range& r : ranges) {
    Wrapped own;
    Disguised foreign;
    FillAwkwardItems(own.list);
    FillAwkwardItems(foreign.list);
    ASSERT_EQ(DescribeAll(own.list), DescribeAll(foreign.list));
    ASSERT_NE(TtovParamsListWrap::FromIntf(own.base()), nullptr);
    ASSERT_EQ(TtovParamsListWrap::FromIntf(foreign.base()), nullptr);

    TtovParamsList inPlace, throughIntf;
    ASSERT_TRUE(inPlace.LoadFromIntf(own.base(), r.first, r.last));
    ASSERT_TRUE(throughIntf.LoadFromIntf(foreign.base(), r.first, r.last));
    EXPECT_EQ(DescribeAll(inPlace), DescribeAll(throughIntf)) << r.first;
    EXPECT_GT(inPlace.Count(), 0);

    // Every pairing of source and target, read back from the target list.
    std::vector<std::vector<std::string>> results;
    for (bool ownSource : {true, false}) {
      for (bool ownTarget : {true, false}) {
        Wrapped plainTarget;
        Disguised foreignTarget;
        ItovParamsList_* target = ownTarget ? plainTarget.base() : foreignTarget.base();
        ASSERT_TRUE(CopyToIntf(ownSource ? own.base() : foreign.base(), target, r.first, r.last));
        results.push_back(DescribeAll(ownTarget ? plainTarget.list : foreignTarget.list));
      }
    }
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << i;
    EXPECT_EQ(own.wrap()->RefCount(), 1);
  }
}

// A list handed back and thrown away moves its items into a list of ours; the
// target ends as a copy would leave it, after the items it already had.
TEST(ParamsIntfCopy, MoveLeavesTheTargetAsACopyWould) {
  struct TTaggedItem : TtovParamsListItem {
    using TtovParamsListItem::TtovParamsListItem;
  };
  for (bool foreignTarget : {false, true}) {
    for (bool tagged : {false, true}) {
      std::vector<std::string> results[2];
      for (int move = 0; move < 2; ++move) {
        TtovParamsList source;
        FillAwkwardItems(source);
        source.Items(3)->SetKey("stale key");  // the target keys by the name
        if (tagged) {                          // an item of another class is copied, not moved
          std::unique_ptr<TtovParamsListItem> old(source.Items(0));
          source.SetItem(0, new TTaggedItem(old->Name(), old->Value()));
        }
        Wrapped plain;
        Disguised disguised;
        Wrapped& target = foreignTarget ? disguised : plain;
        target.list.Add("already", Int(9));
        if (move) {
          ASSERT_TRUE(MoveToIntf(source, target.base()));
        } else {
          IntfRef<ItovParamsListA> wrap(TtovParamsListWrap::NewIntfA(&source, true));
          ASSERT_TRUE(CopyToIntf(AsListBase(wrap.Get()), target.base()));
        }
        results[move] = DescribeAll(target.list);
        if (move) {
          EXPECT_EQ(source.Count(), 0);
        }
      }
      EXPECT_EQ(results[1], results[0]) << foreignTarget << tagged;
      EXPECT_EQ(results[0].size(), 9u);
    }
  }
  TtovParamsList source;
  source.Add("a", Int(1));
  EXPECT_FALSE(MoveToIntf(source, nullptr));
  EXPECT_EQ(source.Count(), 1);
}

// A value the list cannot take over (here a reference to nothing, as a host's
// list object may hold one) becomes an error value in both ways of loading.
TEST(ParamsIntfCopy, OwnListWithAnUnreadableReferenceLoadsAsThroughItsInterface) {
  std::vector<std::string> results[2];
  for (int disguise = 0; disguise < 2; ++disguise) {
    Wrapped plain;
    Disguised disguised;
    Wrapped& source = disguise ? disguised : plain;
    source.list.Add("before", Int(1));
    // Written in place, as the host's object would hold it.
    auto& raw = const_cast<ole::Variant&>(source.list.Add("broken", Int(0))->Value());
    raw.vt = ole::kVtI4 | ole::kVtByRef;
    raw.byref = nullptr;
    source.list.Add("after", Int(2));
    TtovParamsList loaded;
    ASSERT_TRUE(loaded.LoadFromIntf(source.base()));
    results[disguise] = DescribeAll(loaded);
    raw.vt = ole::kVtEmpty;  // nothing for the list to free
  }
  EXPECT_EQ(results[0], results[1]);
  ASSERT_EQ(results[0].size(), 3u);
  EXPECT_NE(results[0][1].find("|" + std::to_string(ole::kVtError) + "|"), std::string::npos);
}

// A list loaded into itself copies only the items it had when the copy began.
TEST(ParamsIntfCopy, OwnListLoadsAndCopiesIntoItself) {
  Wrapped own;
  FillAwkwardItems(own.list);
  const int32_t count = own.list.Count();
  ASSERT_TRUE(own.list.LoadFromIntf(own.base()));
  ASSERT_EQ(own.list.Count(), 2 * count - 1);  // "  " is skipped
  EXPECT_EQ(own.list.Items(count)->Name(), "Temp");
  ASSERT_TRUE(CopyToIntf(own.base(), own.base(), 0, 1));
  EXPECT_EQ(own.list.Count(), 2 * count + 1);
  EXPECT_EQ(own.list.Items(2 * count)->Name(), "T\xDCR");
}

TEST(ParamsIntfCopy, ThousandsOfItemsBothWays) {
  Wrapped local;
  for (int i = 0; i < 3000; ++i) {
    local.list.Add("item " + std::to_string(i), i % 2 ? Int(i) : ole::Variant::FromAnsi("t"));
    if (i % 10 == 9) local.list.AddRowMarker();
  }
  HostList host;
  ASSERT_TRUE(CopyToIntf(local.base(), host.BaseOfW()));
  ASSERT_EQ(host.items.size(), 3300u);
  host.calls.clear();
  TtovParamsList back;
  ASSERT_TRUE(back.LoadFromIntf(host.BaseOfW()));
  ASSERT_EQ(back.Count(), 3300);
  for (int i : {0, 9, 10, 3299}) {
    EXPECT_EQ(back.Items(i)->Name(), local.list.Items(i)->Name());
    EXPECT_EQ(back.Items(i)->ParamType(), local.list.Items(i)->ParamType());
    EXPECT_EQ(back.Items(i)->Value().vt, local.list.Items(i)->Value().vt);
  }
  EXPECT_EQ(back.IndexOf("ITEM 2998"), 3297);
}

}  // namespace
}  // namespace zonte
