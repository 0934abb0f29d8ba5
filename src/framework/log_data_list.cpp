// The log buffer and the log line format.
#include "framework/log_data_list.h"

#include <cstring>

namespace zonte {

namespace {

// The repeat counter lives in the entry's object slot as an integer.
uint32_t RepeatsOf(const TStringList& list, int index) {
  // Reads back the count SetRepeats stored; a new entry added with nullptr reads as 0.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list.Objects(index)));
}

void SetRepeats(TStringList& list, int index, uint32_t repeats) {
  list.SetObject(index, reinterpret_cast<TObject*>(static_cast<uintptr_t>(repeats)));
}

// Appends " x<total>" to the entry when it stands for more than one line and
// resets its counter, so that the suffix is written once.
void CloseRepeats(TStringList& list, int index) {
  uint32_t repeats = RepeatsOf(list, index);
  if (repeats == 0) return;
  // repeats counts the extra lines, so three identical lines give repeats 2 and the suffix " x3";
  // the 64-bit add cannot wrap at the counter's maximum.
  list.SetString(index, list.Strings(index) + " x" + std::to_string(repeats + 1ull));
  SetRepeats(list, index, 0);
}

std::string JoinEntries(const TStringList& list, bool withPendingSuffix) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    text += list.Strings(i);
    uint32_t repeats = RepeatsOf(list, i);
    // Text passes true so the still-open last entry shows its suffix without being closed;
    // HandOver closes it first and passes false.
    if (withPendingSuffix && repeats > 0) text += " x" + std::to_string(repeats + 1ull);
    text += "\r\n";
  }
  return text;
}

}  // namespace

void TLogDataList::Add(std::string_view line) {
  auto list = WriteLocked();
  int last = list->Count() - 1;
  // Once an entry is closed, its text has the suffix, so a later equal line cannot fold into it
  // and starts a new entry.
  if (last >= 0 && list->Strings(last) == line) {
    SetRepeats(*list, last, RepeatsOf(*list, last) + 1);
  } else {
    if (last >= 0) CloseRepeats(*list, last);
    list->AddObject(line, nullptr);
  }
  while (list->Count() > capacity_) list->Delete(0);
}

TLogDataList::THandOver TLogDataList::HandOver(char* buffer, uint32_t capacity) {
  THandOver result;
  auto list = WriteLocked();
  if (list->Count() > 0) CloseRepeats(*list, list->Count() - 1);
  std::string text = JoinEntries(*list, false);
  result.length = static_cast<uint32_t>(text.size());
  if (result.length == 0) return result;
  // Zero capacity asks for a discard; the length is still reported.
  if (capacity == 0) {
    list->Clear();
    return result;
  }
  // With no buffer or one that is too small, nothing is copied and the lines stay, so the caller
  // can retry with length bytes.
  if (result.length > capacity || buffer == nullptr) return result;
  std::memcpy(buffer, text.data(), text.size());
  list->Clear();
  result.copied = result.length;
  return result;
}

std::string TLogDataList::Text() {
  auto list = ReadLocked();
  return JoinEntries(*list, true);
}

std::string FormatLogLine(int level, std::string_view title, std::string_view text, bool marked) {
  std::string line;
  line.reserve(1 + title.size() + 2 + text.size());
  // The first byte holds level + 1, plus bit 7 for a marked line: level 2 marked gives 0x83.
  line += static_cast<char>(((level + 1) & 0xFF) | (marked ? 0x80 : 0));
  if (!title.empty()) {
    line += title;
    line += ". ";
  }
  // CR and LF become spaces, so a line cannot break the CR LF framing of the handed-over text.
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

}  // namespace zonte
