// The text form of stored settings: texts are kept as UTF-8 with spaces that
// would be lost to trimming, "%", "+", control characters and bytes from 128
// up escaped, so that any ANSI text survives the registry and INI files.
#pragma once

#include <string>
#include <string_view>

namespace zonte {

// ANSI text -> stored text: "%" as "%%", a space in the leading run or before
// another space as "+", control characters, "+" and bytes from 128 up (of the
// UTF-8 form) as "%XX".
std::string EncodeSettingText(std::string_view text);

// Stored text -> ANSI text. "%%", "%XX" and "+" are undone; the result is read
// as UTF-8 unless the stored text already held raw bytes from 128 up (then it
// is ANSI as it stands) or it is not valid UTF-8 (then its bytes are the text).
std::string DecodeSettingText(std::string_view stored);

// Strict UTF-8 check: no overlong forms, surrogates or values above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

}  // namespace zonte
