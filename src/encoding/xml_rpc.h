// The XML-RPC method call the encoder fills: value items, structs of named
// members, and the call with its parameters, written out as the exact text
// of the "PutData" call (UTF-8). A struct writes each member's text as the
// member is added, in the compact form; the readable form is put together
// from the same pieces.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "common/errors.h"
#include "encoding/text_buffer.h"
#include "ole/number_digits.h"

namespace zonte::encoding {

class EXmlRpcError : public Exception {
 public:
  using Exception::Exception;
};

enum class TRpcValueKind : uint8_t {
  kDouble = 0,
  kInteger = 1,
  kString = 2,
  kBoolean = 3,
  kDateTime = 4,
  kBase64 = 5,
  kStruct = 6,
  kArray = 7,
  kNone = 9,
};

class TRpcStruct;

// A string literal copied without its terminating zero; the end is returned.
// Lengths come from the literals, never counted by hand.
template <size_t N>
inline char* PutLiteral(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + (N - 1);
}
template <size_t N>
constexpr size_t LiteralSize(const char (&)[N]) {
  return N - 1;
}

// What each byte of UTF-8 text is in XML text: kXmlPlain the byte itself;
// kXmlInvalid a character that XML 1.0 cannot hold (the control characters
// but tab, CR and LF), written as U+FFFD; kXmlMultiByte a byte of a
// multi-byte sequence, checked before it is copied; otherwise the number of
// the entity or character reference written instead (CR and LF as
// references, so that neither the compact form's removal of line breaks nor
// the line-end normalisation of XML parsers can touch them).
enum : uint8_t { kXmlPlain = 0, kXmlInvalid = 8, kXmlMultiByte = 9 };
inline constexpr std::string_view kXmlReferences[] = {{},       "&amp;",  "&lt;",  "&gt;",
                                                      "&quot;", "&apos;", "&#13;", "&#10;"};
inline constexpr size_t kMaxXmlPerByte = 6;  // "&quot;" for one byte, at most
inline constexpr auto kXmlBytes = [] {
  struct Table {
    uint8_t e[256];
  } t{};
  for (int c = 0; c < 32; ++c) t.e[c] = kXmlInvalid;
  t.e[static_cast<unsigned char>('\t')] = kXmlPlain;
  const char escaped[] = "&<>\"'\r\n";
  for (size_t i = 0; i + 1 < sizeof escaped; ++i)
    t.e[static_cast<unsigned char>(escaped[i])] = static_cast<uint8_t>(i + 1);
  for (int c = 0x80; c < 0x100; ++c) t.e[c] = kXmlMultiByte;
  return t;
}();

// The character at s (a byte that is not kXmlPlain) as XML text at p; s is
// advanced past what was written. Invalid UTF-8, U+FFFE and U+FFFF become
// U+FFFD.
char* PutXmlSpecial(char* p, const unsigned char*& s, const unsigned char* end);

// UTF-8 text as XML character data at p: at most kMaxXmlPerByte characters
// per byte; returns the end.
inline char* PutXmlText(char* p, std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = s + utf8.size();
  while (s < end) {
    if (kXmlBytes.e[*s] == kXmlPlain)
      *p++ = static_cast<char>(*s++);
    else
      p = PutXmlSpecial(p, s, end);
  }
  return p;
}

// One value. Setting a value drops the previous one of whatever kind.
// Texts are held as UTF-8 and escaped (PutXmlText) when written.
class TRpcCustomItem {
 public:
  TRpcCustomItem();
  TRpcCustomItem(TRpcCustomItem&&) noexcept;
  TRpcCustomItem& operator=(TRpcCustomItem&&) noexcept;
  ~TRpcCustomItem();

  TRpcValueKind ValueKind() const { return kind_; }

  void SetString(std::string_view utf8);
  void SetInteger(int32_t value);
  void SetDouble(double value);
  void SetBoolean(bool value);
  void SetDateTime(double oleDate);
  void SetBase64(std::string_view bytes);  // encoded here, MIME line breaks
  void SetStruct(std::unique_ptr<TRpcStruct> value);

  // Typed reads fail with EXmlRpcError when the kind differs.
  const std::string& AsString() const;
  int32_t AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  double AsDateTime() const;
  const std::string& AsBase64Text() const;
  TRpcStruct& AsStruct() const;

 private:
  void Reset(TRpcValueKind kind);

  TRpcValueKind kind_ = TRpcValueKind::kNone;
  bool boolean_ = false;
  int32_t integer_ = 0;
  double number_ = 0;  // the double or the date-time
  std::string text_;   // the string or the base64 text
  std::unique_ptr<TRpcStruct> struct_;
};

class TRpcArrayItem : public TRpcCustomItem {};

class TRpcStruct {
 public:
  TRpcStruct();
  ~TRpcStruct();
  TRpcStruct(const TRpcStruct&) = delete;
  TRpcStruct& operator=(const TRpcStruct&) = delete;

  // Non-empty switches on the indentation of the struct's lines.
  std::string LineBreakText;

  // Names and texts in the host code page.
  void AddItem(std::string_view ansiName, std::string_view ansiText);
  void AddItem(std::string_view ansiName, int32_t value);
  void AddItem(std::string_view ansiName, double value);
  void AddItemDateTime(std::string_view ansiName, double oleDate);
  void AddItem(std::string_view ansiName, bool value);
  TRpcStruct& AddItem(std::string_view ansiName, std::unique_ptr<TRpcStruct> value);

  // Members with UTF-8 names, their texts written at once. Names may repeat.
  void AddInteger(std::string_view utf8Name, int32_t value);
  void AddNumber(std::string_view utf8Name, const ole::DecimalDigits& digits);
  void AddDouble(std::string_view utf8Name, uint64_t doubleBits);
  void AddBoolean(std::string_view utf8Name, bool value);
  // Fails with EConvertError for a value that is no date.
  void AddDateTime(std::string_view utf8Name, uint64_t oleDateBits);
  void AddUtf8(std::string_view utf8Name, std::string_view utf8);
  void AddWide(std::string_view utf8Name, std::u16string_view wide);
  void AddAnsi(std::string_view utf8Name, std::string_view ansi);
  void AddBase64(std::string_view utf8Name, std::string_view bytes);
  // An empty struct, reusing the storage of one this struct held before.
  TRpcStruct& AddStruct(std::string_view utf8Name);

  int Count() const { return static_cast<int>(count_); }
  // The member's name as written (entities escaped), and its struct if it has one.
  std::string_view NameText(int index) const {
    return text_.View(members_[index].NameBegin(), members_[index].nameEnd);
  }
  TRpcStruct* StructOf(int index) const { return members_[index].child; }
  void Clear();

  // A member written by hand: OpenMember writes "<member><name>", the
  // escaped name and "</name>", and returns where the value line goes, with
  // room for valueRoom characters; CloseMember ends it at end and writes
  // "</member>".
  char* OpenMember(std::string_view utf8Name, size_t valueRoom) {
    nameBits_ |= NameBit(utf8Name);
    char* p = text_.Reserve(kMaxXmlPerByte * utf8Name.size() + LiteralSize(kMemberOpen) +
                            LiteralSize(kNameClose) + LiteralSize(kMemberClose) + valueRoom);
    pendingBegin_ = static_cast<uint32_t>(p - text_.Data());
    p = PutXmlText(PutLiteral(p, kMemberOpen), utf8Name);
    pendingNameEnd_ = static_cast<uint32_t>(p - text_.Data());
    return PutLiteral(p, kNameClose);
  }
  void CloseMember(char* end, TRpcStruct* child = nullptr) {
    if (count_ == room_) GrowMembers();
    Member& member = members_[count_++];
    member.begin = pendingBegin_;
    member.nameEnd = pendingNameEnd_;
    member.valueEnd = static_cast<uint32_t>(end - text_.Data());
    member.child = child;
    text_.CommitTo(PutLiteral(end, kMemberClose));
  }

  // First member whose UTF-8 name equals this one, ASCII letter case ignored; -1 if none.
  int IndexOf(std::string_view utf8Name) const;

  std::string XmlText() const;
  // The text as one entry, ending with a line break; with stripLineBreaks,
  // exactly as if every CR and LF had been removed from it afterwards (names
  // and texts hold theirs as character references, which stay).
  void Write(TTextBuffer& out, bool stripLineBreaks) const;

 private:
  static constexpr char kMemberOpen[] = "<member><name>";
  static constexpr char kNameClose[] = "</name>";
  static constexpr char kMemberClose[] = "</member>";

  // Where a member's pieces lie in the text: kMemberOpen at begin, the
  // escaped name from NameBegin() to nameEnd, kNameClose, the value line to
  // valueEnd (empty for a struct member, whose struct goes there),
  // kMemberClose.
  struct Member {
    uint32_t begin;
    uint32_t nameEnd;
    uint32_t valueEnd;
    TRpcStruct* child;
    uint32_t NameBegin() const { return begin + LiteralSize(kMemberOpen); }
    uint32_t ValueBegin() const { return nameEnd + LiteralSize(kNameClose); }
  };

  // One of 32 bits for a name, from its length and its first character with
  // ASCII letter case ignored: a name whose bit is clear in nameBits_ is no
  // member's, and needs no search.
  static uint32_t NameBit(std::string_view name) {
    const unsigned first = name.empty() ? 0 : static_cast<unsigned char>(AsciiLower(name[0]));
    return uint32_t{1} << ((name.size() + first) & 31);
  }
  void GrowMembers();
  void WriteEntries(TTextBuffer& out, bool strip) const;

  TTextBuffer text_;
  // The members are the first count_; the rest is room.
  std::vector<Member> members_;
  size_t count_ = 0;
  size_t room_ = 0;
  uint32_t nameBits_ = 0;  // NameBit of every member's name
  uint32_t pendingBegin_ = 0, pendingNameEnd_ = 0;
  bool hasLineBreaks_ = false;  // a base64 text holds CR LF
  // Nested structs, owned; those from structCount_ on wait for reuse.
  std::vector<std::unique_ptr<TRpcStruct>> structs_;
  size_t structCount_ = 0;
  mutable TTextBuffer scratch_;
};

class TRpcCustomArray {
 public:
  TRpcCustomArray() = default;
  TRpcCustomArray(const TRpcCustomArray&) = delete;
  TRpcCustomArray& operator=(const TRpcCustomArray&) = delete;

  // Non-empty (CR LF at creation) indents the lines of the call.
  std::string LineBreakText = "\r\n";

  int Count() const { return static_cast<int>(items_.size()); }
  const TRpcArrayItem& Items(int index) const { return items_[index]; }
  TRpcArrayItem& AddItem();

 protected:
  std::vector<TRpcArrayItem> items_;
};

class TRpcFunction : public TRpcCustomArray {
 public:
  std::string MethodName;

  // Adds a struct parameter and returns the struct, which the parameter owns.
  TRpcStruct& AddItem(std::unique_ptr<TRpcStruct> value);

  std::string XmlText() const;
  // Appends the text; with stripLineBreaks, the text comes out exactly as if
  // every CR and LF had been removed from it afterwards (names and texts
  // hold theirs as character references, which stay).
  void AppendXmlText(std::string& out, bool stripLineBreaks) const;
  void Write(TTextBuffer& out, bool stripLineBreaks) const;
};

}  // namespace zonte::encoding
