// The call snapshot: how Params and the slots look to the instance during a
// call and to the host afterwards.
#include "framework/call_snapshot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "params/params_intf.h"
#include "params/params_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

TEST(CallSnapshot, ParamsObjectIsReachedThroughAnInterfaceDuringTheCall) {
  std::unique_ptr<TtovParamsList> list(NewList({{"COMMAND", "LOAD"}}));
  TPluginCallRecord record = MakeRecord(list.get());
  // The flags are preset to show that the snapshot keeps other bits and leaves bit 6 (0x40) clear
  // when Params was an object.
  record.CallFlags = 0x81;
  {
    // The guard takes the snapshot when it is constructed and restores the record when the scope
    // ends.
    TSnapshotGuard guard(&record);
    EXPECT_NE(+record.Params, Address(list.get()));
    EXPECT_EQ(+record.CallFlags, 0x81) << "bit 6 stays clear for an object";
    ItovParamsList_* intf = ParamsInterface(&record);
    ASSERT_NE(intf, nullptr);
    EXPECT_EQ(intf->vtbl->GetCount(intf), 1);
    // The interface seen during the call wraps the host's own list, not a copy of its entries.
    EXPECT_EQ(TtovParamsListWrap::FromIntf(intf)->List(), list.get());
  }
  // Once the guard is gone, Params points at the list again and the flags are as before.
  EXPECT_EQ(+record.Params, Address(list.get()));
  EXPECT_EQ(+record.CallFlags, 0x81);
  EXPECT_EQ(list->Count(), 1) << "the host's list survives its wrapper";
}

TEST(CallSnapshot, ParamsInterfaceSetsBitSixOnlyDuringTheCall) {
  std::unique_ptr<TtovParamsList> list(NewList({{"A", "1"}}));
  // The variable sits in a larger block, so that the 4 bytes at +16 are ours.
  struct {
    ItovParamsListW* intf;
    uint32_t filler[5];
  } variable{TtovParamsListWrap::NewIntfW(list.get(), true), {}};
  // Here Params points at an interface variable rather than at a list object.
  TPluginCallRecord record = MakeRecord(&variable);
  {
    TSnapshotGuard guard(&record);
    EXPECT_EQ(+record.CallFlags, kParamsWereInterface);
    EXPECT_EQ(+record.Params, Address(&variable));
    EXPECT_EQ(ParamsInterface(&record), AsListBase(variable.intf));
    // A count of 2 is the caller's reference plus the one the snapshot holds for the call.
    EXPECT_EQ(TtovParamsListWrap::FromIntf(AsListBase(variable.intf))->RefCount(), 2);
  }
  EXPECT_EQ(+record.CallFlags, 0);
  EXPECT_EQ(TtovParamsListWrap::FromIntf(AsListBase(variable.intf))->RefCount(), 1)
      << "the snapshot's reference is given back";
  // This gives back the reference NewIntfW handed to the test.
  IntfRelease(variable.intf);
}

// Each case gives a slot kind and value before the call, the kind expected during the call, and
// whether the slot then leads to a list interface.
struct SlotCase {
  const char* what;
  uint8_t kind;
  bool withList;  // Value = a list object (else 0 or a raw number)
  uint32_t rawValue;
  uint8_t kindDuringCall;
  bool listInsideCall;  // the slot leads to an interface over a list
};

class SnapshotSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SnapshotSlots, ConvertsListObjectsToInterfaceVariables) {
  const SlotCase& c = GetParam();
  std::unique_ptr<TtovParamsList> list(NewList({{"X", "1"}, {"Y", "2"}}));
  std::unique_ptr<TtovParamsList> params(NewList({}));
  TPluginCallRecord record = MakeRecord(params.get());
  record.InSlot.Kind = c.kind;
  record.InSlot.Value = c.withList ? Address(list.get()) : c.rawValue;
  // The out slot copies the in slot, so both are checked for the same conversion.
  record.OutSlot = record.InSlot;
  {
    TSnapshotGuard guard(&record);
    for (TPluginDataSlot* slot : {&record.InSlot, &record.OutSlot}) {
      EXPECT_EQ(slot->Kind, c.kindDuringCall) << c.what;
      // SlotInterface returns a counted reference, which is released when intf goes out of scope.
      IntfRef<ItovParamsList_> intf = SlotInterface(*slot);
      EXPECT_EQ(bool(intf), c.listInsideCall) << c.what;
      if (intf) {
        EXPECT_EQ(intf->vtbl->GetCount(intf.Get()), c.withList ? 2 : 0) << c.what;
      }
      // The same interface, not counted, for the call's own use.
      EXPECT_EQ(SlotInterfaceInCall(*slot), intf.Get()) << c.what;
    }
  }
  // The kinds stay converted after the guard, while the host's list keeps both of its entries.
  EXPECT_EQ(+record.InSlot.Kind, c.kindDuringCall) << "converted slots are not put back";
  EXPECT_EQ(list->Count(), 2);
}

// Kinds 1 and 8 become skParamsIntf, whether or not they hold a list. A data block, an integer and
// an unknown kind keep their kind and lead to no interface.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SnapshotSlots,
    ::testing::Values(SlotCase{"kind 8 object", skParamsObject, true, 0, skParamsIntf, true},
                      SlotCase{"kind 1 object", skParamsList, true, 0, skParamsIntf, true},
                      SlotCase{"kind 1 empty", skParamsList, false, 0, skParamsIntf, true},
                      SlotCase{"kind 8 empty", skParamsObject, false, 0, skParamsIntf, true},
                      SlotCase{"kind 4 block", skDataBlock, false, 0, skDataBlock, false},
                      SlotCase{"kind 5 integer", skInteger, false, 77, skInteger, false},
                      SlotCase{"unknown kind", 200, false, 1234, 200, false}),
    [](const ::testing::TestParamInfo<SlotCase>& info) {
      // gtest allows only letters, digits and underscores in parameter names, so "kind 8 object"
      // becomes "kind_8_object".
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(CallSnapshot, KindOneInterfaceVariableStaysAndIsUsedAsInterface) {
  std::unique_ptr<TtovParamsList> list(NewList({{"A", "1"}}));
  struct {
    ItovParamsListW* intf;
    uint32_t filler[5];
  } variable{TtovParamsListWrap::NewIntfW(list.get(), true), {}};
  TPluginDataSlot slot{};
  slot.Kind = skParamsList;
  slot.Value = Address(&variable);
  // A kind-1 slot pointing at an interface variable yields that interface itself, without a new
  // wrapper.
  IntfRef<ItovParamsList_> intf = SlotInterface(slot);
  ASSERT_TRUE(intf);
  EXPECT_EQ(intf.Get(), AsListBase(variable.intf));
  // The counted reference is dropped before the variable's own reference is released.
  intf = {};
  IntfRelease(variable.intf);
}

TEST(CallSnapshot, NoRecordAndInactiveSnapshotDoNothing) {
  TCallSnapshot snapshot;
  // With no record, no snapshot is taken and it stays inactive.
  TakeSnapshot(nullptr, snapshot);
  EXPECT_FALSE(snapshot.active);
  TPluginCallRecord record = MakeRecord(nullptr);
  record.CallFlags = 0x40;
  // Restoring an inactive snapshot leaves the record alone, including its preset bit 6.
  RestoreSnapshot(&record, snapshot);
  EXPECT_EQ(+record.CallFlags, 0x40);
  EXPECT_EQ(ParamsInterface(nullptr), nullptr);
  // With no record, or with a record whose Params is null, ParamsInterface returns null.
  EXPECT_EQ(ParamsInterface(&record), nullptr);
}

}  // namespace
}  // namespace zonte::testing
