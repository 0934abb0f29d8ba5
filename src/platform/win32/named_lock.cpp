#include "platform/named_lock.h"

#include <windows.h>

#include <system_error>

namespace zonte::platform {

struct NamedLock::Impl {
  std::string name;
  int spinCount = 0;
  HANDLE mutex = nullptr;
  bool held = false;
};

NamedLock::NamedLock(std::string_view name, int spinCount) : impl_(std::make_unique<Impl>()) {
  impl_->name = std::string(name);
  impl_->spinCount = spinCount;
}

NamedLock::~NamedLock() {
  Release();
  if (impl_->mutex) CloseHandle(impl_->mutex);
}

void NamedLock::Acquire() {
  if (impl_->held) return;
  if (!impl_->mutex) {
    impl_->mutex = CreateMutexA(nullptr, FALSE, impl_->name.c_str());
    if (!impl_->mutex)
      throw std::system_error(int(GetLastError()), std::system_category(),
                              "Cannot create the lock " + impl_->name);
  }
  for (int i = 0; i < impl_->spinCount; ++i) {
    DWORD r = WaitForSingleObject(impl_->mutex, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
      impl_->held = true;
      return;
    }
  }
  // An abandoned mutex was left by a process that died holding it: the file
  // itself is whole (it is replaced by rename), so the lock is simply taken.
  DWORD r = WaitForSingleObject(impl_->mutex, INFINITE);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
    throw std::system_error(int(GetLastError()), std::system_category(),
                            "Cannot take the lock " + impl_->name);
  }
  impl_->held = true;
}

void NamedLock::Release() {
  if (!impl_->held) return;
  ReleaseMutex(impl_->mutex);
  impl_->held = false;
}

}  // namespace zonte::platform
