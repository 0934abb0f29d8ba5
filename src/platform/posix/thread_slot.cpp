// Linux: a thread slot is a pthread key.
#include "platform/thread_slot.h"

#include <pthread.h>

namespace zonte::platform {

// key_ is a uint32_t so the header needs no pthread.h; the assert makes sure the casts lose
// nothing.
static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

ThreadSlot::ThreadSlot() {
  pthread_key_t key{};
  // No destructor is given, so thread exit frees nothing held in the slot; a failed create leaves
  // made_ false.
  made_ = pthread_key_create(&key, nullptr) == 0;
  key_ = static_cast<uint32_t>(key);
}

ThreadSlot::~ThreadSlot() {
  if (made_) pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void* ThreadSlot::Get() const {
  return made_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

bool ThreadSlot::Set(void* value) {
  return made_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

}  // namespace zonte::platform
