// A host's own params list behind the boundary interfaces, written
// independently of the library's list: plain vectors, either flavour or both,
// a record of the calls it received and failures on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ole/variant.h"
#include "params/params_intf.h"
#include "support/high_memory.h"

namespace zonte::testing {

struct HostItem {
  std::string name;  // ANSI
  std::string key;   // what GetKey reports
  int32_t paramType = 0;
  uint8_t state = 0;
  ole::Variant value;
};

class HostList {
 public:
  // Which list GUIDs QueryInterface answers; the rest get E_NOINTERFACE.
  // kFailing answers every QueryInterface with E_FAIL.
  enum class Answers { kBoth, kOnlyA, kOnlyW, kNone, kFailing };
  static constexpr HResult kEFail = static_cast<HResult>(0x80004005);

  explicit HostList(Answers answers = Answers::kBoth);
  ~HostList();
  HostList(const HostList&) = delete;
  HostList& operator=(const HostList&) = delete;

  // Both objects lie above 2 GB, as a large-address-aware host's may.
  ItovParamsListA* A() { return reinterpret_cast<ItovParamsListA*>(aObject_.get()); }
  ItovParamsListW* W() { return reinterpret_cast<ItovParamsListW*>(wObject_.get()); }
  ItovParamsList_* BaseOfA() { return AsListBase(A()); }
  ItovParamsList_* BaseOfW() { return AsListBase(W()); }

  // Appends an item the way the host's parser does; the key follows the
  // host's rule (ASCII lower case, UTF-8).
  void Put(const std::string& name, const ole::RawVariant& value, int32_t paramType = 0,
           uint8_t state = 2);

  std::vector<HostItem> items;
  // "A.Add", "W.Add", "Clear", "GetItem", ... in the order received.
  std::vector<std::string> calls;
  // The method named here fails with E_FAIL from its call number failAt on
  // (0 = the first call): "GetItem", "GetValue" (items) or "Add".
  std::string failMethod;
  int failAt = 0;

  int listRefs = 0;         // references on the list object beyond its owner
  int liveItemObjects = 0;  // item interface objects not yet released

  struct ItemObject;  // an item interface object handed out by the host

 private:
  bool ShouldFail(const std::string& method);
  friend struct HostListMethods;

  struct ListA {
    const ItovParamsListAVtbl* vtbl;
    HostList* owner;
  };
  struct ListW {
    const ItovParamsListWVtbl* vtbl;
    HostList* owner;
  };

  Answers answers_;
  std::vector<std::pair<std::string, int>> callCounts_;
  HighPtr<ListA> aObject_;
  HighPtr<ListW> wObject_;
};

}  // namespace zonte::testing
