// Event slots as method references: a code address plus the object that
// receives the call. A slot counts as assigned when its code is set, whatever
// the receiver; the owner fires it with the arguments the event defines.
#pragma once

#include <utility>

namespace zonte {

template <class... Args>
struct TMethodRef {
  using Code = void (*)(void* data, Args... args);

  Code code = nullptr;
  void* data = nullptr;

  bool Assigned() const { return code != nullptr; }
  void operator()(Args... args) const { code(data, std::forward<Args>(args)...); }
  void Clear() { code = nullptr, data = nullptr; }

  // A reference to Method of receiver: TMethodRef<...>::Of<&T::Handler>(this).
  template <auto Method, class T>
  static TMethodRef Of(T* receiver) {
    return TMethodRef{
        [](void* d, Args... a) { (static_cast<T*>(d)->*Method)(std::forward<Args>(a)...); },
        receiver};
  }
  // A plain function that receives data as its first argument.
  static TMethodRef Of(Code function, void* data = nullptr) { return TMethodRef{function, data}; }
};

}  // namespace zonte
