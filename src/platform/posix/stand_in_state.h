// Where the Linux stand-in keeps its process-wide state (the message sink, the
// timers, the registry, the resources, the ticks, the debugger output): on the
// heap from its first use until the library's close-down has finished, not in
// function statics. At process exit glibc destroys a shared object's function
// statics before it runs the object's destructor function, which is where the
// library frees the instances still alive; their timers and windows would meet
// the stand-in's state destroyed. A library that is unloaded for real gives it
// back in ReleaseStandInState, after its close-down.
#pragma once

namespace zonte::platform::posix {

// Keeps a release function for ReleaseStandInState; no allocation.
void AtStandInRelease(void (*release)());

template <class T>
struct StandInSlot {
  static inline T* state = nullptr;
};

// The one T of the process, made at its first use.
template <class T>
T& StandInState() {
  static T* const state = [] {
    StandInSlot<T>::state = new T;
    AtStandInRelease([] {
      delete StandInSlot<T>::state;
      StandInSlot<T>::state = nullptr;
    });
    return StandInSlot<T>::state;
  }();
  return *state;
}

}  // namespace zonte::platform::posix
