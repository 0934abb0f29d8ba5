#include "encoding/zonter.h"

#include <cstring>
#include <new>
#include <optional>

#include "base/ascii.h"
#include "common/errors.h"
#include "encoding/neutral_value.h"
#include "ole/variant_number.h"

namespace zonte::encoding {

using ole::RawVariant;

namespace {

// Arrays never become a member; by-reference values are read through their pointer.
const RawVariant& Resolve(const RawVariant& value, std::optional<ole::Variant>& holder) {
  if (value.vt & ole::kVtArray) throw EConvertError("An array cannot be a member value");
  ole::VariantCopyInd(holder.emplace(), value);
  if (holder->vt & (ole::kVtArray | ole::kVtByRef))
    throw EConvertError("An array cannot be a member value");
  return *holder;
}

// One member at the end of node (names may repeat); its kind follows the
// value's type code. The value is read once, here, and each format writes
// what it is handed.
[[gnu::always_inline]] inline void AddValueMember(TlkJSONobject& object, std::string_view utf8Name,
                                                  const RawVariant& value) {
  ole::ReadVariantValue(value, TJsonMember{object, utf8Name, value});
}
[[gnu::always_inline]] inline void AddValueMember(TRpcStruct& target, std::string_view utf8Name,
                                                  const RawVariant& value) {
  ole::ReadVariantValue(value, TRpcMember{target, utf8Name, value});
}

template <class Node>
[[gnu::noinline]] void AddReferencedMember(Node& node, std::string_view utf8Name,
                                           const RawVariant& value) {
  std::optional<ole::Variant> holder;
  AddValueMember(node, utf8Name, Resolve(value, holder));
}

template <class Node>
[[gnu::always_inline]] inline void SetMember(Node& node, std::string_view utf8Name,
                                             const RawVariant& value) {
  if (value.vt & (ole::kVtArray | ole::kVtByRef))
    AddReferencedMember(node, utf8Name, value);
  else
    AddValueMember(node, utf8Name, value);
}

// The group of that name in node, made when the name is new; null when the
// name is taken by a value (values under it are dropped). Each format finds
// the first member its own way: JSON by the exact name, XML-RPC whatever the
// ASCII letter case.
template <class Node>
Node* GroupIn(Node* node, std::string_view piece) {
  const int index = node->IndexOf(piece);
  if (index < 0) return &node->AddGroup(piece);
  return node->GroupAt(index);
}

}  // namespace

TZonter::TZonter(TOutputFormat kind) : kind_(kind), csvFormat_(DefaultCsvFormat()) {
  csvFormat_.FullDateTime = true;
  RefreshDelimiter();
  if (kind == kZonterJson)
    json_ = std::make_unique<TlkJSONobject>();
  else if (kind == kZonterXmlRpc)
    rpc_ = std::make_unique<TRpcStruct>();
}

TZonter::~TZonter() = default;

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

template <class Node>
Node* TZonter::GroupOf(Node& root, std::string_view prefix) {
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
  Node* node = &root;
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
void TZonter::AddNamed(Node& root, std::string_view utf8Name, const RawVariant& value) {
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
      SetMember(root, utf8Name, value);  // fewer than two pieces: the whole name
      return;
    }
    if (Node* node = GroupOf(root, utf8Name.substr(0, begin)))
      SetMember(*node, utf8Name.substr(begin, end - begin), value);
    return;
  }
  if (!delimiterUtf8_.empty()) SplitName(utf8Name);
  if (pieces_.size() < 2) {
    SetMember(root, utf8Name, value);
    return;
  }
  Node* node = &root;
  for (size_t p = 0; node != nullptr && p + 1 < pieces_.size(); ++p)
    node = GroupIn(node, pieces_[p]);
  if (node != nullptr) SetMember(*node, pieces_.back(), value);
}

void TZonter::AddCsv(const RawVariant& value) {
  if (!csvText_.empty()) csvText_.push_back(kCsvSeparator);
  AppendNeutralVariantText(csvText_, value, DefaultFormatSettings(), csvFormat_);
}

void TZonter::RefreshDelimiter() {
  // The copies first: a failure leaves the delimiter as it was last seen.
  std::string buffer;
  std::string utf8(AnsiAsUtf8(PathDelimiter, buffer));
  std::string seen(PathDelimiter);
  delimiterUtf8_.swap(utf8);
  delimiterSeen_.swap(seen);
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

template <class Node>
void TZonter::AddTo(Node& root, std::string_view name, const RawVariant& value) {
  if (PathDelimiter.size() != delimiterSeen_.size() ||
      (!PathDelimiter.empty() &&
       (PathDelimiter.size() > 1 || PathDelimiter[0] != delimiterSeen_[0])))
    RefreshDelimiter();
  unsigned need = 0;
  for (char c : name) need |= nameClass_[static_cast<unsigned char>(c)];
  // The usual name: ASCII (its own UTF-8) and nothing to split at, straight
  // to the root. Longer delimiters need a look at every name.
  if (need == 0 && delimiterUtf8_.size() <= 1) {
    SetMember(root, name, value);
    return;
  }
  AddNamed(root, (need & kNeedsUtf8) ? AnsiAsUtf8(name, nameUtf8_) : name, value);
}

void TZonter::AddValue(std::string_view name, const RawVariant& value) {
  if (name.empty()) return;
  try {
    switch (kind_) {
      case kZonterJson:
        if (jsonSpent_) {
          json_->Clear();
          jsonSpent_ = false;
        }
        AddTo(*json_, name, value);
        return;
      case kZonterXmlRpc:
        AddTo(*rpc_, name, value);
        return;
      case kZonterCsv:
        AddCsv(value);
        return;
      default:
        return;
    }
  } catch (const std::bad_alloc&) {
    // Not the value's fault: the packet's text would lack it, so there is none.
    valueLost_ = true;
    throw;
  }
}

void TZonter::Reset() {
  groupCached_ = false;
  if (json_) {
    jsonSpent_ = false;
    json_->Clear();
    if (json_->UseNameIndex()) json_->SetUseNameIndex(false);
  }
  if (rpc_) rpc_->Clear();
  csvText_.clear();
  valueLost_ = false;
}

std::string_view TZonter::Generate(bool compact) {
  text_.Clear();
  groupCached_ = false;
  if (valueLost_) {
    Reset();
    throw std::bad_alloc();
  }
  if (json_) {
    if (jsonSpent_) json_->Clear();
    // The document empties before it is used again, whether or not its text
    // could be written; later packets of the call look their groups up
    // through the name index.
    jsonSpent_ = true;
    if (!json_->UseNameIndex()) json_->SetUseNameIndex(true);
    if (compact) return json_->TakeCompactText(text_);
    json_->WriteReadable(text_, 0);
    return text_.View();
  }
  if (rpc_) {
    if (compact) rpcIndented_ = false;  // for the rest of this encoder's life
    struct TEmptyAfter {
      TRpcStruct& root;
      ~TEmptyAfter() { root.Clear(); }
    } emptyAfter{*rpc_};
    WriteRpcCall(text_, *rpc_, compact, rpcIndented_);
    return text_.View();
  }
  if (kind_ == kZonterCsv) {
    csvLine_.swap(csvText_);
    csvText_.clear();
    return csvLine_;
  }
  return {};
}

}  // namespace zonte::encoding
