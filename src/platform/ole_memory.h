// Memory of OLE automation values: BSTRs and SAFEARRAY descriptors. On
// Windows these come from oleaut32 so that the host can free what the library
// hands out; on Linux a stand-in builds the same layouts from the C heap.
#pragma once

#include <cstdint>

namespace zonte::platform {

// A BSTR: 4-byte byte length, the characters, a zero character. The result
// points at the characters. text may be null: the characters are then zero.
// Throws std::bad_alloc when out of memory.
char16_t* OleAllocString(const char16_t* text, uint32_t length);
void OleFreeString(char16_t* text);  // null is ignored

// The feature flags of a SAFEARRAY descriptor that say what its elements are.
inline constexpr uint16_t kHaveVarType = 0x0080;  // the element type is recorded
inline constexpr uint16_t kFeatureBstr = 0x0100;
inline constexpr uint16_t kFeatureUnknown = 0x0200;
inline constexpr uint16_t kFeatureDispatch = 0x0400;
inline constexpr uint16_t kFeatureVariant = 0x0800;

struct OleArrayBound {
  uint32_t count;
  int32_t lowerBound;
};
// A SAFEARRAY with zeroed elements of the given element type (the type is
// recorded in the descriptor, FADF_HAVEVARTYPE). bounds[0] is the leftmost
// dimension. Returns the descriptor; throws std::bad_alloc on failure.
void* OleCreateArray(uint16_t elementType, uint32_t dims, const OleArrayBound* bounds);
// Frees descriptor and data. The caller has released the elements already
// (strings freed and nulled, variants cleared), so nothing is freed twice.
void OleDestroyArray(void* array);

}  // namespace zonte::platform
