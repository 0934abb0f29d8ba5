#include "params/thread_params_list.h"

namespace zonte {

TtovThreadParamsList::TtovThreadParamsList()
    : TtovThreadParamsList(std::make_unique<TtovParamsList>()) {}

TtovThreadParamsList::TtovThreadParamsList(std::unique_ptr<TtovParamsList> list)
    : TThreadObject(list.get()), list_(std::move(list)) {}

TtovThreadParamsList::~TtovThreadParamsList() {
  // Current readers and writers finish first; the items go with the list.
  auto access = WriteLocked();
  list_.reset();
}

}  // namespace zonte
