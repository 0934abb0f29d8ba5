// One value as text under a small set of formatting options, for the CSV line
// and for the proprietary list of name[type]=value items. Texts stay in the
// host code page.
#pragma once

#include <string>
#include <string_view>

#include "ole/variant.h"

namespace zonte::encoding {

struct TOpcCsvFormat {
  char QuoteChar;           // put around string texts; 0 = no quoting
  std::string BoolText[2];  // the text for false, then the one for true
  bool EscapeStrings;       // escape backslashes, quotes and control characters in texts
  bool FullDateTime;        // always write dates with date and time
  char EscapeChar;          // written before a QuoteChar inside a text; 0 = none
};

struct TFormatSettings {
  char DecimalSeparator;
  char ThousandSeparator;  // 0 = none
  char TimeSeparator;      // stands for the ':' of the patterns
  std::string ShortDatePattern;
  std::string LongDatePattern;
  std::string ShortTimePattern;
  std::string LongTimePattern;
};

// Built once, on first use: the double quote, "FALSE"/"TRUE", escaped strings,
// dates without a time of day when they have none, the backslash.
const TOpcCsvFormat& DefaultCsvFormat();
// "." as decimal separator, no thousands separator, YYYY-MM-DD and HH:NN:SS.
const TFormatSettings& DefaultFormatSettings();

// A type code of this value stands for the value's own code without the flags.
constexpr ole::VarType kOwnTypeCode = 0xFFFF;

// Appends the value's text as the given type code. On failure out is left as
// it was, the failure's message is added to errorText (when given) and the
// result is false; a failed allocation goes on as std::bad_alloc.
bool AppendValueText(std::string& out, const ole::RawVariant& value, ole::VarType typeCode,
                     const TFormatSettings& settings, const TOpcCsvFormat& format,
                     std::string* errorText = nullptr);

// Arrays as #{a,b,...} (elements that fail are left out), anything else as
// AppendValueText with the value's full type code.
void AppendVariantText(std::string& out, const ole::RawVariant& value,
                       const TFormatSettings& settings, const TOpcCsvFormat& format);

// The text of the value's host-neutral form, without making that form for
// the values whose text it does not change.
void AppendNeutralVariantText(std::string& out, const ole::RawVariant& value,
                              const TFormatSettings& settings, const TOpcCsvFormat& format);

// name[type code]=value text, appended; blank, double quote, colon,
// semicolon, equals sign and square brackets in the name become "_".
void AppendProprietaryItem(std::string& out, std::string_view name, const ole::RawVariant& value,
                           const TFormatSettings& settings, const TOpcCsvFormat& format);
// The item of the value's host-neutral form, type code included.
void AppendNeutralProprietaryItem(std::string& out, std::string_view name,
                                  const ole::RawVariant& value, const TFormatSettings& settings,
                                  const TOpcCsvFormat& format);

}  // namespace zonte::encoding
