// The host-neutral form of a value, taken before CSV and proprietary
// formatting: texts become wide strings, small integers 32-bit ones, wide
// integers 32-bit or double; arrays element by element.
#pragma once

#include "ole/variant.h"

namespace zonte::encoding {

// True when HostNeutralCopy would give the value unchanged, so callers can
// skip the copy.
bool IsHostNeutral(const ole::RawVariant& value);
ole::Variant HostNeutralCopy(const ole::RawVariant& value);

// Walking arrays: the number of elements over all dimensions, in memory order,
// and a non-owning view of one element as a variant of the element type.
uint32_t ArrayElementCount(const ole::SafeArray& array);
ole::RawVariant ArrayElementView(const ole::SafeArray& array, ole::VarType elementType,
                                 uint32_t index);

}  // namespace zonte::encoding
