// BSTRs and SAFEARRAYs from oleaut32, so that the host frees them with its own
// calls.
#include "platform/ole_memory.h"

#include <windows.h>
// oleauto.h needs the types of windows.h.
#include <oleauto.h>

#include <new>
#include <vector>

namespace zonte::platform {

char16_t* OleAllocString(const char16_t* text, uint32_t length) {
  BSTR result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length);
  if (result == nullptr) throw std::bad_alloc();
  if (text == nullptr) {
    // oleaut32 leaves the characters uninitialised.
    for (uint32_t i = 0; i < length; ++i) result[i] = 0;
  }
  return reinterpret_cast<char16_t*>(result);
}

void OleFreeString(char16_t* text) {
  if (text != nullptr) SysFreeString(reinterpret_cast<BSTR>(text));
}

void* OleCreateArray(uint16_t elementType, uint32_t dims, const OleArrayBound* bounds) {
  std::vector<SAFEARRAYBOUND> b(dims);
  for (uint32_t i = 0; i < dims; ++i) {
    b[i].cElements = bounds[i].count;
    b[i].lLbound = bounds[i].lowerBound;
  }
  SAFEARRAY* array = SafeArrayCreate(elementType, dims, b.data());
  if (array == nullptr) throw std::bad_alloc();
  return array;
}

void OleDestroyArray(void* array) {
  if (array != nullptr) SafeArrayDestroy(static_cast<SAFEARRAY*>(array));
}

}  // namespace zonte::platform
