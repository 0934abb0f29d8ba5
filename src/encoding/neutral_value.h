// The host-neutral form of a value, taken before CSV and proprietary
// formatting: texts become wide strings, small integers 32-bit ones, wide
// integers 32-bit or double; arrays element by element. And the one failure
// of every format for a value that has no text or number of the kind needed.
#pragma once

#include "ole/variant.h"

namespace zonte::encoding {

// Fails with EConvertError "Could not convert variant of type (from) into
// type (to)".
[[noreturn]] void ThrowCannotConvert(ole::VarType from, const char* to);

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
