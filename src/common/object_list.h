// The plain lists the lock-protected containers guard: an object list that may
// own its objects, and an unsorted string list with an object per string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/object.h"

namespace zonte {

// A list of object pointers. With OwnsObjects set, deleting an entry or
// clearing the list frees the entry's object; Extract hands it back instead.
template <class T>
class TObjectListOf : public TObject {
 public:
  explicit TObjectListOf(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~TObjectListOf() override { Clear(); }

  bool OwnsObjects() const { return ownsObjects_; }

  int Count() const { return static_cast<int>(items_.size()); }
  T* Items(int index) const { return items_[CheckedIndex(index)]; }
  T* operator[](int index) const { return Items(index); }

  int Add(T* item) {
    items_.push_back(item);
    return Count() - 1;
  }
  void Insert(int index, T* item) {
    if (index < 0 || index > Count()) throw EListError("List index out of bounds");
    items_.insert(items_.begin() + index, item);
  }
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return static_cast<int>(i);
    return -1;
  }
  void Delete(int index) {
    T* item = items_[CheckedIndex(index)];
    items_.erase(items_.begin() + index);
    if (ownsObjects_) delete item;
  }
  // Removes the first entry with that object; returns its former index or -1.
  int Remove(T* item) {
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  // Removes the entry without freeing the object, whatever OwnsObjects says.
  T* Extract(T* item) {
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    items_.erase(items_.begin() + index);
    return item;
  }
  void Clear() {
    // Freed from the end, and taken out of the list first, so that a
    // destructor that looks at the list never sees a freed entry.
    while (!items_.empty()) {
      T* item = items_.back();
      items_.pop_back();
      if (ownsObjects_) delete item;
    }
  }

  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

 private:
  size_t CheckedIndex(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds");
    return static_cast<size_t>(index);
  }

  std::vector<T*> items_;
  bool ownsObjects_;
};

using TObjectList = TObjectListOf<TObject>;

// An unsorted list of strings, each with an associated object that the list
// never owns. Duplicates are kept.
class TStringList : public TObject {
 public:
  struct Entry {
    std::string text;
    TObject* object;
  };

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Strings(int index) const { return entries_[CheckedIndex(index)].text; }
  void SetString(int index, std::string_view text) { entries_[CheckedIndex(index)].text = text; }
  TObject* Objects(int index) const { return entries_[CheckedIndex(index)].object; }
  void SetObject(int index, TObject* object) { entries_[CheckedIndex(index)].object = object; }

  int Add(std::string_view text) { return AddObject(text, nullptr); }
  int AddObject(std::string_view text, TObject* object);
  void Insert(int index, std::string_view text, TObject* object = nullptr);
  void Delete(int index);
  void Clear() { entries_.clear(); }
  // The first entry whose text equals the given one, ignoring case; -1 if none.
  int IndexOf(std::string_view text) const;

  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  size_t CheckedIndex(int index) const;

  std::vector<Entry> entries_;
};

}  // namespace zonte
