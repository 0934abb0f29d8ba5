/*
 * Implements TtovStrHolder, a list of lines with optional case-insensitive sorting, a duplicate
 * policy and change notifications that stay silent while reading_ is set. Its stored form is the
 * key followed by each line encoded by EncodeStrDataLine, and DecodeStrDataLine reads three format
 * versions. The file also checks at compile time that each setting's property matches its form
 * path, and loads the control map into a "Properties" holder as if read from the description.
 */
#include "settings/str_holder.h"

#include <algorithm>

#include "base/ascii.h"
#include "platform/platform.h"
#include "settings/setting_list.h"

namespace zonte {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Gives a flag back the value it had when the scope began.
struct FlagRestorer {
  explicit FlagRestorer(bool& f) : flag(f), saved(f) {}
  ~FlagRestorer() { flag = saved; }
  bool& flag;
  bool saved;
};

// Folds ASCII case only and compares bytes unsigned; a shorter prefix sorts first, so "ab" comes
// before "AbC".
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = uint8_t(AsciiLower(a[i])), y = uint8_t(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string EncodeStrDataLine(std::string_view line, std::string_view keyString) {
  std::string bytes = platform::AnsiToUtf8(line);
  std::string key = platform::AnsiToUtf8(keyString);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = uint8_t(bytes[i]);
    // The key repeats byte by byte; with an empty key, "A" becomes "41".
    if (!key.empty()) b ^= uint8_t(key[i % key.size()]);
    out += kLowerHex[b >> 4];
    out += kLowerHex[b & 15];
  }
  return out;
}

std::string DecodeStrDataLine(std::string_view data, std::string_view keyString, int version) {
  std::string out;
  if (version >= 2) {
    std::string key = platform::AnsiToUtf8(keyString);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      int high = HexDigitValue(data[i]);
      int low = HexDigitValue(data[i + 1]);
      // A bad low digit yields 0x20, while a bad high digit alone counts as 0, so "z5" is 0x05 and
      // "5z" is 0x20 before the XOR.
      uint8_t b = low < 0 ? 0x20 : uint8_t((high < 0 ? 0 : high) * 16 + low);
      if (!key.empty()) b ^= uint8_t(key[(i / 2) % key.size()]);
      out += char(b);
    }
    return platform::Utf8ToAnsi(out);
  }
  // Version 1 XORs with the ANSI key as it stands, turns either bad digit into 0x20 and returns
  // the bytes without conversion.
  if (version == 1) {
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      int high = HexDigitValue(data[i]);
      int low = HexDigitValue(data[i + 1]);
      uint8_t b = (high < 0 || low < 0) ? 0x20 : uint8_t(high * 16 + low);
      if (!keyString.empty()) b ^= uint8_t(keyString[(i / 2) % keyString.size()]);
      out += char(b);
    }
    return out;
  }
  // The oldest form kept short strings of at most 255 characters.
  std::string_view text = data.substr(0, 255);
  std::string_view key = keyString.substr(0, 255);
  out.assign(text);
  if (!key.empty()) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ key[i % key.size()]);
  }
  return out;
}

TtovStrHolder::TtovStrHolder(TComponent* owner) : TComponent(owner) {}

const PropertyTable& TtovStrHolder::ClassProperties() {
  using P = Published<TtovStrHolder>;
  static const PropertyTable kTable = [] {
    PropertyTable t = TComponent::ClassProperties();
    t.push_back(P::Integer(
        "Capacity", [](const TtovStrHolder& h) { return h.Capacity(); },
        [](TtovStrHolder& h, int32_t v) { h.SetCapacity(v); }));
    t.push_back(P::Enumeration(
        "Duplicates", {"dupIgnore", "dupAccept", "dupError"},
        [](const TtovStrHolder& h) { return h.Duplicates(); },
        [](TtovStrHolder& h, TDuplicates v) { h.SetDuplicates(v); }));
    t.push_back(P::String(
        "KeyString", [](const TtovStrHolder& h) { return h.KeyString(); },
        [](TtovStrHolder& h, const std::string& v) { h.SetKeyString(v); }));
    t.push_back(P::Boolean(
        "Sorted", [](const TtovStrHolder& h) { return h.Sorted(); },
        [](TtovStrHolder& h, bool v) { h.SetSorted(v); }));
    t.push_back(P::StringList(
        "Strings", [](const TtovStrHolder& h) { return h.Strings(); },
        [](TtovStrHolder& h, const std::vector<std::string>& v) { h.SetStrings(v); }));
    return t;
  }();
  return kTable;
}

void TtovStrHolder::Changing() {
  if (!reading_ && OnChanging) OnChanging(*this);
}

void TtovStrHolder::Changed() {
  if (!reading_ && OnChange) OnChange(*this);
}

void TtovStrHolder::SetCapacity(int32_t capacity) {
  // Capacity can never drop below the current line count.
  if (capacity < int32_t(lines_.size())) throw EListError("List capacity out of bounds");
  capacity_ = capacity;
  lines_.reserve(size_t(capacity));
}

void TtovStrHolder::InsertSorted(const std::string& line) {
  // lower_bound gives the first line not less than the new one, so an equal line, if any, sits
  // right there; with {"a","C"}, "B" goes before "C".
  auto it = std::lower_bound(
      lines_.begin(), lines_.end(), line,
      [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  if (it != lines_.end() && CompareNoCase(*it, line) == 0) {
    // Equality ignores case, so "abc" meets "ABC"; dupAccept inserts ahead of the equal line.
    if (duplicates_ == dupIgnore) return;
    if (duplicates_ == dupError) throw EListError("String list does not allow duplicates");
  }
  lines_.insert(it, line);
}

void TtovStrHolder::SetSorted(bool sorted) {
  // Switching sorting off keeps the present order and sends no notifications.
  if (sorted == sorted_) return;
  sorted_ = sorted;
  if (!sorted) return;
  Changing();
  // stable_sort keeps case-insensitively equal lines in their present order.
  std::stable_sort(lines_.begin(), lines_.end(), [](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
  });
  Changed();
}

void TtovStrHolder::Add(const std::string& line) {
  Changing();
  // An ignored duplicate still sends both notifications; a refused one throws after Changing, and
  // Changed is not sent.
  if (sorted_) {
    InsertSorted(line);
  } else {
    lines_.push_back(line);
  }
  // Capacity follows the line count upward and is never lowered here.
  if (int32_t(lines_.size()) > capacity_) capacity_ = int32_t(lines_.size());
  Changed();
}

void TtovStrHolder::Clear() {
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  Changed();
}

void TtovStrHolder::SetStrings(const std::vector<std::string>& lines) {
  if (&lines == &lines_) return;
  std::vector<std::string> copy = lines;  // lines may alias a part of ours
  Changing();
  {
    // One notification pair for the whole assignment; a refused duplicate
    // must not leave the holder silent for good.
    const FlagRestorer scope{reading_};
    // If InsertSorted throws, the holder keeps only the lines added before the duplicate, and
    // Changed is not sent.
    reading_ = true;
    lines_.clear();
    for (const std::string& line : copy) {
      if (sorted_)
        InsertSorted(line);
      else
        lines_.push_back(line);
    }
  }
  Changed();
}

void TtovStrHolder::Assign(const TPersistent* source) {
  if (const auto* holder = dynamic_cast<const TtovStrHolder*>(source)) {
    // The source's KeyString is not copied, and a sorted holder re-sorts the lines.
    SetStrings(holder->Strings());
    return;
  }
  TComponent::Assign(source);
}

std::vector<std::string> TtovStrHolder::WriteStrData() const {
  std::vector<std::string> data;
  data.reserve(lines_.size() + 1);
  // The key itself goes first, unencoded, so the reader can decode the lines that follow.
  data.push_back(keyString_);
  for (const std::string& line : lines_) data.push_back(EncodeStrDataLine(line, keyString_));
  return data;
}

bool TtovStrHolder::ShouldWriteStrData(const TtovStrHolder* ancestor) const {
  // With the same key and the same non-zero count, lines are compared ignoring case, so an
  // ancestor {"A"} and ours {"a"} are not written.
  if (ancestor && ancestor->keyString_ == keyString_ && ancestor->lines_.size() == lines_.size() &&
      !lines_.empty()) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (CompareNoCase(lines_[i], ancestor->lines_[i]) != 0) return true;
    }
    return false;
  }
  // Otherwise data is written when there are lines or a key; an empty holder under an ancestor
  // with lines is not written.
  return !lines_.empty() || !keyString_.empty();
}

void TtovStrHolder::ReadStrData(const std::vector<std::string>& data, int internalVer) {
  const FlagRestorer scope{reading_};
  reading_ = true;
  // The first item is the key, and the lines after it decode with that new key; empty data keeps
  // the key and only clears the lines.
  if (!data.empty()) keyString_ = data.front();
  lines_.clear();
  for (size_t i = 1; i < data.size(); ++i) {
    lines_.push_back(DecodeStrDataLine(data[i], keyString_, internalVer));
  }
}

namespace {

// A setting's property is its form path with "." replaced by "_": the
// storage finds the property from the map line's path that way.
constexpr bool IsPropertyOfPath(std::string_view property, std::string_view path) {
  if (property.size() != path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i)
    if (property[i] != (path[i] == '.' ? '_' : path[i])) return false;
  return true;
}

// Expands to one static_assert per setting, so a mismatch stops the build; comment entries expand
// to nothing.
#define ZONTE_CHECK_PATH(kind, property, value, path, stored) \
  static_assert(IsPropertyOfPath(#property, path), #property " is not the property of " path);
#define ZONTE_NO_CHECK(text)
ZONTE_SETTINGS(ZONTE_CHECK_PATH, ZONTE_NO_CHECK)
#undef ZONTE_NO_CHECK
#undef ZONTE_CHECK_PATH

}  // namespace

const std::vector<std::string>& ControlMapLines() {
// Adjacent literals join, so the first setting gives "Left,Left"; comment entries become their own
// text.
#define ZONTE_MAP_LINE(kind, property, value, path, stored) path "," stored,
#define ZONTE_MAP_COMMENT(text) text,
  static const std::vector<std::string> kLines = {
      ZONTE_SETTINGS(ZONTE_MAP_LINE, ZONTE_MAP_COMMENT)};
#undef ZONTE_MAP_COMMENT
#undef ZONTE_MAP_LINE
  return kLines;
}

TtovStrHolder* CreatePropertiesHolder(TComponent* owner) {
  auto* holder = new TtovStrHolder(owner);
  holder->SetName("Properties");
  holder->SetTag(kTagSkipTranslation);
  // Set before any line is read, so with no lines yet it cannot throw, and ReadStrData leaves it
  // unchanged.
  holder->SetCapacity(kPropertiesCapacity);
  // As read from the description: no change notifications.
  std::vector<std::string> data = {""};
  for (const std::string& line : ControlMapLines()) data.push_back(EncodeStrDataLine(line, ""));
  holder->ReadStrData(data, TtovStrHolder::kInternalVer);
  return holder;
}

}  // namespace zonte
