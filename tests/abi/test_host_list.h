// The host's side of the params list interfaces, written for the ABI tests
// from the interface tables alone: a plain vector of items behind an A and a
// W list object, item objects handed out per call, a log of the calls it
// received and a hook that runs inside each call. Also a raw list object in
// the host's own build of the list layout, for slots of kind 1 and 8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ole/variant.h"
#include "params/params_intf.h"
#include "support/high_memory.h"

namespace zonte::abi {

struct THostItem {
  std::string name;
  std::string key;
  int32_t paramType = 0;
  uint8_t state = 2;
  ole::Variant value;
};

class THostList {
 public:
  THostList();
  ~THostList();
  THostList(const THostList&) = delete;
  THostList& operator=(const THostList&) = delete;

  // Interface pointers of the two flavours (not counted: the list owns them).
  // Both objects lie above 2 GB, as a large-address-aware host's may.
  ItovParamsListA* A() { return reinterpret_cast<ItovParamsListA*>(a_.get()); }
  ItovParamsListW* W() { return reinterpret_cast<ItovParamsListW*>(w_.get()); }

  void PutText(const std::string& name, const std::string& text);
  void PutInt(const std::string& name, int32_t value);
  void Put(const std::string& name, const ole::RawVariant& value);
  // The item's value as ANSI text; "<none>" when there is no such item.
  std::string TextOf(const std::string& name) const;
  const THostItem* Find(const std::string& name) const;

  std::vector<THostItem> items;
  std::vector<std::string> calls;  // "GetValue:COMMAND", "Add:X", ...
  std::vector<std::string> unexpected;
  // Runs at the start of every list method with its name and name argument.
  std::function<void(const std::string& method, const std::string& name)> hook;
  int refs = 0;               // references beyond the list's own
  int liveItems = 0;          // item objects not yet released
  bool failGetValue = false;  // GetValue answers E_UNEXPECTED
  // False: each object answers QueryInterface only for its own flavour.
  bool bothFlavours = true;

  // The object behind one flavour: its table pointer comes first.
  struct TListObject {
    const void* vtbl;
    THostList* owner;
    bool wide;
  };
  struct TItemObject;

  int IndexOf(const std::string& name) const;
  void Called(const std::string& method, const std::string& name);

 private:
  testing::HighPtr<TListObject> a_;
  testing::HighPtr<TListObject> w_;
};

// A raw list object laid out like the host's TtovParamsList build: item array
// at +4, count at +8, signature at +16; each item with its name and key as
// length-prefixed strings at +4 and +8, ParamType at +12, State at +16 and
// the VARIANT at +24.
class TRawHostList {
 public:
  TRawHostList();
  ~TRawHostList();
  TRawHostList(const TRawHostList&) = delete;
  TRawHostList& operator=(const TRawHostList&) = delete;

  void AddText(const std::string& name, const std::string& text);
  uint32_t Address() const;
  int32_t Count() const { return layout_->count; }

 private:
  struct TRawItem {
    void* vtable;
    char* name;
    char* key;
    int32_t paramType;
    uint8_t state;
    uint8_t pad[7];
    ole::RawVariant value;
  };
  struct TLayout {
    void* vtable;
    TRawItem** items;
    int32_t count;
    int32_t capacity;
    int32_t signature;
    int32_t tag;
  };
  static_assert(sizeof(void*) == 4);
  static char* NewString(const std::string& text);
  static void FreeString(char* chars);

  // The list object, its item array, the items and their strings lie above 2 GB.
  testing::HighPtr<TLayout> layout_;
  std::vector<TRawItem*> storage_;
  testing::HighPtr<TRawItem*> array_;
};

}  // namespace zonte::abi
