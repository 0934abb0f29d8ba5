/*
 * Implements the parameter list, its items, and the counted ANSI string whose block the host reads
 * in place. Every value stored in an item passes through ToListValue, which resolves by-reference
 * values, turns ANSI and UTF-16 text pointers into owned wide strings, and converts the elements
 * of variant arrays the same way. The list owns a growable array of item pointers: inserts pass
 * through CanInsert, NewItem and InsertItem, and removal frees an item only after it has left the
 * array. Lookups compare lower-cased keys over an inclusive range, and row markers split the list
 * into packets that NextPacket reads.
 */
#include "params/params_list.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/errors.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// Assertion messages name the unit the host's developers know.
constexpr const char* kUnitPath = "tovShared\\Public\\Common\\tovParamLst";
// Line numbers carried by the assertions that CheckSignature and SetItem raise.
constexpr int kIndexOfLine = 764;
constexpr int kSetItemLine = 702;
constexpr int kAddItemsLine = 1008;
constexpr int kAddItemsRangeLine = 1031;

// Identifies the item class a list creates; the list's own class is its
// virtual table.
constexpr char kItemClassName[] = "TtovParamsListItem";

// Header in front of the characters of an AnsiStr: the capacity is ours,
// the reference count and the length are where the host reads them.
struct AnsiStrHeader {
  // Counts characters without the terminator; the block holds header, capacity and one more byte.
  int32_t capacity;
  // Set to 1 when a block is created and not changed here.
  int32_t refCount;
  int32_t length;
};
static_assert(sizeof(AnsiStrHeader) == 12);

// The header sits immediately before the characters, so chars_ points 12 bytes into its block.
AnsiStrHeader* HeaderOf(char* chars) {
  return reinterpret_cast<AnsiStrHeader*>(chars - sizeof(AnsiStrHeader));
}

// A reference to a reference is not a valid VARIANT; two levels are enough
// for every legal form (VT_VARIANT | VT_BYREF to a by-reference value).
constexpr int kMaxReferenceDepth = 2;

ole::Variant ToListValueAt(const ole::RawVariant& value, int depth);

// Converts the elements of a copied variant array in place.
void ConvertArrayElements(ole::SafeArray* array, int depth) {
  // Leaves alone arrays with no data and arrays whose elements are not whole variants.
  if (array == nullptr || array->pvData == nullptr || array->cbElements != sizeof(ole::RawVariant))
    return;
  // Zero dimensions give zero elements; bounds of 3 and 4 give 12.
  uint64_t total = array->cDims == 0 ? 0 : 1;
  for (uint16_t d = 0; d < array->cDims; ++d) total *= array->rgsabound[d].cElements;
  auto* elements = static_cast<ole::RawVariant*>(array->pvData);
  for (uint64_t i = 0; i < total; ++i) {
    ole::RawVariant& element = elements[i];
    if (!NeedsListConversion(element.vt)) continue;
    ole::Variant converted = ToListValueAt(element, depth + 1);
    ole::VariantClear(element);
    element = converted;  // takes over what the converted value owns
    // Empties the temporary so that its destructor does not free what the element now owns.
    ole::VariantInit(converted);
  }
}

ole::Variant ToListValueAt(const ole::RawVariant& value, int depth) {
  // Depth rises by one for each resolved reference and each nested array level; past 2 the value
  // is rejected with EConvertError.
  if (depth > kMaxReferenceDepth) throw EConvertError("Invalid variant type");
  const ole::VarType vt = value.vt;
  if (vt & ole::kVtByRef) {
    if (value.byref == nullptr) throw EConvertError("Invalid variant reference");
    ole::Variant resolved;
    // Resolves the reference into a copy the result owns.
    ole::VariantCopyInd(resolved, value);
    // The copy is the list's own: kept as it is unless it needs converting.
    if (depth < kMaxReferenceDepth && !NeedsListConversion(resolved.vt)) return resolved;
    return ToListValueAt(resolved, depth + 1);
  }
  // A null ANSI pointer becomes an empty wide string rather than an empty variant.
  if (vt == ole::kVtString)
    return ole::Variant::FromWide(platform::AnsiToWide(value.pszVal ? value.pszVal : ""));
  if (vt == ole::kVtUString)
    return ole::Variant::FromWide(value.pwszVal ? std::u16string_view(value.pwszVal) : u"");
  // The conversion works on this copy, so the caller's array is left as it was.
  ole::Variant copy(value);
  if ((vt & ole::kVtArray) && (vt & ole::kVtTypeMask) == ole::kVtVariant)
    ConvertArrayElements(copy.parray, depth);
  return copy;
}

}  // namespace

// ---- AnsiStr

AnsiStr& AnsiStr::operator=(const AnsiStr& other) {
  if (this != &other) Assign(other.View());
  return *this;
}

void AnsiStr::Assign(std::string_view text) {
  // Empty text frees the block, so an empty AnsiStr has no header at all.
  if (text.empty()) {
    Release();
    return;
  }
  const int32_t size = static_cast<int32_t>(text.size());
  // A block is reused whenever it is large enough: capacity 24 holds a 20-character name in place.
  if (chars_ != nullptr && HeaderOf(chars_)->capacity >= size) {
    // The text may lie in this very block, at its start or further on: a
    // forward copy moves it right. Names are short; a loop beats a call.
    const char* from = text.data();
    for (int32_t i = 0; i < size; ++i) chars_[i] = from[i];
    chars_[size] = '\0';
    HeaderOf(chars_)->length = size;
    return;
  }
  // Room for a little more than this text, for the next ones.
  const int32_t capacity = size < 24 ? 24 : size;
  char* block = new char[sizeof(AnsiStrHeader) + capacity + 1];
  const AnsiStrHeader header{capacity, 1, size};
  std::memcpy(block, &header, sizeof header);
  char* fresh = block + sizeof(AnsiStrHeader);
  std::memcpy(fresh, text.data(), text.size());
  fresh[size] = '\0';
  // The old block is freed only after the copy, since the text may lie inside it.
  Release();
  chars_ = fresh;
}

void AnsiStr::Release() {
  if (chars_ != nullptr) delete[](chars_ - sizeof(AnsiStrHeader));
  chars_ = nullptr;
}

ole::Variant ToListValue(const ole::RawVariant& value) {
  return ToListValueAt(value, 0);
}

bool NeedsListConversion(ole::VarType vt) {
  if (vt & ole::kVtByRef) return true;
  ole::VarType base = vt & ole::kVtTypeMask;
  if (vt & ole::kVtArray) return base == ole::kVtVariant;
  return base == ole::kVtString || base == ole::kVtUString;
}

ole::Variant ToListValue(ole::Variant&& value) {
  // Values that need no conversion are moved through untouched.
  if (NeedsListConversion(value.vt)) return ToListValueAt(value, 0);
  return std::move(value);
}

// ---- TtovParamsListItem

TtovParamsListItem::TtovParamsListItem(std::string_view name, const ole::RawVariant& value)
    : name_(name), key_(platform::AnsiLowerCase(name)), value_(ToListValue(value)) {
  // The list's InsertItem later overrides this with the value state.
  state_ = value_.IsEmptyOrNull() ? kItemStateEmpty : kItemStateValue;
}

TtovParamsListItem::TtovParamsListItem(std::string_view name, ole::Variant&& value)
    : name_(name), key_(platform::AnsiLowerCase(name)), value_(ToListValue(std::move(value))) {
  state_ = value_.IsEmptyOrNull() ? kItemStateEmpty : kItemStateValue;
}

void TtovParamsListItem::SetValue(const ole::RawVariant& value) {
  value_ = ToListValue(value);
}

void TtovParamsListItem::SetValue(ole::Variant&& value) {
  value_ = ToListValue(std::move(value));
}

void TtovParamsListItem::AssignAttributes(const TtovParamsListItem& source) {
  name_ = source.name_;
  key_ = source.key_;
  paramType_ = source.paramType_;
  state_ = source.state_;
}

// The host reads these objects in place; g++ lays out polymorphic classes
// with the virtual table pointer at 0, as the host's objects have their class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void TtovParamsListItem::CheckLayout() {
  // With the table pointer at 0, these offsets need 4-byte pointers.
  static_assert(offsetof(TtovParamsListItem, name_) == 4);
  static_assert(offsetof(TtovParamsListItem, key_) == 8);
  static_assert(offsetof(TtovParamsListItem, paramType_) == 12);
  static_assert(offsetof(TtovParamsListItem, state_) == 16);
  static_assert(offsetof(TtovParamsListItem, value_) == 24);
  static_assert(sizeof(TtovParamsListItem) == 40);
}

void TtovParamsList::CheckLayout() {
  static_assert(offsetof(TtovParamsList, items_) == 4);
  static_assert(offsetof(TtovParamsList, count_) == 8);
  static_assert(offsetof(TtovParamsList, capacity_) == 12);
  static_assert(offsetof(TtovParamsList, signature_) == 16);
  static_assert(offsetof(TtovParamsList, tag_) == 20);
  static_assert(offsetof(TtovParamsList, itemClass_) == 24);
  static_assert(sizeof(TtovParamsList) == 28);
}
#pragma GCC diagnostic pop

// ---- TtovParamsList

TtovParamsList::TtovParamsList() : itemClass_(kItemClassName) {}

TtovParamsList::~TtovParamsList() {
  // Zeroing the signature first makes any check against this list fail while it is torn down.
  signature_ = 0;
  // Not the virtual Clear: a derived class is already gone here.
  TtovParamsList::Clear();
  delete[] items_;
}

void TtovParamsList::CheckSignature(int line) const {
  if (signature_ != kParamsListSignature)
    throw EAssertionFailed("Assertion failure", kUnitPath, line);
}

void TtovParamsList::SetItem(int32_t index, TtovParamsListItem* item) {
  // Replaces the pointer only; the old item is not freed.
  if (index < 0 || index >= count_)
    throw EAssertionFailed("Assertion failure", kUnitPath, kSetItemLine);
  items_[index] = item;
}

void TtovParamsList::Grow() {
  // Capacities run 0, 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8, 16 up to 64, then a
  // quarter.
  const int32_t delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  const int32_t grown = capacity_ + delta;
  auto* fresh = new TtovParamsListItem*[static_cast<size_t>(grown)];
  if (count_ > 0) std::memcpy(fresh, items_, sizeof(TtovParamsListItem*) * count_);
  delete[] items_;
  items_ = fresh;
  capacity_ = grown;
}

void TtovParamsList::InsertEntry(int32_t index, TtovParamsListItem* item) {
  // Callers keep index within 0..count_; CanInsert enforces this for the public inserts.
  if (count_ == capacity_) Grow();
  if (index < count_)
    std::memmove(items_ + index + 1, items_ + index,
                 sizeof(TtovParamsListItem*) * (count_ - index));
  items_[index] = item;
  ++count_;
}

int32_t TtovParamsList::IndexOf(std::string_view name, int32_t first, int32_t last) const {
  CheckSignature(kIndexOfLine);
  if (count_ == 0) return -1;
  return IndexOfKey(platform::AnsiLowerCase(name), first, last);
}

int32_t TtovParamsList::IndexOfKey(std::string_view key, int32_t first, int32_t last) const {
  CheckSignature(kIndexOfLine);
  if (count_ == 0) return -1;
  // A last of -2 means the search ends at the first row marker.
  const bool toPacketEnd = last == -2;
  if (first < 0) first = 0;
  if (last < 0 || last >= count_) last = count_ - 1;
  for (int32_t i = first; i <= last; ++i) {
    // The key is tested before the marker check, so for [a, b, marker, c] a search for "c" with
    // last -2 stops at index 2 and yields -1.
    if (items_[i]->Key() == key) return i;
    if (toPacketEnd && items_[i]->IsRowMarker()) return -1;
  }
  return -1;
}

TtovParamsListItem* TtovParamsList::FindItem(std::string_view name, int32_t first,
                                             int32_t last) const {
  if (count_ == 0) return nullptr;
  return Items(IndexOf(name, first, last));
}

ole::Variant TtovParamsList::GetValue(std::string_view name, int32_t first, int32_t last) const {
  TtovParamsListItem* item = FindItem(name, first, last);
  // A missing name gives an empty variant.
  return item ? item->GetValue() : ole::Variant();
}

ole::Variant TtovParamsList::GetValueDef(std::string_view name, const ole::RawVariant& defaultValue,
                                         int32_t first, int32_t last) const {
  TtovParamsListItem* item = FindItem(name, first, last);
  return item ? item->GetValue() : ole::Variant(defaultValue);
}

TtovParamsListItem* TtovParamsList::SetValue(std::string_view name, const ole::RawVariant& value,
                                             bool CreateIfMissing) {
  TtovParamsListItem* item = FindItem(name, 0, -1);
  // The new item starts as Null and takes the value below; a blank name creates nothing and yields
  // null.
  if (item == nullptr && CreateIfMissing) item = Add(name, ole::Variant::Null());
  if (item == nullptr) return nullptr;
  item->SetValue(value);
  return item;
}

TtovParamsListItem* TtovParamsList::Add(std::string_view name, const ole::RawVariant& value) {
  return Insert(count_, name, value);
}

TtovParamsListItem* TtovParamsList::Add(std::string_view name, ole::Variant&& value) {
  return Insert(count_, name, std::move(value));
}

bool TtovParamsList::CanInsert(int32_t index, std::string_view name) const {
  // A blank name is refused quietly, whereas a bad index raises EListError.
  if (IsBlankName(name)) return false;
  if (index < 0 || index > count_) {
    char message[64];
    std::snprintf(message, sizeof message, "List index out of bounds (%d)", index);
    throw EListError(message);
  }
  return true;
}

TtovParamsListItem* TtovParamsList::NewItem(std::string_view name, const std::string_view* key,
                                            ole::Variant&& value) {
  auto* item = new TtovParamsListItem(name, std::move(value));
  // Without a key the item keeps the lower-cased name as its key.
  if (key != nullptr) item->SetKey(*key);
  return item;
}

void TtovParamsList::FreeItem(TtovParamsListItem* item) {
  delete item;
}

TtovParamsListItem* TtovParamsList::InsertItem(int32_t index, TtovParamsListItem* item) {
  // Every inserted item is marked as holding a value, even a Null one; AddCopy restores the
  // source's state afterwards.
  item->SetState(kItemStateValue);
  try {
    InsertEntry(index, item);
  } catch (...) {
    // Once passed in, the item is the list's responsibility, so it is freed here if growing the
    // array throws.
    FreeItem(item);
    throw;
  }
  return item;
}

TtovParamsListItem* TtovParamsList::Insert(int32_t index, std::string_view name,
                                           const ole::RawVariant& value) {
  if (!CanInsert(index, name)) return nullptr;
  return InsertItem(index, NewItem(name, nullptr, ToListValue(value)));
}

TtovParamsListItem* TtovParamsList::Insert(int32_t index, std::string_view name,
                                           ole::Variant&& value) {
  if (!CanInsert(index, name)) return nullptr;
  return InsertItem(index, NewItem(name, nullptr, std::move(value)));
}

TtovParamsListItem* TtovParamsList::Insert(int32_t index, std::string_view name,
                                           std::string_view key, ole::Variant&& value) {
  if (!CanInsert(index, name)) return nullptr;
  return InsertItem(index, NewItem(name, &key, std::move(value)));
}

void TtovParamsList::Delete(int32_t index) {
  // An index at or beyond the end is ignored.
  if (index >= count_) return;
  if (index < 0) SetItem(index, nullptr);  // raises the index assertion
  TtovParamsListItem* item = items_[index];
  std::memmove(items_ + index, items_ + index + 1,
               sizeof(TtovParamsListItem*) * (count_ - index - 1));
  --count_;
  FreeItem(item);
}

void TtovParamsList::TakeItems(TtovParamsList& source) {
  if (&source == this || source.count_ == 0) return;
  while (capacity_ - count_ < source.count_) Grow();
  // Only pointers move; the items themselves are neither copied nor reallocated.
  std::memcpy(items_ + count_, source.items_, sizeof(TtovParamsListItem*) * source.count_);
  count_ += source.count_;
  // The source keeps its array but counts no items, so neither its Clear nor its destructor frees
  // the moved items.
  source.count_ = 0;
}

void TtovParamsList::Clear() {
  // Taken out of the list before it is freed, from the end, so that the list
  // never shows a freed item.
  while (count_ > 0) {
    TtovParamsListItem* item = items_[--count_];
    FreeItem(item);
  }
}

TtovParamsListItem* TtovParamsList::AddCopy(const TtovParamsListItem* item) {
  if (item == nullptr) return nullptr;
  TtovParamsListItem* copy = Add(item->Name(), item->Value());
  // Copies name, key, parameter type and state, replacing what Add set.
  if (copy != nullptr) copy->AssignAttributes(*item);
  return copy;
}

bool TtovParamsList::AddItems(const TtovParamsList* source) {
  if (source == nullptr) return false;
  source->CheckSignature(kAddItemsLine);
  const int32_t n = source->Count();
  // An empty source adds nothing and reports false, just as a missing one does.
  if (n == 0) return false;
  // n is fixed first: a list may append its own items.
  for (int32_t i = 0; i < n; ++i) AddCopy(source->Items(i));
  return true;
}

bool TtovParamsList::AddItemsRange(const TtovParamsList* source, int32_t first, int32_t last) {
  if (source == nullptr) return false;
  source->CheckSignature(kAddItemsRangeLine);
  const int32_t n = source->Count();
  if (n == 0) return false;
  if (first < 0) first = 0;
  // Any negative last, or one past the end, runs to the end of the source.
  if (last < 0 || last >= n) last = n - 1;
  for (int32_t i = first; i <= last; ++i) AddCopy(source->Items(i));
  return true;
}

void TtovParamsList::AppendPacket(const TtovParamsList* source) {
  AddItems(source);
  const bool endsWithMarker =
      source != nullptr && source->Count() > 0 && source->Items(source->Count() - 1)->IsRowMarker();
  if (!endsWithMarker) AddRowMarker();
}

void TtovParamsList::AddRowMarker() {
  // No two row markers are ever placed next to each other.
  if (count_ > 0 && items_[count_ - 1]->IsRowMarker()) return;
  TtovParamsListItem* marker = Add(kRowMarkerName, ole::Variant::Null());
  marker->SetParamType(kRowMarkerParamType);
}

bool TtovParamsList::NextPacket(int32_t start, int32_t& last, bool& EndsWithMarker) const {
  if (start < 0) start = 0;
  // Also false for an empty list.
  if (start > count_ - 1) return false;
  // For [a, b, marker, c]: start 0 gives last 2 with a marker; start 3 gives last 3 without one;
  // the next packet begins at last + 1.
  for (int32_t i = start;; ++i) {
    EndsWithMarker = items_[i]->IsRowMarker();
    if (EndsWithMarker || i == count_ - 1) {
      last = i;
      return true;
    }
  }
}

}  // namespace zonte
