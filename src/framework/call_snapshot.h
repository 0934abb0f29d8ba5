// The per-call snapshot of the host's record: for the length of one call,
// list objects that the host passed in Params or a slot are reached through
// interface wrappers of ours, and the record is put back afterwards.
#pragma once

#include <cstdint>

#include "framework/call_record.h"
#include "params/params_intf.h"

namespace zonte {

struct TCallSnapshot {
  // What the call changes in the record and puts back.
  uint8_t callFlags = 0;
  uint32_t params = 0;
  // These three are the variables the record points at while the call runs;
  // each holds one counted reference.
  ItovParamsList_* paramsIntf = nullptr;
  ItovParamsListW* inSlotIntf = nullptr;
  ItovParamsListW* outSlotIntf = nullptr;
  bool active = false;
  bool paramsReplaced = false;
};

void TakeSnapshot(TPluginCallRecord* record, TCallSnapshot& snapshot);
void RestoreSnapshot(TPluginCallRecord* record, TCallSnapshot& snapshot);

// Takes the snapshot on construction and restores it on every way out.
class TSnapshotGuard {
 public:
  explicit TSnapshotGuard(TPluginCallRecord* record) : record_(record) {
    TakeSnapshot(record_, snapshot_);
  }
  ~TSnapshotGuard() { RestoreSnapshot(record_, snapshot_); }
  TSnapshotGuard(const TSnapshotGuard&) = delete;
  TSnapshotGuard& operator=(const TSnapshotGuard&) = delete;

 private:
  TPluginCallRecord* record_;
  TCallSnapshot snapshot_;
};

// The interface that Params leads to (not counted), or null.
ItovParamsList_* ParamsInterface(const TPluginCallRecord* record);

// A counted interface for a slot, for use within one call: a wrapper for a
// list object (kinds 1 and 8), the referenced interface for kind 9, none for
// a Value of 0 and for every other kind.
IntfRef<ItovParamsList_> SlotInterface(const TPluginDataSlot& slot);

// The interface a list slot refers to, not counted, for use while the call
// runs: the caller's own interface variable (kind 9, or kind 1 without the
// list signature), which the call's snapshot also makes for a list object.
// As with any interface handed in to a call, the caller keeps it alive until
// the call returns. Null for a Value of 0 and for every other kind, a list
// object the snapshot did not wrap included (SlotInterface wraps one).
ItovParamsList_* SlotInterfaceInCall(const TPluginDataSlot& slot);

// True when address holds a live params list object (its signature at +16).
bool IsParamsListObject(uint32_t address);

}  // namespace zonte
