// Every text the plug-in sends is valid for the strict peer that reads it,
// whatever the packet holds: packets of arbitrary names and values of every
// type go through the exports (CreatePluginInstance, LOAD, ProcessData), the
// block sent to the data source is parsed by RapidJSON with encoding
// validation (JSON), by expat (XML-RPC), or split back by the rules of CSV
// and the typed list, and the values that stand at the top level come back
// as they were sent.
//
// Input: a flags byte (bits 0-1 the format: JSON, XML-RPC, CSV, typed list;
// bit 2 compact), then values until the input ends, each a type byte, a
// name (length byte and bytes) and the value's bytes (strings: a length byte
// and bytes, wide strings two bytes a unit, little end first).
#include <expat.h>

// RapidJSON 1.1 adds an offset to its stack's null pointer before its first
// allocation (internal/stack.h), which the sanitizer reports in the peer,
// not in what it reads.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "framework/call_record.h"
#include "framework/tov_plugin.h"
#include "fuzz_support.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "plugin_exports.h"

using zonte::TPluginCallRecord;
using zonte::TtovParamsList;
using zonte::fuzz::Address;
using zonte::fuzz::Command;
using zonte::fuzz::Library;
using zonte::fuzz::Record;
using zonte::fuzz::Shown;
using zonte::fuzz::TakeLog;
using zonte::ole::Variant;

namespace {

std::string g_sent;  // the blocks sent since the last packet

}  // namespace

// The host's entry that the plug-in looks up in the module named by "HANDLE".
extern "C" __attribute__((stdcall, visibility("default"), used)) int32_t ZozoRedave_SendDataEx(
    uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t data, uint32_t size) {
  g_sent.append(reinterpret_cast<const char*>(static_cast<uintptr_t>(data)), size);
  return int32_t(size);
}

namespace {

enum TFormat { kJson = 0, kXmlRpc = 1, kCsv = 2, kTypedList = 3 };

// ---- What was sent, and what each peer should read of it.

struct TSent {
  std::string name;  // host code page
  Variant value;
  bool topLevel;  // not split into groups: its member stands at the top
};

// UTF-8 of UTF-16, unpaired surrogates as U+FFFD: written here apart from
// the library's own conversion.
std::string Utf8OfWide(std::u16string_view w) {
  std::string out;
  auto put = [&out](uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  };
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00u);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    put(c);
  }
  return out;
}

// What XML 1.0 can hold of UTF-8 text (which is valid here): the control
// characters but tab, CR and LF, U+FFFE and U+FFFF become U+FFFD.
std::string XmlForm(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
      out += "\xEF\xBF\xBD";
    } else if (c == 0xEF && i + 2 < utf8.size() && uint8_t(utf8[i + 1]) == 0xBF &&
               uint8_t(utf8[i + 2]) >= 0xBE) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out;
}

// The text of a string value in UTF-8.
std::string Utf8Text(const Variant& v) {
  if (v.vt == zonte::ole::kVtBstr)
    return Utf8OfWide({v.bstrVal ? v.bstrVal : u"", zonte::ole::SysStringLen(v.bstrVal)});
  return zonte::platform::AnsiToUtf8(v.pszVal ? v.pszVal : "");
}

bool IsString(const Variant& v) {
  return v.vt == zonte::ole::kVtBstr || v.vt == zonte::ole::kVtString;
}

// The double a number value stands for, or false for other values.
bool NumberOf(const Variant& v, double& x) {
  using namespace zonte::ole;
  switch (v.vt) {
    case kVtR8:
      std::memcpy(&x, &v.ullVal, 8);
      return true;
    case kVtR4: {
      float f;
      std::memcpy(&f, &v.ulVal, 4);
      x = f;
      return true;
    }
    case kVtCy:
      x = double(v.cyVal) / 10000;
      return true;
    case kVtI8:
      x = double(v.llVal);
      return true;
    case kVtUI8:
      x = double(v.ullVal);
      return true;
    case kVtI4:
      x = v.lVal;
      return true;
    case kVtUI4:
      x = v.ulVal;
      return true;
    case kVtI2:
      x = v.iVal;
      return true;
    case kVtUI2:
      x = v.uiVal;
      return true;
    case kVtI1:
      x = v.cVal;
      return true;
    case kVtUI1:
      x = v.bVal;
      return true;
    default:
      return false;
  }
}

// A number's text read back: finite, and the value to 15 digits.
void CheckNumberText(const std::string& text, double sent, const std::string& where) {
  if (std::isnan(sent)) {
    FUZZ_CHECK(text == "NAN" || text == "-NAN", where + Shown(text));
    return;
  }
  if (std::isinf(sent)) {
    FUZZ_CHECK(text == (sent < 0 ? "-INF" : "INF"), where + Shown(text));
    return;
  }
  char* end = nullptr;
  errno = 0;
  const double back = std::strtod(text.c_str(), &end);
  FUZZ_CHECK(end == text.c_str() + text.size() && !text.empty(), where + Shown(text));
  FUZZ_CHECK(std::isfinite(back), where + "reads back finite: " + Shown(text));
  FUZZ_CHECK(std::fabs(back - sent) <= std::fabs(sent) * 1e-14 || std::fabs(sent) < 1e-300,
             where + "the value: " + Shown(text));
}

// ---- JSON

void CheckJson(const std::string& text, const std::vector<TSent>& sent) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  FUZZ_CHECK(!document.HasParseError(),
             std::string("RapidJSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                 " at " + std::to_string(document.GetErrorOffset()) + "\n" + Shown(text));
  FUZZ_CHECK(document.IsObject(), Shown(text));
  // The members that are no object, in order, are the top-level values.
  // By position: RapidJSON's iterator comparisons are ambiguous in C++20.
  const size_t count = document.MemberCount();
  size_t m = 0;
  auto next = [&]() {
    while (m < count && (document.MemberBegin() + m)->value.IsObject()) ++m;
    return m < count;
  };
  for (const TSent& s : sent) {
    if (!s.topLevel) continue;
    FUZZ_CHECK(next(), "a member for " + Shown(s.name) + "\n" + Shown(text));
    const auto member = document.MemberBegin() + m;
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    FUZZ_CHECK(name == zonte::platform::AnsiToUtf8(s.name),
               Shown(name) + " for " + Shown(s.name) + "\n" + Shown(text));
    const rapidjson::Value& v = member->value;
    const Variant& value = s.value;
    double x;
    if (value.vt == zonte::ole::kVtEmpty || value.vt == zonte::ole::kVtNull) {
      FUZZ_CHECK(v.IsString() && v.GetStringLength() == 0, "empty: " + Shown(name));
    } else if (value.vt == zonte::ole::kVtI8) {
      FUZZ_CHECK(v.IsInt64() && v.GetInt64() == value.llVal, "int64: " + Shown(name));
    } else if (value.vt == zonte::ole::kVtUI8) {
      FUZZ_CHECK(v.IsUint64() && v.GetUint64() == value.ullVal, "uint64: " + Shown(name));
    } else if (NumberOf(value, x)) {
      if (!std::isfinite(x)) {
        FUZZ_CHECK(v.IsNull(), "NaN and the infinities are null: " + Shown(name));
      } else {
        FUZZ_CHECK(v.IsNumber(), "a number: " + Shown(name));
        const double back = v.GetDouble();
        FUZZ_CHECK(std::isfinite(back) &&
                       (std::fabs(back - x) <= std::fabs(x) * 1e-14 || std::fabs(x) < 1e-300),
                   "the number of " + Shown(name));
      }
    } else if (value.vt == zonte::ole::kVtBool) {
      FUZZ_CHECK(v.IsBool() && v.GetBool() == (value.boolVal != 0), "bool: " + Shown(name));
    } else if (value.vt == zonte::ole::kVtDate) {
      FUZZ_CHECK(v.IsString() && v.GetStringLength() == 24, "a date: " + Shown(name));
    } else if (IsString(value)) {
      FUZZ_CHECK(v.IsString() && std::string(v.GetString(), v.GetStringLength()) == Utf8Text(value),
                 "the text of " + Shown(name));
    }
    ++m;
  }
  FUZZ_CHECK(!next(), "no member more than sent\n" + Shown(text));
}

// ---- XML-RPC, read by expat: the top struct's members with their kinds and texts.

struct TRpcMember {
  std::string name, kind, text;
};

struct TRpcReader {
  std::vector<std::string> path;  // the open elements
  int structDepth = 0;
  std::string name, kind, text, chars;
  std::vector<TRpcMember> members;

  static void Start(void* self, const XML_Char* element, const XML_Char**) {
    auto& r = *static_cast<TRpcReader*>(self);
    r.path.push_back(element);
    r.chars.clear();
    if (r.path.back() == "struct") {
      ++r.structDepth;
      if (r.structDepth == 2) r.kind = "struct";
    }
  }
  static void End(void* self, const XML_Char* element) {
    auto& r = *static_cast<TRpcReader*>(self);
    const std::string e = element;
    r.path.pop_back();
    if (e == "struct") --r.structDepth;
    if (r.structDepth != 1) return;
    if (e == "name") {
      r.name = r.chars;
      r.kind.clear();
      r.text.clear();
    } else if (e == "int" || e == "double" || e == "string" || e == "boolean" ||
               e == "dateTime.iso8601") {
      r.kind = e;
      r.text = r.chars;
    } else if (e == "member") {
      r.members.push_back({r.name, r.kind, r.text});
    }
    r.chars.clear();
  }
  static void Chars(void* self, const XML_Char* s, int n) {
    static_cast<TRpcReader*>(self)->chars.append(s, size_t(n));
  }
};

void CheckXmlRpc(const std::string& text, bool compact, const std::vector<TSent>& sent) {
  if (compact)
    FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos, "one line\n" + Shown(text));
  for (size_t i = 0; i < text.size(); ++i) {
    // Line breaks of the layout only: CR LF pairs.
    if (text[i] == '\r') FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n', Shown(text));
    if (text[i] == '\n') FUZZ_CHECK(i > 0 && text[i - 1] == '\r', Shown(text));
  }
  TRpcReader reader;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, TRpcReader::Start, TRpcReader::End);
  XML_SetCharacterDataHandler(parser, TRpcReader::Chars);
  const bool parsed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
  const std::string error = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  const auto line = XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  FUZZ_CHECK(parsed, "expat: " + error + " in line " + std::to_string(line) + "\n" + Shown(text));

  // A group is one struct: names that are written alike (say, differing
  // only in characters XML cannot hold) name the same group.
  for (size_t i = 0; i < reader.members.size(); ++i) {
    if (reader.members[i].kind != "struct") continue;
    for (size_t j = 0; j < i; ++j) {
      FUZZ_CHECK(reader.members[j].kind != "struct" ||
                     !zonte::SameIgnoringAsciiCase(reader.members[j].name, reader.members[i].name),
                 "one struct per group: " + Shown(reader.members[i].name) + "\n" + Shown(text));
    }
  }

  size_t m = 0;
  auto next = [&]() {
    while (m < reader.members.size() && reader.members[m].kind == "struct") ++m;
    return m < reader.members.size();
  };
  for (const TSent& s : sent) {
    if (!s.topLevel) continue;
    FUZZ_CHECK(next(), "a member for " + Shown(s.name) + "\n" + Shown(text));
    const TRpcMember& member = reader.members[m++];
    FUZZ_CHECK(member.name == XmlForm(zonte::platform::AnsiToUtf8(s.name)),
               Shown(member.name) + " for " + Shown(s.name) + "\n" + Shown(text));
    const Variant& value = s.value;
    double x;
    const std::string where = "member " + Shown(member.name) + ": ";
    if (value.vt == zonte::ole::kVtEmpty || value.vt == zonte::ole::kVtNull) {
      FUZZ_CHECK(member.kind == "string" && member.text.empty(), where);
    } else if (NumberOf(value, x)) {
      const bool small = x == std::trunc(x) && x >= INT32_MIN && x <= INT32_MAX &&
                         value.vt != zonte::ole::kVtR8 && value.vt != zonte::ole::kVtR4 &&
                         value.vt != zonte::ole::kVtCy;
      FUZZ_CHECK(member.kind == (small ? "int" : "double"), where + member.kind);
      CheckNumberText(member.text, x, where);
    } else if (value.vt == zonte::ole::kVtBool) {
      FUZZ_CHECK(member.kind == "boolean" && member.text == (value.boolVal ? "1" : "0"), where);
    } else if (value.vt == zonte::ole::kVtDate) {
      FUZZ_CHECK(member.kind == "dateTime.iso8601" && member.text.size() == 17, where);
    } else if (IsString(value)) {
      FUZZ_CHECK(member.kind == "string" && member.text == XmlForm(Utf8Text(value)),
                 where + Shown(member.text));
    }
  }
  FUZZ_CHECK(!next(), "no member more than sent\n" + Shown(text));
}

// ---- CSV and the typed list: fields split at ";" outside quotes; in quotes
// a backslash escapes, \xHH is a byte.

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\') {
      FUZZ_CHECK(i + 1 < text.size(), "an escape at the end\n" + Shown(text));
      if (text[i + 1] == 'x') {
        FUZZ_CHECK(i + 3 < text.size(), Shown(text));
        fields.back() += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        fields.back() += text[++i];
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  FUZZ_CHECK(!quoted, "quotes closed\n" + Shown(text));
  return fields;
}

void CheckFields(const std::string& text, TFormat format, const std::vector<TSent>& sent) {
  // Values never hold a line break; the typed list keeps those of names,
  // which only its reserved characters are replaced in.
  if (format == kCsv)
    FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos, "one line\n" + Shown(text));
  std::vector<std::string> fields = SplitFields(text);
  if (sent.empty()) return;
  FUZZ_CHECK(fields.size() == sent.size(), "a field per value\n" + Shown(text));
  for (size_t i = 0; i < sent.size(); ++i) {
    std::string field = fields[i];
    if (format == kTypedList) {
      const size_t close = field.find("]=");
      FUZZ_CHECK(close != std::string::npos && field.find('[') < close, Shown(field));
      field = field.substr(close + 2);
      FUZZ_CHECK(field.find_first_of("\r\n") == std::string::npos ||
                     IsString(sent[i].value),  // an escaped text, decoded here
                 "a value in one line: " + Shown(field));
    }
    const Variant& value = sent[i].value;
    double x;
    if (NumberOf(value, x) && value.vt != zonte::ole::kVtI8 && value.vt != zonte::ole::kVtUI8 &&
        value.vt != zonte::ole::kVtUI4)
      CheckNumberText(field, x, "field " + std::to_string(i) + ": ");
    else if (value.vt == zonte::ole::kVtString)
      FUZZ_CHECK(field == (value.pszVal ? value.pszVal : ""), "field " + Shown(field));
  }
}

// ---- The input

Variant ReadValue(zonte::fuzz::TInput& input, uint8_t type) {
  auto bytes = [&input](size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(input.Byte()) << (8 * i);
    return v;
  };
  auto text = [&input]() {
    std::string s;
    for (size_t n = input.Byte(); n > 0 && !input.Empty(); --n) s += char(input.Byte());
    return s;
  };
  using namespace zonte::ole;
  switch (type % 16) {
    case 0:
      return Variant();
    case 1:
      return Variant::Null();
    case 2:
      return Variant::FromInteger(kVtI1, int8_t(bytes(1)));
    case 3:
      return Variant::FromInteger(kVtUI2, uint16_t(bytes(2)));
    case 4:
      return Variant::FromInt32(int32_t(bytes(4)));
    case 5:
      return Variant::FromInteger(kVtUI4, uint32_t(bytes(4)));
    case 6:
      return Variant::FromInt64(int64_t(bytes(8)));
    case 7:
      return Variant::FromUInt64(bytes(8));
    case 8: {
      float f;
      const uint32_t b = uint32_t(bytes(4));
      std::memcpy(&f, &b, 4);
      return Variant::FromSingle(f);
    }
    case 9:
    case 10: {
      double d;
      const uint64_t b = bytes(8);
      std::memcpy(&d, &b, 8);
      return Variant::FromDouble(d);
    }
    case 11:
      return Variant::FromCurrency(int64_t(bytes(8)));
    case 12:  // a date of the calendar: days from 1900 on, and a time
      return Variant::FromDate(double(bytes(2)) + double(bytes(2)) / 65536);
    case 13:
      return Variant::FromBool(bytes(1) & 1);
    case 14: {
      std::u16string w;
      for (size_t n = input.Byte(); n > 0 && !input.Empty(); --n) w += char16_t(bytes(2));
      return Variant::FromWide(w);
    }
    default:
      return Variant::FromAnsi(text());
  }
}

// Whether the plug-in splits a name into groups: at "/", CR and LF, when
// that leaves more than one piece.
bool SplitsIntoGroups(const std::string& name) {
  int pieces = 0;
  bool inPiece = false;
  for (char c : name) {
    const bool cut = c == '/' || c == '\r' || c == '\n';
    if (!cut && !inPiece) ++pieces;
    inPiece = !cut;
  }
  return pieces > 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TLibrary& library = Library();
  zonte::fuzz::TInput input(data, size);
  const uint8_t flags = input.Byte();
  const TFormat format = TFormat(flags & 3);
  const bool compact = (flags & 4) != 0;

  std::vector<TSent> sent;
  while (!input.Empty() && sent.size() < 64) {
    const uint8_t type = input.Byte();
    std::string name;
    for (size_t n = input.Byte() % 16; n > 0 && !input.Empty(); --n) name += char(input.Byte());
    Variant value = ReadValue(input, type);
    // A name the host never gives (ending at a zero byte) or that the copy
    // of the list leaves out (blank) is not sent; a name takes the host's way
    // through a wide string; a standard parser item (the host's own, such as
    // DATE_TIME_STAMP) is not encoded.
    if (name.find('\0') != std::string::npos ||
        std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) <= 32; }))
      continue;
    name = zonte::platform::WideToAnsi(zonte::platform::AnsiToWide(name));
    if (std::any_of(std::begin(zonte::kStandardItemNames), std::end(zonte::kStandardItemNames),
                    [&name](std::string_view standard) {
                      return zonte::SameIgnoringAsciiCase(name, standard);
                    }))
      continue;
    sent.push_back({name, std::move(value), !SplitsIntoGroups(name)});
  }

  const std::string iniFile = library.folder + "/validity.ini";
  zonte::fuzz::WriteFileBytes(
      iniFile, "[Common]\r\nFormat=" + std::to_string(int(format)) +
                   "\r\nCompact=" + (compact ? "True" : "False") +
                   "\r\nAdd leading=False\r\nSet item=False\r\nSend data source=True\r\n"
                   "Data source=COM1\r\n");

  uint32_t instance = 0;
  {
    TtovParamsList params;
    TPluginCallRecord record = Record(0, &params);
    FUZZ_CHECK(library.create(&record) == 0, "CreatePluginInstance");
    instance = record.Instance;
  }
  FUZZ_CHECK(
      Command(instance, {{"COMMAND", "LOAD"},
                         {"INI-FILE", iniFile},
                         {"HANDLE", std::to_string(zonte::platform::MainProgramModule())}}) == 0,
      "LOAD");
  {
    TtovParamsList in, out, params;
    for (const TSent& s : sent) in.Add(s.name, s.value);
    in.AddRowMarker();
    TPluginCallRecord record = Record(instance, &params);
    record.ModuleTypes = zonte::ModuleTypeBit(zonte::kModuleTypeEncoder);
    record.InSlot.Kind = zonte::skParamsObject;
    record.InSlot.Value = Address(&in);
    record.OutSlot.Kind = zonte::skParamsObject;
    record.OutSlot.Value = Address(&out);
    g_sent.clear();
    const int32_t processed = library.process(&record);
    FUZZ_CHECK(processed == 0,
               "ProcessData: " + std::to_string(processed) + "\n" + TakeLog(instance));
  }
  const std::string text = g_sent;
  switch (format) {
    case kJson:
      CheckJson(text, sent);
      break;
    case kXmlRpc:
      CheckXmlRpc(text, compact, sent);
      break;
    default:
      CheckFields(text, format, sent);
      break;
  }
  FUZZ_CHECK(Command(instance, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
  {
    TtovParamsList params;
    TPluginCallRecord record = Record(instance, &params);
    FUZZ_CHECK(library.free(&record) == 0, "FreePluginInstance");
  }
  return 0;
}
