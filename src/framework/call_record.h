// The binary call record that every entry point receives from the host, and
// its two data slots. Both are packed: fields start at odd offsets, and the
// host's build fixes every byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zonte {

static_assert(sizeof(void*) == 4, "the record holds 4-byte pointers: i386 only");

// What the Value of a data slot holds.
enum TSlotKind : uint8_t {
  skParamsList = 1,    // a params list object, or an interface variable when it lacks the signature
  skByteCount = 2,     // bytes copied into the caller's buffer
  skDataBlock = 4,     // a block of Size bytes
  skInteger = 5,       // a status code or a length
  skControl = 6,       // a control code (0xFF01: shut-down request)
  skParamsObject = 8,  // a params list object
  skParamsIntf = 9,    // a variable holding a params list interface reference
};

constexpr uint32_t kShutdownRequestCode = 0xFF01;
constexpr uint32_t kCallRecordSize = 102;
constexpr uint8_t kParamsWereInterface = 0x40;  // CallFlags bit set while Params was an interface

#pragma pack(push, 1)
struct TPluginDataSlot {
  uint32_t Count;
  uint32_t Size;
  uint8_t Kind;
  uint32_t Value;
};

struct TPluginCallRecord {
  uint32_t Size;
  uint8_t CallFlags;
  uint32_t Instance;
  uint32_t ModuleIndex;
  uint8_t Reserved1[8];
  uint8_t ModuleTypes;
  uint32_t Params;
  TPluginDataSlot InSlot;
  TPluginDataSlot OutSlot;
  uint8_t Reserved2[50];
};
#pragma pack(pop)

static_assert(sizeof(TPluginDataSlot) == 13);
static_assert(offsetof(TPluginDataSlot, Kind) == 8);
static_assert(offsetof(TPluginDataSlot, Value) == 9);
static_assert(sizeof(TPluginCallRecord) == kCallRecordSize);
static_assert(offsetof(TPluginCallRecord, CallFlags) == 4);
static_assert(offsetof(TPluginCallRecord, Instance) == 5);
static_assert(offsetof(TPluginCallRecord, ModuleIndex) == 9);
static_assert(offsetof(TPluginCallRecord, ModuleTypes) == 21);
static_assert(offsetof(TPluginCallRecord, Params) == 22);
static_assert(offsetof(TPluginCallRecord, InSlot) == 26);
static_assert(offsetof(TPluginCallRecord, OutSlot) == 39);

// The check that ProcessData and ExecutePluginCommand make before anything else.
inline bool IsValidCallRecord(const TPluginCallRecord* record) {
  return record != nullptr && record->Size == kCallRecordSize && record->Params != 0;
}

// The module types (bits 0 to 7 of ModuleTypes and of a plug-in's ModuleType)
// that the processing call treats in a way of its own.
enum TModuleType : int {
  kModuleTypeInput = 0,    // processed even when its input list is empty
  kModuleTypeWriter = 2,   // needs data: no input is logged, the input ends with a row marker,
                           // the result is logged as the write's completion
  kModuleTypeStorage = 3,  // the result is logged as the write's completion
  kModuleTypeEncoder = 5,  // without a processing handler, the data passes through
};

inline constexpr int kModuleTypeCount = 8;

constexpr uint8_t ModuleTypeBit(TModuleType type) {
  return uint8_t(1u << type);
}

inline bool HasModuleType(const TPluginCallRecord& record, int type) {
  return (record.ModuleTypes >> type) & 1;
}

// A 32-bit address that the record or a slot holds, as a pointer.
template <class T>
T* AsPointer(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

}  // namespace zonte
