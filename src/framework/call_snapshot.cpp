#include "framework/call_snapshot.h"

#include <cstring>

#include "params/params_list.h"

namespace zonte {

namespace {

uint32_t AsAddress(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

void ReleaseAll(TCallSnapshot& snapshot) {
  IntfRelease(std::exchange(snapshot.paramsIntf, nullptr));
  IntfRelease(std::exchange(snapshot.inSlotIntf, nullptr));
  IntfRelease(std::exchange(snapshot.outSlotIntf, nullptr));
}

// A kind-1 slot names a list object when it carries the signature or is 0.
bool SlotHoldsListObject(const TPluginDataSlot& slot) {
  if (slot.Kind == skParamsObject) return true;
  return slot.Kind == skParamsList && (slot.Value == 0 || IsParamsListObject(slot.Value));
}

void ConvertSlot(TPluginDataSlot& slot, ItovParamsListW*& variable) {
  if (!SlotHoldsListObject(slot)) return;
  // A Value of 0 gives the wrapper a list of its own, so the handler always
  // finds a list to fill.
  variable = TtovParamsListWrap::NewIntfW(AsPointer<TtovParamsList>(slot.Value), true);
  slot.Kind = skParamsIntf;
  slot.Value = AsAddress(&variable);
}

}  // namespace

bool IsParamsListObject(uint32_t address) {
  if (address == 0) return false;
  int32_t signature;
  std::memcpy(&signature, AsPointer<const uint8_t>(address) + 16, sizeof(signature));
  return signature == kParamsListSignature;
}

void TakeSnapshot(TPluginCallRecord* record, TCallSnapshot& snapshot) {
  ReleaseAll(snapshot);
  snapshot.active = false;
  snapshot.paramsReplaced = false;
  if (record == nullptr) return;
  snapshot.active = true;
  snapshot.callFlags = record->CallFlags;
  snapshot.params = record->Params;

  if (record->Params != 0) {
    if (!IsParamsListObject(record->Params)) {
      record->CallFlags |= kParamsWereInterface;
      snapshot.paramsIntf = *AsPointer<ItovParamsList_*>(record->Params);
      IntfAddRef(snapshot.paramsIntf);
    } else {
      snapshot.paramsIntf =
          AsListBase(TtovParamsListWrap::NewIntfA(AsPointer<TtovParamsList>(record->Params), true));
      snapshot.paramsReplaced = true;
      record->Params = AsAddress(&snapshot.paramsIntf);
    }
  }
  ConvertSlot(record->InSlot, snapshot.inSlotIntf);
  ConvertSlot(record->OutSlot, snapshot.outSlotIntf);
}

void RestoreSnapshot(TPluginCallRecord* record, TCallSnapshot& snapshot) {
  if (!snapshot.active) return;
  snapshot.active = false;
  if (record != nullptr) {
    record->CallFlags = snapshot.callFlags;
    if (snapshot.paramsReplaced) record->Params = snapshot.params;
  }
  snapshot.paramsReplaced = false;
  // The converted slots keep kind 9; the variables they point at die with the
  // snapshot, so the host must not read them after the call.
  ReleaseAll(snapshot);
}

ItovParamsList_* ParamsInterface(const TPluginCallRecord* record) {
  if (record == nullptr || record->Params == 0) return nullptr;
  return *AsPointer<ItovParamsList_*>(record->Params);
}

ItovParamsList_* SlotInterfaceInCall(const TPluginDataSlot& slot) {
  if (slot.Value == 0) return nullptr;
  if (slot.Kind == skParamsIntf || (slot.Kind == skParamsList && !IsParamsListObject(slot.Value)))
    return *AsPointer<ItovParamsList_*>(slot.Value);
  return nullptr;
}

IntfRef<ItovParamsList_> SlotInterface(const TPluginDataSlot& slot) {
  if (slot.Value == 0) return {};
  switch (slot.Kind) {
    case skParamsList:
      // A kind-1 slot without the signature holds an interface variable:
      // wrapping it as a list object would read foreign memory as a list.
      if (!IsParamsListObject(slot.Value))
        return IntfRef<ItovParamsList_>::Counted(*AsPointer<ItovParamsList_*>(slot.Value));
      [[fallthrough]];
    case skParamsObject:
      return IntfRef<ItovParamsList_>(
          AsListBase(TtovParamsListWrap::NewIntfA(AsPointer<TtovParamsList>(slot.Value), true)));
    case skParamsIntf:
      return IntfRef<ItovParamsList_>::Counted(*AsPointer<ItovParamsList_*>(slot.Value));
    default:
      return {};
  }
}

}  // namespace zonte
