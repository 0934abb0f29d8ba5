// A params list shared between threads: the list comes with a multi-reader/
// exclusive-writer lock and is reached only through it (read to look up,
// write to change).
#pragma once

#include <memory>

#include "common/thread_containers.h"
#include "params/params_list.h"

namespace zonte {

class TtovThreadParamsList : public TThreadObject {
 public:
  TtovThreadParamsList();
  ~TtovThreadParamsList() override;

  TtovParamsList* LockRead() { return static_cast<TtovParamsList*>(TThreadObject::LockRead()); }
  TtovParamsList* LockWrite() { return static_cast<TtovParamsList*>(TThreadObject::LockWrite()); }
  TtovParamsList* LockList() { return LockWrite(); }

  using ReadAccess = TLockedAccess<TThreadObject, TtovParamsList, &TThreadObject::UnlockRead>;
  using WriteAccess = TLockedAccess<TThreadObject, TtovParamsList, &TThreadObject::UnlockWrite>;
  ReadAccess ReadLocked() { return ReadAccess(*this, LockRead()); }
  WriteAccess WriteLocked() { return WriteAccess(*this, LockWrite()); }

 private:
  explicit TtovThreadParamsList(std::unique_ptr<TtovParamsList> list);

  std::unique_ptr<TtovParamsList> list_;
};

}  // namespace zonte
