#include "encoding/zonter.h"

#include <cstring>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "encoding/neutral_value.h"

namespace zonte::encoding {

using ole::RawVariant;
using ole::VarType;

namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// name (host code page) as UTF-8, in buffer only when it needs converting.
std::string_view AsUtf8(std::string_view ansi, std::string& buffer) {
  if (IsAscii(ansi)) return ansi;
  buffer.clear();
  AppendAnsiAsUtf8(buffer, ansi);
  return buffer;
}

bool IsIntegerType(VarType t) {
  return t == ole::kVtI2 || t == ole::kVtI4 || (t >= ole::kVtI1 && t <= ole::kVtUI8);
}

// Integers of every width, exactly: signed in s, or unsigned beyond INT64_MAX.
bool ReadInteger(const RawVariant& v, int64_t& s, uint64_t& u) {
  switch (v.vt) {
    case ole::kVtI1:
      s = v.cVal;
      return true;
    case ole::kVtUI1:
      s = v.bVal;
      return true;
    case ole::kVtI2:
      s = v.iVal;
      return true;
    case ole::kVtUI2:
      s = v.uiVal;
      return true;
    case ole::kVtI4:
      s = v.lVal;
      return true;
    case ole::kVtUI4:
      s = v.ulVal;
      return true;
    case ole::kVtI8:
      s = v.llVal;
      return true;
    default:  // kVtUI8
      if (v.ullVal > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        u = v.ullVal;
        return false;
      }
      s = static_cast<int64_t>(v.ullVal);
      return true;
  }
}

long double FloatOf(const RawVariant& v) {
  switch (v.vt) {
    case ole::kVtR4:
      return v.fltVal;
    case ole::kVtR8:
      return v.dblVal;
    default:  // kVtCy
      return static_cast<long double>(v.cyVal) / 10000;
  }
}

// The value's text as UTF-8 into out, which the caller gets only once the
// value has proved to have a text: converting fails for values that have none.
template <class MakeOut>
void PutTextOf(const RawVariant& v, MakeOut makeOut) {
  if (v.vt == ole::kVtBstr) {
    AppendWideAsUtf8(
        makeOut(), std::u16string_view(v.bstrVal ? v.bstrVal : u"", ole::SysStringLen(v.bstrVal)));
  } else if (v.vt == ole::kVtString) {
    AppendAnsiAsUtf8(makeOut(), v.pszVal ? v.pszVal : "");
  } else {
    std::u16string wide;
    if (!ole::ToWide(v, wide))
      throw EConvertError("Could not convert variant of type (" + std::to_string(v.vt) +
                          ") into type (String)");
    AppendWideAsUtf8(makeOut(), wide);
  }
}

// Arrays never become a member; by-reference values are read through their pointer.
const RawVariant& Resolve(const RawVariant& value, std::optional<ole::Variant>& holder) {
  if (value.vt & ole::kVtArray) throw EConvertError("An array cannot be a member value");
  if (!(value.vt & ole::kVtByRef)) return value;
  ole::VariantCopyInd(holder.emplace(), value);
  if (holder->vt & (ole::kVtArray | ole::kVtByRef))
    throw EConvertError("An array cannot be a member value");
  return *holder;
}

}  // namespace

TZonter::TZonter(uint8_t kind) : kind_(kind), csvFormat_(DefaultCsvFormat()) {
  csvFormat_.FullDateTime = true;
  if (kind == kZonterJson) {
    jsonRoot_ = std::make_unique<TlkJSONobject>(false);
  } else if (kind == kZonterXmlRpc) {
    rpcCall_ = std::make_unique<TRpcFunction>();
    rpcRoot_ = &rpcCall_->AddItem(std::make_unique<TRpcStruct>());
    rpcCall_->MethodName = "PutData";
  }
}

TZonter::~TZonter() = default;

void TZonter::SetJsonMember(TlkJSONobject& object, std::string_view utf8Name,
                            const RawVariant& value) {
  std::optional<ole::Variant> holder;
  const RawVariant& v = Resolve(value, holder);
  const VarType t = v.vt & ole::kVtTypeMask;
  if (t == ole::kVtEmpty || t == ole::kVtNull) {
    object.AddMember(utf8Name).SetUtf8({});
  } else if (IsIntegerType(t)) {
    int64_t s;
    uint64_t u;
    if (ReadInteger(v, s, u))
      object.AddMember(utf8Name).SetSigned(s);
    else
      object.AddMember(utf8Name).SetUnsigned(u);
  } else if (t == ole::kVtR4 || t == ole::kVtR8 || t == ole::kVtCy) {
    object.AddMember(utf8Name).SetFloat(FloatOf(v));
  } else if (t == ole::kVtDate) {
    char date[24];
    std::string_view dateText = JsonDateTextInto(date, v.date);
    object.AddMember(utf8Name).SetUtf8(dateText);
  } else if (t == ole::kVtBool) {
    object.AddMember(utf8Name).SetBoolean(v.boolVal != 0);
  } else {
    PutTextOf(v, [&]() -> std::string& { return object.AddMember(utf8Name).MakeText(); });
  }
}

void TZonter::SetRpcMember(TRpcStruct& target, std::string_view utf8Name, const RawVariant& value) {
  std::optional<ole::Variant> holder;
  const RawVariant& v = Resolve(value, holder);
  const VarType t = v.vt & ole::kVtTypeMask;
  if (t == ole::kVtEmpty || t == ole::kVtNull) {
    target.AddMember(utf8Name).SetString({});
  } else if (IsIntegerType(t)) {
    // Beyond 32 bits the protocol has no integer; the double keeps the value
    // to 15 digits instead of losing it.
    int64_t s;
    uint64_t u;
    if (!ReadInteger(v, s, u))
      target.AddMember(utf8Name).SetDouble(static_cast<double>(u));
    else if (s >= std::numeric_limits<int32_t>::min() && s <= std::numeric_limits<int32_t>::max())
      target.AddMember(utf8Name).SetInteger(static_cast<int32_t>(s));
    else
      target.AddMember(utf8Name).SetDouble(static_cast<double>(s));
  } else if (t == ole::kVtR4 || t == ole::kVtR8 || t == ole::kVtCy) {
    target.AddMember(utf8Name).SetDouble(static_cast<double>(FloatOf(v)));
  } else if (t == ole::kVtDate) {
    // Checked here so that a value that is no date costs this member only,
    // not the whole packet's text.
    ole::DateTimeParts parts;
    if (!ole::DecodeOleDate(v.date, parts)) throw EConvertError("Invalid date-time value");
    target.AddMember(utf8Name).SetDateTime(v.date);
  } else if (t == ole::kVtBool) {
    target.AddMember(utf8Name).SetBoolean(v.boolVal != 0);
  } else {
    PutTextOf(v, [&]() -> std::string& { return target.AddMember(utf8Name).MakeString(); });
  }
}

void TZonter::SplitName(std::string_view name) {
  pieces_.clear();
  const std::string_view delimiter = delimiterUtf8_;
  size_t start = 0;
  size_t i = 0;
  auto cut = [&](size_t end) {
    if (end > start) pieces_.push_back(name.substr(start, end - start));
  };
  while (i < name.size()) {
    if (name.compare(i, delimiter.size(), delimiter) == 0) {
      cut(i);
      i += delimiter.size();
      start = i;
    } else if (name[i] == '\r' || name[i] == '\n') {
      cut(i);
      start = ++i;
    } else {
      ++i;
    }
  }
  cut(i);
}

void TZonter::AddJson(std::string_view utf8Name, const RawVariant& value) {
  TlkJSONobject* node = jsonRoot_.get();
  for (size_t p = 0; p + 1 < pieces_.size(); ++p) {
    const int index = node->IndexOfName(pieces_[p]);
    if (index < 0) {
      node = &node->AddMember(pieces_[p]).MakeObject();
    } else if (node->Child(index).value.Kind() == TJsonKind::kObject) {
      node = node->Child(index).value.Object();
    } else {
      return;  // the name is taken by a value: the value is dropped
    }
  }
  SetJsonMember(*node, pieces_.empty() ? utf8Name : pieces_.back(), value);
}

void TZonter::AddRpc(std::string_view utf8Name, const RawVariant& value) {
  TRpcStruct* node = rpcRoot_;
  for (size_t p = 0; p + 1 < pieces_.size(); ++p) {
    const int index = node->IndexOf(pieces_[p]);
    if (index < 0) {
      node = &node->AddMember(pieces_[p]).MakeStruct();
    } else if (node->Items(index).item.ValueKind() == TRpcValueKind::kStruct) {
      node = &node->Items(index).item.AsStruct();
    } else {
      return;
    }
  }
  SetRpcMember(*node, pieces_.empty() ? utf8Name : pieces_.back(), value);
}

void TZonter::AddCsv(const RawVariant& value) {
  if (!csvText_.empty()) csvText_.append(csvSeparator_);
  if (IsHostNeutral(value)) {
    AppendVariantText(csvText_, value, DefaultFormatSettings(), csvFormat_);
  } else {
    const ole::Variant neutral = HostNeutralCopy(value);
    AppendVariantText(csvText_, neutral, DefaultFormatSettings(), csvFormat_);
  }
}

void TZonter::AddValue(std::string_view name, const RawVariant& value) {
  if (name.empty()) return;
  if (kind_ == kZonterCsv) {
    AddCsv(value);
    return;
  }
  if (kind_ != kZonterJson && kind_ != kZonterXmlRpc) return;
  const std::string_view utf8Name = AsUtf8(name, nameUtf8_);
  pieces_.clear();
  if (!PathDelimiter.empty()) {
    std::string delimiterBuffer;
    delimiterUtf8_.assign(AsUtf8(PathDelimiter, delimiterBuffer));
    SplitName(utf8Name);
    // With fewer than two pieces the whole name, delimiters included, is the member's.
    if (pieces_.size() < 2) pieces_.clear();
  }
  if (kind_ == kZonterJson)
    AddJson(utf8Name, value);
  else
    AddRpc(utf8Name, value);
}

void TZonter::Generate(bool compact, std::string& text) {
  text.clear();
  switch (kind_) {
    case kZonterJson:
      try {
        if (compact)
          AppendCompactJsonText(text, *jsonRoot_);
        else
          AppendReadableJsonText(text, *jsonRoot_, 0);
      } catch (const std::exception&) {
        text.clear();
      }
      // Later packets of the call look their groups up through the name index.
      jsonRoot_->Clear();
      jsonRoot_->SetUseNameIndex(true);
      break;
    case kZonterXmlRpc:
      if (compact) {
        rpcCall_->LineBreakText.clear();  // for the rest of this encoder's life
        rpcRoot_->LineBreakText.clear();
      }
      try {
        rpcCall_->AppendXmlText(text, compact);
      } catch (const std::exception&) {
        text.clear();
      }
      rpcRoot_->Clear();
      break;
    case kZonterCsv:
      text.swap(csvText_);
      csvText_.clear();
      break;
    default:
      break;
  }
}

std::string TZonter::Generate(bool compact) {
  std::string text;
  Generate(compact, text);
  return text;
}

// Writes the 24 characters into buf.
std::string_view JsonDateTextInto(char* buf, double oleDate) {
  ole::DateTimeParts p;
  if (!ole::DecodeOleDate(oleDate, p)) throw EConvertError("Invalid date-time value");
  auto put = [](char* at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  };
  if (oleDate >= 1.0) {
    put(buf, p.year, 4);
    buf[4] = '-';
    put(buf + 5, p.month, 2);
    buf[7] = '-';
    put(buf + 8, p.day, 2);
  } else {
    std::memcpy(buf, "0000-00-00", 10);
  }
  buf[10] = 'T';
  put(buf + 11, p.hour, 2);
  buf[13] = ':';
  put(buf + 14, p.minute, 2);
  buf[16] = ':';
  put(buf + 17, p.second, 2);
  buf[19] = '.';
  put(buf + 20, p.millisecond, 3);
  buf[23] = 'Z';
  return std::string_view(buf, 24);
}

void AppendJsonDateText(std::string& out, double oleDate) {
  char buf[24];
  out.append(JsonDateTextInto(buf, oleDate));
}

std::string JsonDateText(double oleDate) {
  std::string out;
  AppendJsonDateText(out, oleDate);
  return out;
}

}  // namespace zonte::encoding
