// The output formats, each declared once: the number the settings store for
// it (the index into the options form's format list), the name zonte-host
// gives it, the content type its texts travel with, and what writes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zonte::encoding {

enum TOutputFormat : uint8_t {
  kZonterJson = 0,
  kZonterXmlRpc = 1,
  kZonterCsv = 2,
  kProprietaryFormat = 3
};

// What turns a packet into the format's text.
enum class TFormatWriter : uint8_t {
  kEncoderObject,  // TZonter's document
  kTypedList,      // the plug-in's list of name, type and value items
};

struct TFormatInfo {
  TOutputFormat number;
  std::string_view name;
  std::string_view contentType;
  TFormatWriter writer;
};

inline constexpr TFormatInfo kOutputFormats[] = {
    {kZonterJson, "json", "application/json", TFormatWriter::kEncoderObject},
    {kZonterXmlRpc, "xmlrpc", "text/xml", TFormatWriter::kEncoderObject},
    {kZonterCsv, "csv", "text/plain", TFormatWriter::kEncoderObject},
    {kProprietaryFormat, "proprietary", "text/plain", TFormatWriter::kTypedList},
};

// The format a stored number selects: the number of a format written by the
// encoder object as it stands, every other number (negative ones too) the
// proprietary list.
constexpr TOutputFormat OutputFormatOf(int32_t storedNumber) {
  for (const TFormatInfo& format : kOutputFormats)
    if (format.number == storedNumber && format.writer == TFormatWriter::kEncoderObject)
      return format.number;
  return kProprietaryFormat;
}

constexpr const TFormatInfo& FormatInfoOf(TOutputFormat format) {
  for (const TFormatInfo& info : kOutputFormats)
    if (info.number == format) return info;
  return kOutputFormats[kProprietaryFormat];
}

// The format of that name; nullptr when none has it.
constexpr const TFormatInfo* FormatNamed(std::string_view name) {
  for (const TFormatInfo& info : kOutputFormats)
    if (info.name == name) return &info;
  return nullptr;
}

static_assert(kOutputFormats[kProprietaryFormat].number == kProprietaryFormat);

}  // namespace zonte::encoding
