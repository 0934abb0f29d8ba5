// The XML-RPC method call the encoder fills: value items, structs of named
// members, and the call with its parameters, written out as the exact text
// of the "PutData" call (UTF-8). A struct writes each member's text as the
// member is added, in the compact form; the readable form is put together
// from the same pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/number_digits.h"
#include "encoding/text_buffer.h"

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

// One value. Setting a value drops the previous one of whatever kind.
// Texts are held as UTF-8 and entity-escaped when written.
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

class TRpcStructItem : public TRpcCustomItem {};
class TRpcArrayItem : public TRpcCustomItem {};

// A member being added whose value is set next; without a value it is an
// empty string.
class TRpcMemberValue {
 public:
  TRpcMemberValue(TRpcStruct& target, std::string_view utf8Name)
      : target_(&target), name_(utf8Name) {}
  TRpcMemberValue(const TRpcMemberValue&) = delete;
  TRpcMemberValue& operator=(const TRpcMemberValue&) = delete;
  ~TRpcMemberValue();

  void SetString(std::string_view utf8);
  void SetInteger(int32_t value);
  void SetBase64(std::string_view bytes);

 private:
  TRpcStruct* target_;  // null once the value is set
  std::string name_;
};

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
  TRpcMemberValue AddMember(std::string_view utf8Name) { return {*this, utf8Name}; }

  // Members with UTF-8 names, their texts written at once. Names may repeat.
  void AddInteger(std::string_view utf8Name, int32_t value);
  void AddNumber(std::string_view utf8Name, const DecimalDigits& digits);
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

  int Count() const { return static_cast<int>(members_.size()); }
  // The member's name as written (entities escaped), and its struct if it has one.
  std::string_view NameText(int index) const;
  TRpcStruct* StructOf(int index) const { return members_[index].child; }
  void Clear();

  // First member whose UTF-8 name equals this one, ASCII letter case ignored; -1 if none.
  int IndexOf(std::string_view utf8Name) const;
  // The same, failing with "Key [<name>] not found".
  int KeyIndex(std::string_view utf8Name) const;

  std::string XmlText() const;
  // The text as one entry, ending with a line break; with stripLineBreaks,
  // exactly as if every CR and LF had been removed from it afterwards.
  void Write(TTextBuffer& out, bool stripLineBreaks) const;

 private:
  struct Member {
    uint32_t begin;       // "<member>"
    uint32_t nameBegin;   // the escaped name
    uint32_t nameEnd;     // "</name>"
    uint32_t valueBegin;  // the value line; a struct member's struct goes here
    uint32_t valueEnd;    // "</member>"
    TRpcStruct* child;
  };

  // Writes "<member><name>", the escaped name and "</name>"; the value follows.
  void BeginMember(std::string_view utf8Name);
  void EndMember(TRpcStruct* child = nullptr);
  void WriteEscaped(std::string_view utf8);
  void WriteEntries(TTextBuffer& out, bool strip) const;

  TTextBuffer text_;
  std::vector<Member> members_;
  uint32_t pendingBegin_ = 0, pendingNameEnd_ = 0, pendingValueBegin_ = 0;
  bool hasLineBreaks_ = false;  // a name or text holds CR or LF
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
  // every CR and LF had been removed from it afterwards.
  void AppendXmlText(std::string& out, bool stripLineBreaks) const;
  void Write(TTextBuffer& out, bool stripLineBreaks) const;
};

// & < > " ' as entities.
std::string XmlEscape(std::string_view text);
// yyyymmddThh:mm:ss; fails with EConvertError for values that are no date.
std::string IsoDateText(double oleDate);
void AppendIsoDateText(std::string& out, double oleDate);

}  // namespace zonte::encoding
