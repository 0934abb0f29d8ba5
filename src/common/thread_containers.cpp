#include "common/thread_containers.h"

namespace zonte {

TThreadObject::TThreadObject(TObject* protectedObject)
    : protectedObject_(protectedObject ? protectedObject : this) {}

TThreadObject::~TThreadObject() {
  delete lock_.load(std::memory_order_acquire);
}

// Created on first use: most containers are never shared, and the creation
// guard makes sure two first users at once still share one lock.
TMultiReadExclusiveWriteSynchronizer& TThreadObject::Lock() {
  TMultiReadExclusiveWriteSynchronizer* lock = lock_.load(std::memory_order_acquire);
  if (lock) return *lock;
  std::lock_guard<std::mutex> guard(creationGuard_);
  lock = lock_.load(std::memory_order_acquire);
  if (!lock) {
    lock = new TMultiReadExclusiveWriteSynchronizer();
    lock_.store(lock, std::memory_order_release);
  }
  return *lock;
}

TObject* TThreadObject::LockRead() {
  Lock().BeginRead();
  return protectedObject_;
}

void TThreadObject::UnlockRead() {
  Lock().EndRead();
}

TObject* TThreadObject::LockWrite() {
  Lock().BeginWrite();
  return protectedObject_;
}

void TThreadObject::UnlockWrite() {
  Lock().EndWrite();
}

TThreadStringList::TThreadStringList()
    : lock_(std::make_unique<TMultiReadExclusiveWriteSynchronizer>()),
      list_(std::make_unique<TStringList>()) {}

TThreadStringList::~TThreadStringList() {
  // Waits for current readers and writers before the list goes.
  lock_->BeginWrite();
  list_.reset();
  lock_->EndWrite();
}

TStringList* TThreadStringList::LockRead() {
  lock_->BeginRead();
  return list_.get();
}

void TThreadStringList::UnlockRead() {
  lock_->EndRead();
}

TStringList* TThreadStringList::LockWrite() {
  lock_->BeginWrite();
  return list_.get();
}

void TThreadStringList::UnlockWrite() {
  lock_->EndWrite();
}

int TThreadStringList::AddObject(std::string_view text, TObject* object) {
  return WriteLocked()->AddObject(text, object);
}

void TThreadStringList::Clear() {
  WriteLocked()->Clear();
}

int TThreadStringList::Count() {
  return ReadLocked()->Count();
}

}  // namespace zonte
