// The document behind both structured formats, the JSON object and the
// XML-RPC struct: named members in insertion order (names may repeat), each
// member's text written in the compact form as the member is added, nested
// groups spliced in where their members' values go, lookups by name through
// a filter and (for large objects) an index, and the readable form put
// together from the same pieces. A format (TJsonForm, TRpcForm) supplies only
// its texts: what stands around a name, between members and around the whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/text_buffer.h"

namespace zonte::encoding {

// Host code page text to UTF-8, as a view: ansi itself when it is ASCII, else
// its conversion in buffer. The one conversion behind the texts of both
// documents.
std::string_view AnsiAsUtf8(std::string_view ansi, std::string& buffer);

template <class Form>
class TMemberWriter {
 public:
  TMemberWriter() { text_.Append(Form::kOpen); }
  TMemberWriter(const TMemberWriter&) = delete;
  TMemberWriter& operator=(const TMemberWriter&) = delete;

  // A member written in two steps: OpenMember writes what stands before the
  // value (the separator, the name and what follows it) and returns where
  // the value's text goes, with room for valueRoom characters; CloseMember
  // ends the value at end. OpenMember is the only step that can fail
  // (std::bad_alloc), and then leaves the document as it was; nothing else
  // may be added in between.
  [[gnu::always_inline]] char* OpenMember(std::string_view utf8Name, size_t valueRoom) {
    if (count_ == room_) GrowMembers();
    char* const start = text_.Reserve(
        TTextBuffer::RoomFor(utf8Name.size(), Form::kMaxPerNameByte, kFrame + valueRoom));
    // A member that then fails leaves its bit: the filter only lets more through.
    if constexpr (Form::kNamesWrittenOneToOne) nameBits_ |= NameBit(utf8Name);
    char* p = count_ > 0 ? PutLiteral(start, Form::kSeparator) : start;
    pendingBegin_ = static_cast<uint32_t>(p - text_.Data());
    p = Form::PutName(PutLiteral(p, Form::kNameOpen), utf8Name);
    pendingNameEnd_ = static_cast<uint32_t>(p - text_.Data());
    return PutLiteral(p, Form::kNameClose);
  }
  [[gnu::always_inline]] void CloseMember(char* end) { Close(end, nullptr); }

  // A member whose value is a group: an empty document of this format,
  // reusing the storage of one this document held before.
  TMemberWriter& AddGroup(std::string_view utf8Name) {
    char* p = OpenMember(utf8Name, 0);
    if (groupCount_ == groups_.size()) groups_.push_back({std::make_unique<TMemberWriter>(), 0});
    TGroup& group = groups_[groupCount_++];
    group.node->Clear();
    group.node->useNameIndex_ = false;
    group.at = static_cast<uint32_t>(p - text_.Data());
    Close(p, group.node.get());
    return *group.node;
  }

  int Count() const { return static_cast<int>(count_); }
  // The member's name as written (escaped), and its group when it has one.
  std::string_view NameText(int index) const {
    const TMember& m = members_[static_cast<size_t>(index)];
    return text_.View(m.begin + LiteralSize(Form::kNameOpen), m.nameEnd);
  }
  TMemberWriter* GroupAt(int index) const { return members_[static_cast<size_t>(index)].group; }

  // Position of the first member whose name the format takes as this one
  // (its written form compared as Form::SameName does), or -1. May fail
  // with std::bad_alloc, which changes nothing.
  int IndexOf(std::string_view utf8Name) const;

  // Lookups through an index of first occurrences once the document is large.
  bool UseNameIndex() const { return useNameIndex_; }
  void SetUseNameIndex(bool value) {
    useNameIndex_ = value;
    indexedCount_ = 0;
    slots_.clear();
  }

  // Removes all members; the storage stays for the next packet.
  void Clear() {
    text_.Truncate(LiteralSize(Form::kOpen));
    count_ = 0;
    nameBits_ = 0;
    lookups_ = 0;
    groupCount_ = 0;
    if (indexedCount_ > 0) {
      std::fill(slots_.begin(), slots_.end(), -1);
      indexedCount_ = 0;
    }
  }

  // The compact text: the members' texts as they stand, the groups spliced in.
  void WriteCompact(TTextBuffer& out) const {
    size_t from = 0;
    for (size_t j = 0; j < groupCount_; ++j) {
      const TGroup& group = groups_[j];
      out.Append(text_.Data() + from, group.at - from);
      group.node->WriteCompact(out);
      from = group.at;
    }
    out.Append(text_.Data() + from, text_.Size() - from);
    out.AppendLiteral(Form::kClose);
  }
  // The compact text, in the document's own storage when no group is nested
  // (else written into out). The document must be cleared before it takes
  // members again.
  std::string_view TakeCompactText(TTextBuffer& out) {
    if (groupCount_ == 0) {
      text_.AppendLiteral(Form::kClose);
      return text_.View();
    }
    out.Clear();
    WriteCompact(out);
    return out.View();
  }
  // The readable text: the same pieces, the format's layout around them;
  // level is the depth of the document (0 at the root).
  void WriteReadable(TTextBuffer& out, int level) const {
    Form::ReadableOpen(out, level, count_ == 0);
    for (size_t i = 0; i < count_; ++i) {
      const TMember& m = members_[i];
      Form::ReadableBeforeMember(out, level, i == 0);
      const uint32_t valueBegin = m.nameEnd + LiteralSize(Form::kNameClose);
      out.Append(text_.View(m.begin + LiteralSize(Form::kReadableNameSkip), valueBegin));
      out.AppendLiteral(Form::kReadableAfterName);
      if (m.group != nullptr)
        m.group->WriteReadable(out, level + 1);
      else
        out.Append(text_.View(valueBegin, m.valueEnd));
      out.AppendLiteral(Form::kReadableAfterValue);
    }
    Form::ReadableClose(out, level, count_ == 0);
  }

 private:
  // Where a member's pieces lie in the text: kNameOpen at begin, the written
  // name to nameEnd, kNameClose, the value to valueEnd (empty for a group,
  // whose text goes there), kMemberClose.
  struct TMember {
    uint32_t begin;
    uint32_t nameEnd;
    uint32_t valueEnd;
    TMemberWriter* group;
  };
  struct TGroup {
    std::unique_ptr<TMemberWriter> node;
    uint32_t at;  // where its text goes in this document's text
  };
  // What a member adds to the text besides its name and value.
  static constexpr size_t kFrame = LiteralSize(Form::kSeparator) + LiteralSize(Form::kNameOpen) +
                                   LiteralSize(Form::kNameClose) + LiteralSize(Form::kMemberClose);
  // Objects with fewer members are searched from the first; the index would
  // cost more than it saves.
  static constexpr size_t kIndexThreshold = 16;

  [[gnu::always_inline]] void Close(char* end, TMemberWriter* group) {
    TMember& m = members_[count_++];
    m.begin = pendingBegin_;
    m.nameEnd = pendingNameEnd_;
    m.valueEnd = static_cast<uint32_t>(end - text_.Data());
    m.group = group;
    text_.CommitTo(PutLiteral(end, Form::kMemberClose));
    if constexpr (!Form::kNamesWrittenOneToOne)
      nameBits_ |= NameBit(NameText(static_cast<int>(count_ - 1)));
  }

  // One of 32 bits for a name, from its length and its first byte as the
  // format compares it: a name whose bit is clear in nameBits_ is no
  // member's, and needs no search. Taken from the name as given where the
  // format writes different names differently (so that a lookup needs no
  // written form to be filtered), else from the written name.
  static uint32_t NameBit(std::string_view name) {
    const unsigned first = name.empty() ? 0 : Form::Fold(static_cast<unsigned char>(name[0]));
    return uint32_t{1} << ((name.size() + first) & 31);
  }
  void GrowMembers() {
    // Whole before it is used: a failure leaves the members as they were.
    members_.resize(members_.size() * 2 + 16);
    room_ = members_.size();
  }
  int IndexedLookup(std::string_view key) const;

  TTextBuffer text_;
  // The members are the first count_; the rest is room.
  std::vector<TMember> members_;
  size_t count_ = 0;
  size_t room_ = 0;
  uint32_t nameBits_ = 0;  // NameBit of every member's name
  uint32_t pendingBegin_ = 0, pendingNameEnd_ = 0;
  // Nested groups, owned, in the order of their members; those from
  // groupCount_ on wait for reuse.
  std::vector<TGroup> groups_;
  size_t groupCount_ = 0;
  // First-occurrence name index (open addressing over member positions),
  // filled lazily up to indexedCount_ when a lookup needs it.
  bool useNameIndex_ = false;
  mutable std::vector<int32_t> slots_;
  mutable size_t indexedCount_ = 0;
  mutable size_t lookups_ = 0;   // since the last Clear
  mutable TTextBuffer scratch_;  // a looked-up name, written
};

template <class Form>
int TMemberWriter<Form>::IndexOf(std::string_view utf8Name) const {
  if constexpr (Form::kNamesWrittenOneToOne) {
    if ((nameBits_ & NameBit(utf8Name)) == 0) return -1;
  }
  const std::string_view key = Form::KeyOf(utf8Name, scratch_);
  if constexpr (!Form::kNamesWrittenOneToOne) {
    if ((nameBits_ & NameBit(key)) == 0) return -1;
  }
  // The index is built per packet: worth it from the second lookup on.
  if (useNameIndex_ && count_ >= kIndexThreshold && lookups_++ > 0) return IndexedLookup(key);
  for (size_t i = 0; i < count_; ++i)
    if (Form::SameName(NameText(static_cast<int>(i)), key)) return static_cast<int>(i);
  return -1;
}

template <class Form>
int TMemberWriter<Form>::IndexedLookup(std::string_view key) const {
  auto hash = [](std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ Form::Fold(c)) * 16777619u;
    return h;
  };
  // Keep the table at most half full; on growth rebuild it from the first
  // member so that every name maps to its first occurrence.
  const size_t count = count_;
  if (slots_.size() < count * 2) {
    size_t size = 64;
    while (size < count * 4) size *= 2;
    std::vector<int32_t> slots(size, -1);
    slots_.swap(slots);
    indexedCount_ = 0;
  }
  const size_t mask = slots_.size() - 1;
  for (; indexedCount_ < count; ++indexedCount_) {
    const std::string_view name = NameText(static_cast<int>(indexedCount_));
    for (size_t s = hash(name) & mask;; s = (s + 1) & mask) {
      if (slots_[s] < 0) {
        slots_[s] = static_cast<int32_t>(indexedCount_);
        break;
      }
      if (Form::SameName(NameText(slots_[s]), name)) break;  // an earlier member keeps the name
    }
  }
  for (size_t s = hash(key) & mask;; s = (s + 1) & mask) {
    if (slots_[s] < 0) return -1;
    if (Form::SameName(NameText(slots_[s]), key)) return slots_[s];
  }
}

}  // namespace zonte::encoding
