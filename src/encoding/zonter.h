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
  // raises EConvertError and is left out; groups made before that stay.
  void AddValue(std::string_view name, const ole::RawVariant& value);

  // Empties the document without a text: as a new encoder of this kind is,
  // PathDelimiter aside.
  void Reset();

  // The document's text, after which the document is empty for the next
  // packet. A failure of generation gives the empty text.
  std::string Generate(bool compact);
  void Generate(bool compact, std::string& text);  // text is replaced
  // The same text in the encoder's own storage, valid until the encoder is
  // used again.
  std::string_view GenerateView(bool compact);
  // Why the last generation gave the empty text; empty when it did not fail.
  const std::string& GenerationFailure() const { return generationFailure_; }

  TlkJSONobject* JsonRoot() const;
  TRpcStruct* RpcRoot() const { return rpcRoot_; }

  // Append one member at the end (names may repeat); the member's kind follows
  // the value's type code. Names are UTF-8.
  static void SetJsonMember(TlkJSONobject& object, std::string_view utf8Name,
                            const ole::RawVariant& value);
  static void SetRpcMember(TRpcStruct& target, std::string_view utf8Name,
                           const ole::RawVariant& value);

 private:
  // The JSON document left by the last text, emptied on first use.
  void ClearSpentJson() const;
  // The delimiter's UTF-8 form and what it makes of a name's characters,
  // brought up to date with PathDelimiter.
  void RefreshDelimiter();
  // The non-empty pieces between delimiters and line breaks, into pieces_.
  void SplitName(std::string_view name);
  // A member under the groups its name gives (fewer than two pieces: the
  // whole name at the root).
  template <class Node>
  void AddNamed(Node* root, std::string_view utf8Name, const ole::RawVariant& value);
  // The group that the pieces of prefix name, made where missing; null when
  // a value holds one of the names.
  template <class Node>
  Node* GroupOf(Node* root, std::string_view prefix);
  void AddCsv(const ole::RawVariant& value);

  TOutputFormat kind_;
  std::unique_ptr<TlkJSONobject> jsonRoot_;
  mutable bool jsonSpent_ = false;
  TRpcStruct* rpcRoot_ = nullptr;  // held by the call's parameter
  std::unique_ptr<TRpcFunction> rpcCall_;
  std::string csvText_;
  TOpcCsvFormat csvFormat_;
  std::string csvSeparator_ = ";";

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
  std::string generationFailure_;
  std::string csvLine_;
};

// yyyy-mm-ddThh:nn:ss.zzzZ, with 0000-00-00 as the date of values below 1.0,
// written into buf, which must hold 24 characters; from the date's bits or
// from the date. Fails with EConvertError for values that are no date.
std::string_view JsonDateTextInto(char* buf, uint64_t oleDateBits);
std::string_view JsonDateTextInto(char* buf, double oleDate);

}  // namespace zonte::encoding
