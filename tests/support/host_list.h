// The host's side of the params list interfaces for the tests, written from
// the interface tables and independently of the library's own list: a plain
// vector of items behind an A and a W list object, item objects handed out
// per call, a record of the calls received, a hook that runs inside each
// call, failures on request and an observer of every call (the fault
// sweeps). Also a raw list object in the host's own
// build of the list layout, for the record's slots that carry one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ole/variant.h"
#include "params/params_intf.h"
#include "support/high_memory.h"

namespace zonte::testing {

// Sees every method call the library makes into the host's list and item
// objects (of every HostList), for the fault sweeps: Enter before the method
// works, Leave when it returns. When Enter answers true, a method that has a
// failure form answers it (an error HRESULT and no item); canFail tells
// whether it has one. AddRef, Release, the setters without a result and the
// plain getters have none, nor have the name and key getters: their null is
// the empty text.
class THostCallObserver {
 public:
  virtual bool Enter(const char* method, bool canFail) = 0;
  virtual void Leave() = 0;

 protected:
  ~THostCallObserver() = default;
};

// One observer for the process; null ends the observation.
void SetHostCallObserver(THostCallObserver* observer);

struct HostItem {
  std::string name;  // ANSI
  std::string key;   // what GetKey reports
  int32_t paramType = 0;
  uint8_t state = 2;
  ole::Variant value;
};

class HostList {
 public:
  // Which list GUIDs QueryInterface answers; the rest get E_NOINTERFACE.
  // kOwnFlavour: each object answers only for its own flavour; kFailing
  // answers every QueryInterface with E_FAIL.
  enum class Answers { kBoth, kOwnFlavour, kOnlyA, kOnlyW, kNone, kFailing };
  static constexpr HResult kEFail = static_cast<HResult>(0x80004005);

  explicit HostList(Answers answers = Answers::kBoth);
  // Fails the test when the library still holds a reference on the list or
  // on one of its item objects.
  ~HostList();
  HostList(const HostList&) = delete;
  HostList& operator=(const HostList&) = delete;

  // Interface pointers of the two flavours (not counted: the list owns them).
  // Both objects lie above 2 GB, as a large-address-aware host's may.
  ItovParamsListA* A() { return reinterpret_cast<ItovParamsListA*>(aObject_.get()); }
  ItovParamsListW* W() { return reinterpret_cast<ItovParamsListW*>(wObject_.get()); }
  ItovParamsList_* BaseOfA() { return AsListBase(A()); }
  ItovParamsList_* BaseOfW() { return AsListBase(W()); }

  // Appends an item the way the host's parser does; the key follows the
  // host's rule (ASCII lower case, UTF-8).
  void Put(const std::string& name, const ole::RawVariant& value, int32_t paramType = 0,
           uint8_t state = 2);
  // An item whose value is the text as an OLE string.
  void PutText(const std::string& name, const std::string& text);
  // The item's value as ANSI text; "<none>" when there is no such item.
  std::string TextOf(const std::string& name) const;
  const HostItem* Find(const std::string& name) const;
  // The first item whose key is the host's key of name; -1 when none.
  int IndexOf(const std::string& name) const;

  Answers answers;
  std::vector<HostItem> items;
  // In the order received: list methods with the flavour of the object
  // called and the name they were given ("A.Add:X", "W.GetValue:COMMAND",
  // "A.GetCount"), item methods by their name alone ("SetKey").
  std::vector<std::string> calls;
  // Methods a host list does not expect from the library; each also fails
  // the test where it is called.
  std::vector<std::string> unexpected;
  // Runs at the start of every list method with its name and name argument.
  std::function<void(const std::string& method, const std::string& name)> hook;
  // The method named here fails with E_FAIL from its call number failAt on
  // (0 = the first call): "GetItem", "Add", or "GetValue" (a value read
  // through the list or through an item).
  std::string failMethod;
  int failAt = 0;

  int listRefs = 0;         // references on the list objects beyond their owner
  int liveItemObjects = 0;  // item interface objects not yet released

  struct ItemObject;  // an item interface object handed out by the host

 private:
  friend struct HostListMethods;
  struct ListObject {
    const void* vtbl;
    HostList* owner;
    bool wide;
  };

  void Called(const ListObject* list, const std::string& method, const std::string& name = {});
  void Unexpected(const std::string& method);
  bool ShouldFail(const std::string& method);

  std::vector<std::pair<std::string, int>> callCounts_;
  HighPtr<ListObject> aObject_;
  HighPtr<ListObject> wObject_;
};

// A raw list object laid out like the host's build of the list: item array
// at +4, count at +8, signature at +16; each item with its name and key as
// length-prefixed strings at +4 and +8, ParamType at +12, State at +16 and
// the VARIANT at +24.
class RawHostList {
 public:
  RawHostList();
  ~RawHostList();
  RawHostList(const RawHostList&) = delete;
  RawHostList& operator=(const RawHostList&) = delete;

  void AddText(const std::string& name, const std::string& text);
  uint32_t Address() const;
  int32_t Count() const { return layout_->count; }

 private:
  struct RawItem {
    void* vtable;
    char* name;
    char* key;
    int32_t paramType;
    uint8_t state;
    uint8_t pad[7];
    ole::RawVariant value;
  };
  struct Layout {
    void* vtable;
    RawItem** items;
    int32_t count;
    int32_t capacity;
    int32_t signature;
    int32_t tag;
  };
  static_assert(sizeof(void*) == 4);
  static char* NewString(const std::string& text);
  static void FreeString(char* chars);

  // The list object, its item array, the items and their strings lie above 2 GB.
  HighPtr<Layout> layout_;
  std::vector<RawItem*> storage_;
  HighPtr<RawItem*> array_;
};

}  // namespace zonte::testing
