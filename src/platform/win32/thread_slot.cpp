// Windows: a thread slot is a TLS index.
#include "platform/thread_slot.h"

#include <windows.h>

namespace zonte::platform {

ThreadSlot::ThreadSlot() {
  const DWORD index = TlsAlloc();
  made_ = index != TLS_OUT_OF_INDEXES;
  key_ = index;
}

ThreadSlot::~ThreadSlot() {
  if (made_) TlsFree(key_);
}

void* ThreadSlot::Get() const {
  return made_ ? TlsGetValue(key_) : nullptr;
}

bool ThreadSlot::Set(void* value) {
  return made_ && TlsSetValue(key_, value) != FALSE;
}

}  // namespace zonte::platform
