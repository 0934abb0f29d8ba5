#include "encoding/zonter.h"

#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "base/ascii.h"
#include "common/errors.h"
#include "encoding/neutral_value.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "ole/variant_number.h"
#include "platform/platform.h"

namespace zonte::encoding {

using ole::RawVariant;
using ole::VarType;

namespace {

// The digits of a floating-point value; a value that has none cannot be a
// number member.
ole::DecimalDigits FloatDigitsOf(const RawVariant& v) {
  ole::DecimalDigits digits;
  if (!ole::FloatDigitsOf(v, digits))
    throw EConvertError("Could not convert variant of type (" + std::to_string(v.vt) +
                        ") into type (Double)");
  return digits;
}

std::u16string_view WideOf(const RawVariant& v) {
  return {v.bstrVal ? v.bstrVal : u"", ole::SysStringLen(v.bstrVal)};
}

// The text of a value that is no string; conversion fails for values that
// have none.
std::u16string OtherText(const RawVariant& v) {
  std::u16string wide;
  if (!ole::ToWide(v, wide))
    throw EConvertError("Could not convert variant of type (" + std::to_string(v.vt) +
                        ") into type (String)");
  return wide;
}

// Arrays never become a member; by-reference values are read through their pointer.
const RawVariant& Resolve(const RawVariant& value, std::optional<ole::Variant>& holder) {
  if (!(value.vt & (ole::kVtArray | ole::kVtByRef))) return value;
  if (value.vt & ole::kVtArray) throw EConvertError("An array cannot be a member value");
  ole::VariantCopyInd(holder.emplace(), value);
  if (holder->vt & (ole::kVtArray | ole::kVtByRef))
    throw EConvertError("An array cannot be a member value");
  return *holder;
}

std::string_view AsUtf8(std::string_view ansi, std::string& buffer) {
  if (IsAscii(ansi)) return ansi;
  buffer = platform::AnsiToUtf8(ansi);
  return buffer;
}

}  // namespace

TZonter::TZonter(TOutputFormat kind) : kind_(kind), csvFormat_(DefaultCsvFormat()) {
  csvFormat_.FullDateTime = true;
  RefreshDelimiter();
  if (kind == kZonterJson) {
    jsonRoot_ = std::make_unique<TlkJSONobject>(false);
  } else if (kind == kZonterXmlRpc) {
    rpcCall_ = std::make_unique<TRpcFunction>();
    rpcRoot_ = &rpcCall_->AddItem(std::make_unique<TRpcStruct>());
    rpcCall_->MethodName = "PutData";
  }
}

TZonter::~TZonter() = default;

void TZonter::ClearSpentJson() const {
  if (!jsonSpent_) return;
  jsonRoot_->Clear();
  jsonSpent_ = false;
}

TlkJSONobject* TZonter::JsonRoot() const {
  if (jsonRoot_) ClearSpentJson();
  return jsonRoot_.get();
}

namespace {

// One member of each value type, written at the end of the object. The
// usual types are written straight into the member's text; inlined where the
// values come in.
[[gnu::always_inline]] inline void WriteJsonMember(TlkJSONobject& object, std::string_view utf8Name,
                                                   const RawVariant& v) {
  using Form = TlkJSONbase::NumberForm;
  switch (v.vt & ole::kVtTypeMask) {
    case ole::kVtEmpty:
    case ole::kVtNull: {
      char* p = object.OpenMember(utf8Name, 2);
      p[0] = '"';
      p[1] = '"';
      object.CloseMember(p + 2, TJsonKind::kString);
      return;
    }
    case ole::kVtI2:
    case ole::kVtI4:
    case ole::kVtI1:
    case ole::kVtUI1:
    case ole::kVtUI2:
    case ole::kVtUI4:
    case ole::kVtI8:
    case ole::kVtUI8: {
      if (v.vt == ole::kVtI4) {
        char* p = object.OpenMember(utf8Name, 12);
        TlkJSONobject::SetNumber(
            object.CloseMember(ole::WriteSignedDecimal(p, v.lVal), TJsonKind::kNumber),
            Form::kSigned, static_cast<uint64_t>(int64_t{v.lVal}));
        return;
      }
      int64_t s;
      uint64_t u;
      if (ole::IntegerOf(v, s, u))
        object.AddSigned(utf8Name, s);
      else
        object.AddUnsigned(utf8Name, u);
      return;
    }
    case ole::kVtR4:
    case ole::kVtR8:
    case ole::kVtCy: {
      if (v.vt != ole::kVtR8) {
        object.AddNumber(utf8Name, FloatDigitsOf(v));
        return;
      }
      char* p = object.OpenMember(utf8Name, ole::kMaxNumberText);
      TlkJSONobject::SetNumber(object.CloseMember(PutJsonDouble(p, v.ullVal), TJsonKind::kNumber),
                               Form::kFloat, 0);
      return;
    }
    case ole::kVtBool: {
      char* p = object.OpenMember(utf8Name, 5);
      const bool set = v.boolVal != 0;
      std::memcpy(p, set ? "true" : "false", 5);
      TlkJSONobject::SetNumber(object.CloseMember(p + (set ? 4 : 5), TJsonKind::kBoolean),
                               Form::kFloat, set ? 1 : 0);
      return;
    }
    case ole::kVtDate: {
      char date[24];
      JsonDateTextInto(date, v.ullVal);  // fails before the member is begun
      char* p = object.OpenMember(utf8Name, 26);
      p[0] = '"';
      std::memcpy(p + 1, date, 24);
      p[25] = '"';
      object.CloseMember(p + 26, TJsonKind::kString);
      return;
    }
    default:
      break;
  }
  if (v.vt == ole::kVtBstr)
    object.AddWide(utf8Name, WideOf(v));
  else if (v.vt == ole::kVtString)
    object.AddAnsi(utf8Name, v.pszVal ? v.pszVal : "");
  else
    object.AddWide(utf8Name, OtherText(v));
}

}  // namespace

void TZonter::SetJsonMember(TlkJSONobject& object, std::string_view utf8Name,
                            const RawVariant& value) {
  if (value.vt & (ole::kVtArray | ole::kVtByRef)) {
    std::optional<ole::Variant> holder;
    WriteJsonMember(object, utf8Name, Resolve(value, holder));
    return;
  }
  WriteJsonMember(object, utf8Name, value);
}

void TZonter::SetRpcMember(TRpcStruct& target, std::string_view utf8Name, const RawVariant& value) {
  if (value.vt & (ole::kVtArray | ole::kVtByRef)) {
    std::optional<ole::Variant> holder;
    SetRpcMember(target, utf8Name, Resolve(value, holder));
    return;
  }
  const RawVariant& v = value;
  const VarType t = v.vt & ole::kVtTypeMask;
  if (t == ole::kVtEmpty || t == ole::kVtNull) {
    target.AddUtf8(utf8Name, {});
  } else if (ole::IsIntegerType(t)) {
    // Beyond 32 bits the protocol has no integer; the double keeps the value
    // to 15 digits instead of losing it.
    int64_t s;
    uint64_t u;
    if (!ole::IntegerOf(v, s, u))
      target.AddNumber(utf8Name, ole::DoubleTo15Digits(ole::DoubleBitsOfInteger(u, false)));
    else if (s >= std::numeric_limits<int32_t>::min() && s <= std::numeric_limits<int32_t>::max())
      target.AddInteger(utf8Name, static_cast<int32_t>(s));
    else
      target.AddNumber(utf8Name, ole::DoubleTo15Digits(ole::DoubleBitsOfInteger(
                                     s < 0 ? 0 - static_cast<uint64_t>(s) : s, s < 0)));
  } else if (v.vt == ole::kVtR8) {
    target.AddDouble(utf8Name, v.ullVal);
  } else if (v.vt == ole::kVtR4) {
    target.AddNumber(utf8Name, FloatDigitsOf(v));
  } else if (t == ole::kVtR4 || t == ole::kVtR8 || t == ole::kVtCy) {
    // Currency (and what reads as currency) in the protocol's double: the
    // extended quotient rounded to a double.
    const double x = static_cast<double>(static_cast<long double>(v.cyVal) / 10000);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    target.AddNumber(utf8Name, ole::DoubleTo15Digits(bits));
  } else if (t == ole::kVtDate) {
    // Checked here so that a value that is no date costs this member only,
    // not the whole packet's text.
    target.AddDateTime(utf8Name, v.ullVal);
  } else if (t == ole::kVtBool) {
    target.AddBoolean(utf8Name, v.boolVal != 0);
  } else if (v.vt == ole::kVtBstr) {
    target.AddWide(utf8Name, WideOf(v));
  } else if (v.vt == ole::kVtString) {
    target.AddAnsi(utf8Name, v.pszVal ? v.pszVal : "");
  } else {
    target.AddWide(utf8Name, OtherText(v));
  }
}

void TZonter::SplitName(std::string_view name) {
  pieces_.clear();
  const std::string_view delimiter = delimiterUtf8_;
  const size_t n = name.size();
  size_t start = 0;
  size_t i = 0;
  auto cut = [&](size_t end) {
    if (end > start) pieces_.push_back(name.substr(start, end - start));
  };
  if (delimiter.size() == 1) {
    const char d = delimiter[0];
    for (; i < n; ++i) {
      const char c = name[i];
      if (c == d || c == '\r' || c == '\n') {
        cut(i);
        start = i + 1;
      }
    }
    cut(n);
    return;
  }
  while (i < n) {
    if (!delimiter.empty() && name.compare(i, delimiter.size(), delimiter) == 0) {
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

namespace {

// The group of that name in node, made when the name is new; null when the
// name is taken by a value (values under it are dropped). JSON finds the
// first member of exactly the name, XML-RPC the first whatever its ASCII
// letter case.
TlkJSONobject* GroupIn(TlkJSONobject* node, std::string_view piece) {
  const int index = node->IndexOfName(piece);
  if (index < 0) return &node->AddObject(piece);
  const TlkJSONbase& value = node->Child(index).value;
  return value.Kind() == TJsonKind::kObject ? value.Object() : nullptr;
}

TRpcStruct* GroupIn(TRpcStruct* node, std::string_view piece) {
  const int index = node->IndexOf(piece);
  if (index < 0) return &node->AddStruct(piece);
  return node->StructOf(index);
}

}  // namespace

template <class Node>
Node* TZonter::GroupOf(Node* root, std::string_view prefix) {
  if (groupCached_ && prefix.size() == groupPrefixSize_) {
    size_t i = 0;
    while (i < prefix.size() && prefix[i] == groupPrefix_[i]) ++i;
    if (i == prefix.size()) return static_cast<Node*>(groupNode_);
  }
  // The prefix ends with its cut characters; one piece before them is the usual case.
  size_t end = prefix.size();
  const auto cuts = [this](char c) { return nameClass_[static_cast<unsigned char>(c)] == kSplits; };
  while (end > 0 && cuts(prefix[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !cuts(prefix[begin - 1])) --begin;
  bool more = false;
  for (size_t i = 0; i < begin && !more; ++i) more = !cuts(prefix[i]);
  if (more) {
    SplitName(prefix);
  } else {
    pieces_.clear();
    pieces_.push_back(prefix.substr(begin, end - begin));
  }
  Node* node = root;
  for (size_t p = 0; node != nullptr && p < pieces_.size(); ++p) node = GroupIn(node, pieces_[p]);
  // Within a packet the same groups always give the same node: members are
  // only ever appended, and a lookup finds the first of a name.
  if (prefix.size() <= sizeof groupPrefix_) {
    std::memcpy(groupPrefix_, prefix.data(), prefix.size());
    groupPrefixSize_ = prefix.size();
    groupNode_ = node;
    groupCached_ = true;
  }
  return node;
}

template <class Node>
void TZonter::AddNamed(Node* root, std::string_view utf8Name, const RawVariant& value) {
  auto set = [&](Node& node, std::string_view name) {
    if constexpr (std::is_same_v<Node, TlkJSONobject>)
      SetJsonMember(node, name, value);
    else
      SetRpcMember(node, name, value);
  };
  if (delimiterUtf8_.size() == 1) {
    // The last non-empty piece is the member; what stands before it names
    // the groups, when it holds a piece.
    const char d = delimiterUtf8_[0];
    auto cuts = [d](char c) { return c == d || c == '\r' || c == '\n'; };
    size_t end = utf8Name.size();
    while (end > 0 && cuts(utf8Name[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && !cuts(utf8Name[begin - 1])) --begin;
    bool groups = false;
    for (size_t i = 0; i < begin && !groups; ++i) groups = !cuts(utf8Name[i]);
    if (begin == end || !groups) {
      set(*root, utf8Name);  // fewer than two pieces: the whole name
      return;
    }
    if (Node* node = GroupOf(root, utf8Name.substr(0, begin)))
      set(*node, utf8Name.substr(begin, end - begin));
    return;
  }
  if (!delimiterUtf8_.empty()) SplitName(utf8Name);
  if (pieces_.size() < 2) {
    set(*root, utf8Name);
    return;
  }
  Node* node = root;
  for (size_t p = 0; node != nullptr && p + 1 < pieces_.size(); ++p)
    node = GroupIn(node, pieces_[p]);
  if (node != nullptr) set(*node, pieces_.back());
}

void TZonter::AddCsv(const RawVariant& value) {
  if (!csvText_.empty()) csvText_.append(csvSeparator_);
  AppendNeutralVariantText(csvText_, value, DefaultFormatSettings(), csvFormat_);
}

void TZonter::RefreshDelimiter() {
  delimiterSeen_ = PathDelimiter;
  std::string buffer;
  delimiterUtf8_.assign(AsUtf8(PathDelimiter, buffer));
  groupCached_ = false;
  // What a name's characters may need: conversion (high bytes) or a split
  // (the delimiter of one ASCII character and the line breaks). Names are
  // never split without a delimiter; longer delimiters are looked for apart.
  std::memset(nameClass_, 0, sizeof nameClass_);
  for (int c = 0x80; c < 0x100; ++c) nameClass_[c] = kNeedsUtf8;
  if (!PathDelimiter.empty()) {
    nameClass_[static_cast<unsigned char>('\r')] = kSplits;
    nameClass_[static_cast<unsigned char>('\n')] = kSplits;
    if (delimiterUtf8_.size() == 1)
      nameClass_[static_cast<unsigned char>(delimiterUtf8_[0])] = kSplits;
  }
}

void TZonter::AddValue(std::string_view name, const RawVariant& value) {
  if (name.empty()) return;
  if (kind_ != kZonterJson && kind_ != kZonterXmlRpc) {
    if (kind_ == kZonterCsv) AddCsv(value);
    return;
  }
  if (jsonSpent_) ClearSpentJson();
  if (PathDelimiter.size() != delimiterSeen_.size() ||
      (!PathDelimiter.empty() &&
       (PathDelimiter.size() > 1 || PathDelimiter[0] != delimiterSeen_[0])))
    RefreshDelimiter();
  unsigned need = 0;
  for (char c : name) need |= nameClass_[static_cast<unsigned char>(c)];
  // The usual name: ASCII (its own UTF-8) and nothing to split at, straight
  // to the root. Longer delimiters need a look at every name.
  if (need == 0 && delimiterUtf8_.size() <= 1) {
    if (kind_ == kZonterJson) {
      SetJsonMember(*jsonRoot_, name, value);
    } else {
      SetRpcMember(*rpcRoot_, name, value);
    }
    return;
  }
  const std::string_view utf8Name = (need & kNeedsUtf8) ? AsUtf8(name, nameUtf8_) : name;
  if (kind_ == kZonterJson)
    AddNamed(jsonRoot_.get(), utf8Name, value);
  else
    AddNamed(rpcRoot_, utf8Name, value);
}

void TZonter::Reset() {
  groupCached_ = false;
  if (jsonRoot_) {
    jsonSpent_ = false;
    jsonRoot_->Clear();
    if (jsonRoot_->UseNameIndex()) jsonRoot_->SetUseNameIndex(false);
  }
  if (rpcRoot_ != nullptr) rpcRoot_->Clear();
  csvText_.clear();
}

std::string_view TZonter::GenerateView(bool compact) {
  text_.Clear();
  generationFailure_.clear();
  groupCached_ = false;
  switch (kind_) {
    case kZonterJson: {
      ClearSpentJson();
      std::string_view text;
      try {
        if (compact) {
          text = jsonRoot_->TakeCompactText(text_);
        } else {
          jsonRoot_->WriteReadable(text_, 0);
          text = text_.View();
        }
      } catch (const std::exception& e) {
        text = {};
        generationFailure_ = e.what();
      }
      // The document empties before it is used again; later packets of the
      // call look their groups up through the name index.
      jsonSpent_ = true;
      if (!jsonRoot_->UseNameIndex()) jsonRoot_->SetUseNameIndex(true);
      return text;
    }
    case kZonterXmlRpc:
      if (compact) {
        rpcCall_->LineBreakText.clear();  // for the rest of this encoder's life
        rpcRoot_->LineBreakText.clear();
      }
      try {
        rpcCall_->Write(text_, compact);
      } catch (const std::exception& e) {
        text_.Clear();
        generationFailure_ = e.what();
      }
      rpcRoot_->Clear();
      return text_.View();
    case kZonterCsv:
      csvLine_.swap(csvText_);
      csvText_.clear();
      return csvLine_;
    default:
      return {};
  }
}

void TZonter::Generate(bool compact, std::string& text) {
  text.assign(GenerateView(compact));
}

std::string TZonter::Generate(bool compact) {
  return std::string(GenerateView(compact));
}

std::string_view JsonDateTextInto(char* buf, uint64_t oleDateBits) {
  ole::DateTimeParts p;
  if (!ole::DecodeOleDateBits(oleDateBits, p)) throw EConvertError("Invalid date-time value");
  // Dates below 1.0 (the sign bit set, or an exponent below 0) have no date part.
  const bool belowOne = (oleDateBits >> 63) != 0 || ((oleDateBits >> 52) & 0x7FF) < 1023;
  if (!belowOne) {
    ole::PutDateFields(buf, p, '-');
  } else {
    std::memcpy(buf, "0000-00-00", 10);
  }
  buf[10] = 'T';
  ole::PutTimeFields(buf + 11, p);
  buf[19] = '.';
  buf[20] = static_cast<char>('0' + p.millisecond / 100);
  std::memcpy(buf + 21, ole::kDecimalPairs + 2 * (p.millisecond % 100), 2);
  buf[23] = 'Z';
  return std::string_view(buf, 24);
}

std::string_view JsonDateTextInto(char* buf, double oleDate) {
  uint64_t bits;
  std::memcpy(&bits, &oleDate, sizeof bits);
  return JsonDateTextInto(buf, bits);
}

}  // namespace zonte::encoding
