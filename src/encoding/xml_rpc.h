// The XML-RPC method call the encoder fills: value items, structs of named
// members, and the call with its parameters, written out as the exact text
// of the "PutData" call (UTF-8).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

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
  // Makes the value an empty text and hands out its storage to be filled.
  std::string& MakeString();
  void SetInteger(int32_t value);
  void SetDouble(double value);
  void SetBoolean(bool value);
  void SetDateTime(double oleDate);
  void SetBase64(std::string_view bytes);  // encoded here, MIME line breaks
  void SetStruct(std::unique_ptr<TRpcStruct> value);
  // Makes the value an empty struct, reusing the storage of a struct this
  // item held before.
  TRpcStruct& MakeStruct();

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

class TRpcStruct {
 public:
  struct Member {
    std::string name;  // UTF-8, as given
    TRpcStructItem item;
  };

  TRpcStruct() = default;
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
  // Appends a member with no value yet; names may repeat.
  TRpcStructItem& AddMember(std::string_view utf8Name);

  int Count() const { return static_cast<int>(count_); }
  const Member& Items(int index) const { return members_[index]; }
  Member& Items(int index) { return members_[index]; }
  void Clear() { count_ = 0; }

  // First member whose UTF-8 name equals this one, ASCII letter case ignored; -1 if none.
  int IndexOf(std::string_view utf8Name) const;
  // The same, failing with "Key [<name>] not found".
  int KeyIndex(std::string_view utf8Name) const;

  std::string XmlText() const;

 private:
  // Members from count_ on are left over from before Clear and are reused,
  // with their storage, by the next members.
  std::vector<Member> members_;
  size_t count_ = 0;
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
};

// & < > " ' as entities.
std::string XmlEscape(std::string_view text);
// yyyymmddThh:mm:ss; fails with EConvertError for values that are no date.
std::string IsoDateText(double oleDate);
void AppendIsoDateText(std::string& out, double oleDate);

}  // namespace zonte::encoding
