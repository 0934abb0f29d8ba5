// The bag of free "Custom" values of one instance: a params list guarded by a
// multi-reader/exclusive-writer lock, read and changed only under that lock.
#pragma once

#include <memory>

#include "common/thread_containers.h"
#include "params/params_list.h"

namespace zonte {

class TCustomPropertyBag : public TThreadObject {
 public:
  TCustomPropertyBag() : TCustomPropertyBag(std::make_unique<TtovParamsList>()) {}
  ~TCustomPropertyBag() override {
    // Waits for current readers and writers; the values go with the list.
    auto access = WriteLocked();
    list_.reset();
  }

  TtovParamsList* LockRead() { return static_cast<TtovParamsList*>(TThreadObject::LockRead()); }
  TtovParamsList* LockWrite() { return static_cast<TtovParamsList*>(TThreadObject::LockWrite()); }

 private:
  explicit TCustomPropertyBag(std::unique_ptr<TtovParamsList> list)
      : TThreadObject(list.get()), list_(std::move(list)) {}

  std::unique_ptr<TtovParamsList> list_;
};

}  // namespace zonte
