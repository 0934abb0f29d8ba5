// The copies across the boundary: a list read into a list of ours
// (LoadFromIntf) and a list written into another through its interface
// (CopyToIntf, MoveToIntf). A list of ours on either side is read or filled
// in place, with the result its interface would give.
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/ascii.h"
#include "params/intf_methods.h"
#include "params/params_intf.h"
#include "platform/platform.h"

namespace zonte {

namespace {

using intf::HostNameForm;
using intf::ReportedKey;
using intf::ReportedName;
using intf::THostItem;
using intf::TOwnItem;

TtovParamsList* OwnList(ItovParamsList_* intf) {
  TtovParamsListWrap* wrap = TtovParamsListWrap::FromIntf(intf);
  return wrap ? wrap->List() : nullptr;
}

// The new item takes the key given.
TtovParamsListItem* AddHostValue(TtovParamsList& target, std::string_view name,
                                 std::string_view key, ole::Variant&& value) {
  return target.Insert(target.Count(), name, key, intf::HostValueInListForm(std::move(value)));
}

// ---- One item on its way. A source item answers as an item interface does
// (names and keys as C strings, null when empty); one of the ways to add
// reads the source's name and value in the order the host sees through its
// interfaces, and the new item takes the source's key, ParamType and State.
// The new item, and the value it was added with, are let go before the
// source item.

// A new item of a list of ours. keepsKey is false where the list's own key
// stays: the A interface's SetKey changes only what the new item's interface
// object reports.
struct TAddedOwnItem {
  ole::Variant value;
  TtovParamsListItem* item = nullptr;
  bool keepsKey = true;

  explicit operator bool() const { return item != nullptr; }
  void SetKey(const char* key) {
    const std::string_view text = key ? key : "";
    if (item->Key() != text) item->SetKey(text);
  }
  void SetParamType(int32_t type) { item->SetParamType(type); }
  void SetState(uint8_t state) { item->SetState(state); }
};

// A new item of a list through its A interface.
struct TAddedHostItem {
  ole::Variant value;
  IntfRef<ItovParamsListItemA> item;
  bool keepsKey = true;

  explicit operator bool() const { return bool(item); }
  void SetKey(const char* key) { item->vtbl->SetKey(item.Get(), key); }
  void SetParamType(int32_t type) { item->vtbl->SetParamType(item.Get(), type); }
  void SetState(uint8_t state) { item->vtbl->SetState(item.Get(), state); }
};

// LoadFromIntf's way into a list of ours: names take the host's way, a value
// the list cannot take is kept as an error value. The source's key is read
// where the copy would read it and given to the new item at once; a blank
// name adds nothing, and no key is asked for.
template <class Source>
TAddedOwnItem AddLoaded(TtovParamsList& list, Source& source) {
  TAddedOwnItem added;
  added.keepsKey = false;
  const char* name = source.Name();
  const std::string_view asGiven = name ? name : "";
  std::string converted;
  std::string_view text = asGiven;
  if (!IsAscii(asGiven)) text = converted = HostNameForm(asGiven);
  ole::Variant value = source.Value();
  if (IsBlankName(text)) return added;
  const char* key = source.Key();
  added.item = AddHostValue(list, text, key ? key : "", std::move(value));
  return added;
}

// CopyToIntf's way into a list of ours: in place, the value as its A
// interface takes it.
template <class Source>
TAddedOwnItem AddInPlace(TtovParamsList& list, Source& source) {
  TAddedOwnItem added;
  added.keepsKey = false;
  added.value = source.Value();
  const char* name = source.Name();
  try {
    added.item = list.Add(name ? name : "", ValueFromIntf(std::move(added.value), IntfFlavour::kA));
  } catch (...) {
    CheckHResult(kEUnexpected, "Add");
  }
  return added;
}

// CopyToIntf's way through the target's A interface: Add with an ANSI name.
template <class Source>
TAddedHostItem AddThrough(ItovParamsListA* list, Source& source) {
  TAddedHostItem added;
  added.value = source.Value();
  const char* name = source.Name();
  CheckHResult(list->vtbl->Add(list, name, &added.value, added.item.Put()), "Add");
  return added;
}

// From a list of ours the item's own value is handed: the host copies it.
TAddedHostItem AddThrough(ItovParamsListA* list, TOwnItem& source) {
  TAddedHostItem added;
  const char* name = source.Name();
  CheckHResult(list->vtbl->Add(list, name, &source.OwnValue(), added.item.Put()), "Add");
  return added;
}

// add(source) is one of the three ways above.
template <class Source, class AddFn>
void CopyItem(Source& source, AddFn& add) {
  auto added = add(source);
  if (!added) return;
  if (added.keepsKey) added.SetKey(source.Key());
  added.SetParamType(source.ParamType());
  added.SetState(source.State());
}

// Items first .. last (last below 0: to the end) of a list of ours.
template <class AddFn>
void CopyOwnItems(const TtovParamsList& source, int32_t first, int32_t last, AddFn add) {
  if (last < 0) last = source.Count() - 1;
  for (int32_t i = first; i <= last; ++i) {
    const TtovParamsListItem* item = source.Items(i);
    if (item == nullptr) continue;
    TOwnItem from(*item);
    CopyItem(from, add);
  }
}

// Items first .. last of a list through its A interface; where the list has
// no item there is nothing to copy.
template <class AddFn>
void CopyHostItems(ItovParamsListA* source, int32_t first, int32_t last, AddFn add) {
  if (last < 0) last = source->vtbl->base.GetCount(AsListBase(source)) - 1;
  for (int32_t i = first; i <= last; ++i) {
    IntfRef<ItovParamsListItemA> item;
    CheckHResult(source->vtbl->GetItem(source, i, item.Put()), "GetItem");
    if (!item) continue;
    THostItem from(item.Get());
    CopyItem(from, add);
  }
}

}  // namespace

namespace intf {

std::string_view ReportedName(std::string_view name) {
  size_t n = 0;
  while (n < name.size() && name[n] != '\0') ++n;
  return name.substr(0, n);
}

std::string ReportedKey(std::string_view name) {
  const std::string_view reported = ReportedName(name);
  // ASCII stays ASCII in UTF-8, and lower case cannot make a zero byte.
  if (IsAscii(reported)) return AsciiLower(reported);
  std::string key = platform::AnsiToUtf8(AsciiLower(name));
  return key.substr(0, key.find('\0'));
}

std::string HostNameForm(std::string_view name) {
  if (IsAscii(name)) return std::string(name);
  return platform::WideToAnsi(platform::AnsiToWide(name));
}

ole::Variant HostValueInListForm(ole::Variant&& value) {
  try {
    return ToListValue(std::move(value));
  } catch (const EConvertError&) {
  } catch (const std::invalid_argument&) {
  }
  ole::Variant unreadable;
  unreadable.vt = ole::kVtError;
  unreadable.scode = static_cast<int32_t>(0x80020008u);  // DISP_E_BADVARTYPE
  return unreadable;
}

}  // namespace intf

bool LoadFromIntf(ItovParamsList_* source, TtovParamsList* target, int32_t first, int32_t last) {
  if (source == nullptr || target == nullptr) return false;
  auto add = [target](auto& item) { return AddLoaded(*target, item); };
  if (TtovParamsList* own = OwnList(source)) {
    CopyOwnItems(*own, first, last, add);
    return true;
  }
  IntfRef<ItovParamsListA> list = ListFlavourA(source);
  CopyHostItems(list.Get(), first, last, add);
  return true;
}

bool TtovParamsList::LoadFromIntf(ItovParamsList_* source, int32_t first, int32_t last) {
  return zonte::LoadFromIntf(source, this, first, last);
}

bool CopyToIntf(ItovParamsList_* source, ItovParamsList_* target, int32_t first, int32_t last) {
  if (source == nullptr || target == nullptr) return false;
  if (TtovParamsList* own = OwnList(source)) {
    if (TtovParamsList* ownTarget = OwnList(target)) {
      CopyOwnItems(*own, first, last,
                   [ownTarget](auto& item) { return AddInPlace(*ownTarget, item); });
    } else {
      IntfRef<ItovParamsListA> to = ListFlavourA(target);
      CopyOwnItems(*own, first, last, [&to](auto& item) { return AddThrough(to.Get(), item); });
    }
    return true;
  }
  IntfRef<ItovParamsListA> from = ListFlavourA(source);
  IntfRef<ItovParamsListA> to = ListFlavourA(target);
  CopyHostItems(from.Get(), first, last, [&to](auto& item) { return AddThrough(to.Get(), item); });
  return true;
}

bool MoveToIntf(TtovParamsList& source, ItovParamsList_* target) {
  if (target == nullptr) return false;
  TtovParamsList* ownTarget = OwnList(target);
  bool movable = ownTarget != nullptr && ownTarget != &source;
  for (int32_t i = 0; movable && i < source.Count(); ++i) {
    const TtovParamsListItem& item = *source.Items(i);
    movable = typeid(item) == typeid(TtovParamsListItem);
  }
  if (!movable) {
    // The wrapper lives for this copy only: on the stack, kept alive by its
    // owner and not by a count, which any reference taken on the way brings
    // back to zero.
    TtovParamsListWrap wrap(&source, true);
    wrap.SetKeepAlive(true);
    CopyToIntf(AsListBase(wrap.IntfA()), target);
    source.Clear();
    return true;
  }
  // Each item becomes what the copy would make of it: the name as GetName
  // hands it out, the list's own key for that name, the value as the A
  // interface takes it. A blank name is not added.
  for (int32_t i = 0; i < source.Count(); ++i) {
    TtovParamsListItem* item = source.Items(i);
    const std::string_view name = ReportedName(item->Name());
    if (IsBlankName(name)) {
      source.Delete(i--);
      continue;
    }
    if (name.size() != item->Name().size()) item->SetName(name);
    const std::string key = platform::AnsiLowerCase(item->Name());
    if (item->Key() != key) item->SetKey(key);
    if (NeedsListConversion(item->Value().vt)) {
      try {
        item->SetValue(ValueFromIntf(&item->Value(), IntfFlavour::kA));
      } catch (...) {
        CheckHResult(kEUnexpected, "Add");
      }
    }
  }
  ownTarget->TakeItems(source);
  return true;
}

}  // namespace zonte
