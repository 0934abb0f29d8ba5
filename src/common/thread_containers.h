// Lock-protected containers: each pairs a container with a multi-reader/
// exclusive-writer lock and hands the container out only with the lock taken.
// Take the lock, work, release: the Locked* accessors release on every way out.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/object.h"
#include "common/object_list.h"
#include "common/rw_lock.h"

namespace zonte {

// Holds one access taken on a container and releases it when it goes out of
// scope. Returned by value from the containers' ReadLocked/WriteLocked.
template <class Owner, class Object, void (Owner::*Release)()>
class TLockedAccess {
 public:
  TLockedAccess(Owner& owner, Object* object) : owner_(&owner), object_(object) {}
  ~TLockedAccess() { (owner_->*Release)(); }
  TLockedAccess(const TLockedAccess&) = delete;
  TLockedAccess& operator=(const TLockedAccess&) = delete;

  Object* Get() const { return object_; }
  Object* operator->() const { return object_; }
  Object& operator*() const { return *object_; }

 private:
  Owner* owner_;
  Object* object_;
};

// An object guarded by a lock that is created on the first lock request.
class TThreadObject : public TObject {
 public:
  // With no protected object the container guards itself.
  explicit TThreadObject(TObject* protectedObject = nullptr);
  ~TThreadObject() override;

  TObject* LockRead();
  void UnlockRead();
  TObject* LockWrite();
  void UnlockWrite();

  using ReadAccess = TLockedAccess<TThreadObject, TObject, &TThreadObject::UnlockRead>;
  using WriteAccess = TLockedAccess<TThreadObject, TObject, &TThreadObject::UnlockWrite>;
  ReadAccess ReadLocked() { return ReadAccess(*this, LockRead()); }
  WriteAccess WriteLocked() { return WriteAccess(*this, LockWrite()); }

  // For tests: whether the lock exists yet.
  bool HasLock() const { return lock_.load(std::memory_order_acquire) != nullptr; }

 protected:
  TMultiReadExclusiveWriteSynchronizer& Lock();

 private:
  std::mutex creationGuard_;
  std::atomic<TMultiReadExclusiveWriteSynchronizer*> lock_{nullptr};
  TObject* protectedObject_;
};

// A lock-protected object list. With ownsObjects, removing or clearing entries
// and destroying the container free the objects.
template <class T>
class TThreadObjectListOf : public TThreadObject {
 public:
  using List = TObjectListOf<T>;

  explicit TThreadObjectListOf(bool ownsObjects)
      : TThreadObjectListOf(std::make_unique<List>(ownsObjects)) {}
  ~TThreadObjectListOf() override {
    // Waits for current readers and writers; the entries go with the list.
    // A list whose lock was never asked for has had no user to wait for, and
    // its lock is not made now: a destructor must not allocate.
    if (!HasLock()) {
      list_.reset();
      return;
    }
    auto access = WriteLocked();
    list_.reset();
  }

  List* LockRead() { return static_cast<List*>(TThreadObject::LockRead()); }
  List* LockWrite() { return static_cast<List*>(TThreadObject::LockWrite()); }
  List* LockList() { return LockWrite(); }
  void UnlockList() { UnlockWrite(); }

  using ReadAccess = TLockedAccess<TThreadObject, List, &TThreadObject::UnlockRead>;
  using WriteAccess = TLockedAccess<TThreadObject, List, &TThreadObject::UnlockWrite>;
  ReadAccess ReadLocked() { return ReadAccess(*this, LockRead()); }
  WriteAccess WriteLocked() { return WriteAccess(*this, LockWrite()); }

  void Add(T* item) { WriteLocked()->Add(item); }
  void Clear() { WriteLocked()->Clear(); }
  int Count() { return ReadLocked()->Count(); }

 private:
  explicit TThreadObjectListOf(std::unique_ptr<List> list)
      : TThreadObject(list.get()), list_(std::move(list)) {}

  std::unique_ptr<List> list_;
};

using TThreadObjectList = TThreadObjectListOf<TObject>;

// A lock-protected, unsorted string list with an object per string; the list
// never owns the objects and keeps duplicate strings. Its lock is created at
// construction.
class TThreadStringList : public TObject {
 public:
  TThreadStringList();
  ~TThreadStringList() override;

  TStringList* LockRead();
  void UnlockRead();
  TStringList* LockWrite();
  void UnlockWrite();
  TStringList* LockList() { return LockWrite(); }
  void UnlockList() { UnlockWrite(); }

  using ReadAccess = TLockedAccess<TThreadStringList, TStringList, &TThreadStringList::UnlockRead>;
  using WriteAccess =
      TLockedAccess<TThreadStringList, TStringList, &TThreadStringList::UnlockWrite>;
  ReadAccess ReadLocked() { return ReadAccess(*this, LockRead()); }
  WriteAccess WriteLocked() { return WriteAccess(*this, LockWrite()); }

  int AddObject(std::string_view text, TObject* object);
  void Clear();
  int Count();

 private:
  std::unique_ptr<TMultiReadExclusiveWriteSynchronizer> lock_;
  std::unique_ptr<TStringList> list_;
};

}  // namespace zonte
