// The encoder: collects the named values of one packet as a JSON object, an
// XML-RPC "PutData" call or a CSV line, builds nested objects or structs from
// names with the path delimiter, and turns them into one text per packet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/csv_format.h"
#include "encoding/json_document.h"
#include "encoding/output_format.h"
#include "encoding/text_buffer.h"
#include "encoding/xml_rpc.h"
#include "ole/variant.h"

namespace zonte::encoding {

class TZonter {
 public:
  // Kinds other than JSON, XML-RPC and CSV hold no document and produce
  // empty texts.
  explicit TZonter(TOutputFormat kind);
  ~TZonter();
  TZonter(const TZonter&) = delete;
  TZonter& operator=(const TZonter&) = delete;

  TOutputFormat Kind() const { return kind_; }
  // Empty: names are never split.
  std::string PathDelimiter;

  // Names are in the host code page. A value that cannot become its member
  // raises EConvertError and is left out; groups made before that stay. When
  // memory runs out (std::bad_alloc) the value is left out whole, and the
  // packet's text, which would lack it, is lost with it (see Generate).
  void AddValue(std::string_view name, const ole::RawVariant& value);

  // Empties the document without a text: as a new encoder of this kind is,
  // PathDelimiter aside.
  void Reset();

  // The document's text, in the encoder's own storage, valid until the
  // encoder is used again; afterwards the document is empty for the next
  // packet. Fails with std::bad_alloc when the text could not be written or
  // a value could not be added for want of memory (the document is emptied
  // all the same).
  std::string_view Generate(bool compact);

 private:
  // The delimiter's UTF-8 form and what it makes of a name's characters,
  // brought up to date with PathDelimiter.
  void RefreshDelimiter();
  // The non-empty pieces between delimiters and line breaks, into pieces_.
  void SplitName(std::string_view name);
  template <class Node>
  void AddTo(Node& root, std::string_view name, const ole::RawVariant& value);
  // A member under the groups its name gives (fewer than two pieces: the
  // whole name at the root).
  template <class Node>
  void AddNamed(Node& root, std::string_view utf8Name, const ole::RawVariant& value);
  // The group that the pieces of prefix name, made where missing; null when
  // a value holds one of the names.
  template <class Node>
  Node* GroupOf(Node& root, std::string_view prefix);
  void AddCsv(const ole::RawVariant& value);

  TOutputFormat kind_;
  std::unique_ptr<TlkJSONobject> json_;
  bool jsonSpent_ = false;  // the document holds the last text, emptied on first use
  std::unique_ptr<TRpcStruct> rpc_;
  bool rpcIndented_ = true;  // compact text switches indentation off for good
  std::string csvText_;
  bool valueLost_ = false;  // a value of the packet was lost to a failed allocation
  TOpcCsvFormat csvFormat_;
  static constexpr char kCsvSeparator = ';';  // between the values of a line

  // Reused per value and per packet.
  std::string nameUtf8_;
  std::string delimiterSeen_;  // PathDelimiter as last seen
  std::string delimiterUtf8_;
  enum : uint8_t { kSplits = 1, kNeedsUtf8 = 2 };
  uint8_t nameClass_[256] = {};  // per name byte
  std::vector<std::string_view> pieces_;
  // The last group looked up in this packet, by the text before its member.
  bool groupCached_ = false;
  char groupPrefix_[48];
  size_t groupPrefixSize_ = 0;
  void* groupNode_ = nullptr;
  TTextBuffer text_;
  std::string csvLine_;
};

}  // namespace zonte::encoding
