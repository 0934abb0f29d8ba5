// The root object class: a polymorphic base so that lists can own and free
// objects of any class through one pointer type, as the containers do.
#pragma once

namespace zonte {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

}  // namespace zonte
