/*
 * Bounds-checked adding, inserting and deleting of string entries whose objects are stored but
 * never freed, plus a case-ignoring linear search.
 */
#include "common/object_list.h"

#include "platform/platform.h"

namespace zonte {

// One bounds rule for every accessor and Delete: only 0 to Count() - 1 pass; anything else throws
// EListError.
size_t TStringList::CheckedIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds");
  return static_cast<size_t>(index);
}

int TStringList::AddObject(std::string_view text, TObject* object) {
  entries_.push_back({std::string(text), object});
  return Count() - 1;
}

void TStringList::Insert(int index, std::string_view text, TObject* object) {
  // Unlike CheckedIndex, Count() itself is accepted here and appends at the end.
  if (index < 0 || index > Count()) throw EListError("List index out of bounds");
  entries_.insert(entries_.begin() + index, Entry{std::string(text), object});
}

void TStringList::Delete(int index) {
  entries_.erase(entries_.begin() + CheckedIndex(index));
}

int TStringList::IndexOf(std::string_view text) const {
  // The key is lowered once; only entries of the same length are lowered and compared, and the
  // first match wins, so later duplicates are never returned.
  const std::string key = platform::AnsiLowerCase(text);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].text.size() == text.size() && platform::AnsiLowerCase(entries_[i].text) == key)
      return static_cast<int>(i);
  return -1;
}

}  // namespace zonte
