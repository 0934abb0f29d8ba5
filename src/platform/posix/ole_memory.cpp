// Linux stand-in for oleaut32's BSTR and SAFEARRAY memory, with the same
// layouts: the BSTR length prefix, and a 16-byte block before the array
// descriptor whose last 4 bytes hold the element type (FADF_HAVEVARTYPE).
#include "platform/ole_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zonte::platform {

namespace {

constexpr size_t kPrefix = 16;

struct Descriptor {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  OleArrayBound bounds[1];
};

uint32_t ElementSize(uint16_t vt) {
  switch (vt) {
    case 16:
    case 17:
      return 1;  // I1, UI1
    case 2:
    case 18:
    case 11:
      return 2;  // I2, UI2, BOOL
    case 3:
    case 19:
    case 22:
    case 23:
    case 4:
    case 10:  // I4, UI4, INT, UINT, R4, ERROR
    case 8:
    case 9:
    case 13:
      return 4;  // BSTR, DISPATCH, UNKNOWN
    case 5:
    case 6:
    case 7:
    case 20:
    case 21:
      return 8;  // R8, CY, DATE, I8, UI8
    case 12:
      return 16;  // VARIANT
    case 14:
      return 16;  // DECIMAL
    default:
      return 0;
  }
}

}  // namespace

char16_t* OleAllocString(const char16_t* text, uint32_t length) {
  const size_t bytes = static_cast<size_t>(length) * 2;
  auto* block = static_cast<char*>(std::malloc(4 + bytes + 2));
  if (block == nullptr) throw std::bad_alloc();
  const auto byteLength = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byteLength, 4);
  auto* chars = reinterpret_cast<char16_t*>(block + 4);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  return chars;
}

void OleFreeString(char16_t* text) {
  if (text != nullptr) std::free(reinterpret_cast<char*>(text) - 4);
}

void* OleCreateArray(uint16_t elementType, uint32_t dims, const OleArrayBound* bounds) {
  const uint32_t size = ElementSize(elementType);
  if (dims == 0 || size == 0) throw std::bad_alloc();
  const size_t descriptorBytes = sizeof(Descriptor) + (dims - 1) * sizeof(OleArrayBound);
  auto* block = static_cast<char*>(std::calloc(1, kPrefix + descriptorBytes));
  if (block == nullptr) throw std::bad_alloc();
  const uint32_t vt = elementType;
  std::memcpy(block + kPrefix - 4, &vt, 4);
  auto* d = reinterpret_cast<Descriptor*>(block + kPrefix);
  d->cDims = static_cast<uint16_t>(dims);
  d->cbElements = size;
  d->fFeatures = kHaveVarType;
  if (elementType == 8) d->fFeatures |= kFeatureBstr;
  if (elementType == 12) d->fFeatures |= kFeatureVariant;
  if (elementType == 13) d->fFeatures |= kFeatureUnknown;
  if (elementType == 9) d->fFeatures |= kFeatureDispatch;
  // The descriptor lists the rightmost dimension first.
  size_t total = 1;
  for (uint32_t i = 0; i < dims; ++i) {
    d->bounds[dims - 1 - i] = bounds[i];
    total *= bounds[i].count;
  }
  if (total > 0) {
    d->pvData = std::calloc(total, size);
    if (d->pvData == nullptr) {
      std::free(block);
      throw std::bad_alloc();
    }
  }
  return d;
}

void OleDestroyArray(void* array) {
  if (array == nullptr) return;
  auto* d = static_cast<Descriptor*>(array);
  std::free(d->pvData);
  std::free(static_cast<char*>(array) - kPrefix);
}

}  // namespace zonte::platform
