// The string-holder component that carries the control map in the plug-in's
// description, with the "StrData" line codec (hex of the UTF-8 text, XOR-ed
// with a key) and the map itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/component.h"

namespace zonte {

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// Version 2 encoding of one line: its UTF-8 bytes XOR-ed with the UTF-8 key
// (when not empty), each as two lower-case hexadecimal digits.
std::string EncodeStrDataLine(std::string_view line, std::string_view keyString);
// Decoding by the version read from "InternalVer" (0 when absent); never
// fails, bad characters yield the byte values the format defines.
std::string DecodeStrDataLine(std::string_view data, std::string_view keyString, int version);

class TtovStrHolder : public TComponent {
 public:
  static constexpr int kInternalVer = 2;

  explicit TtovStrHolder(TComponent* owner);
  std::string ClassName() const override { return "TtovStrHolder"; }
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  int32_t Capacity() const { return capacity_; }
  void SetCapacity(int32_t capacity);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  const std::string& KeyString() const { return keyString_; }
  void SetKeyString(std::string key) { keyString_ = std::move(key); }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  const std::vector<std::string>& Strings() const { return lines_; }
  void SetStrings(const std::vector<std::string>& lines);
  // Adds a line (in order when sorted, subject to Duplicates when sorted).
  void Add(const std::string& line);
  void Clear();

  std::function<void(TtovStrHolder& sender)> OnChange;
  std::function<void(TtovStrHolder& sender)> OnChanging;

  // From a TtovStrHolder: its lines (not its KeyString); other sources fail.
  void Assign(const TPersistent* source) override;

  // The stored description: "StrData" is KeyString followed by the encoded
  // lines; it is written unless an ancestor holds the same data.
  std::vector<std::string> WriteStrData() const;
  bool ShouldWriteStrData(const TtovStrHolder* ancestor) const;
  // Reading the description; no change notifications while it runs.
  void ReadStrData(const std::vector<std::string>& data, int internalVer);

 private:
  void Changing();
  void Changed();
  void InsertSorted(const std::string& line);

  int32_t capacity_ = 0;
  TDuplicates duplicates_ = dupIgnore;
  std::string keyString_;
  bool sorted_ = false;
  bool reading_ = false;
  std::vector<std::string> lines_;
};

// The lines of the control map, from settings/setting_list.h: form property
// path, comma, stored value name; a line that begins with ";" is a comment.
const std::vector<std::string>& ControlMapLines();
// The capacity the plug-in's description gives its "Properties" holder; the
// holder passes it through, whatever the number of lines.
inline constexpr int32_t kPropertiesCapacity = 28;
// The plug-in's "Properties" holder (tag kTagSkipTranslation, capacity
// kPropertiesCapacity, empty key) with the map.
TtovStrHolder* CreatePropertiesHolder(TComponent* owner);

}  // namespace zonte
