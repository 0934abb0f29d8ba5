#include "settings/ini_file.h"

#include "common/component.h"
#include "common/text.h"
#include "platform/file_system.h"

namespace zonte {

namespace {

// The key of a "key=value" line; empty for anything else.
std::string_view KeyOf(std::string_view line) {
  std::string_view trimmed = TrimView(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return {};
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return TrimView(line.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) {
  return TrimView(line.substr(line.find('=') + 1));
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::string content;
  if (platform::ReadWholeFile(fileName_, content)) Parse(content);
}

TIniFile::~TIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // A settings file that cannot be written back must not bring down the
    // caller; the old file stays as it was.
  }
}

void TIniFile::Parse(std::string_view content) {
  // A byte-order mark left by an editor would otherwise hide the first
  // section header; it is kept for the write-back.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") {
    byteOrderMark_ = true;
    content.remove_prefix(3);
  }
  // A lone CR inside a line is part of its value.
  std::string_view line;
  for (size_t at = 0; at < content.size();) {
    at = TakeLine(content, at, TLineBreaks::kLineFeed, line);
    std::string_view trimmed = TrimView(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // "[name]"; a header without its "]" still opens the section.
      size_t close = trimmed.rfind(']');
      std::string_view name =
          trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      sections_.push_back(Section{std::string(TrimView(name)), std::string(line), {}});
      continue;
    }
    Line entry{std::string(line), std::string(KeyOf(line))};
    if (sections_.empty()) {
      preamble_.push_back(std::move(entry));
    } else {
      sections_.back().lines.push_back(std::move(entry));
    }
  }
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
  for (Section& s : sections_) {
    if (SameIdentifier(s.name, name)) return &s;
  }
  return nullptr;
}

const TIniFile::Line* TIniFile::FindLine(std::string_view section, std::string_view key) const {
  // Duplicate sections read as one; the first occurrence of a key wins.
  for (const Section& s : sections_) {
    if (!SameIdentifier(s.name, section)) continue;
    for (const Line& line : s.lines) {
      if (!line.key.empty() && SameIdentifier(line.key, key)) return &line;
    }
  }
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const Line* line = FindLine(section, key);
  return std::string(line ? ValueOf(line->text) : defaultValue);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindLine(section, key) != nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
  for (const Section& s : sections_) {
    if (SameIdentifier(s.name, section)) return true;
  }
  return false;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // A line break, or a key that reads back as something else, would turn one
  // value into other keys or sections of the file.
  auto breaksLine = [](std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
  };
  std::string keyName(TrimView(key));
  if (keyName.empty() || breaksLine(section) || breaksLine(key) || breaksLine(value) ||
      keyName.find('=') != std::string::npos || keyName.front() == '[' || keyName.front() == ';' ||
      keyName.front() == '#' || section.find(']') != std::string_view::npos) {
    throw EConvertError("Cannot write the INI value " + std::string(section) + "/" + keyName);
  }
  if (const Line* found = FindLine(section, keyName)) {
    // The key keeps the spelling it has in the file.
    std::string_view old = found->text;
    if (old.substr(old.find('=') + 1) == value) return;
    const_cast<Line*>(found)->text = found->key + "=" + std::string(value);
    modified_ = true;
    return;
  }
  std::string text = keyName + "=" + std::string(value);
  Section* target = FindSection(section);
  if (!target) {
    sections_.push_back(Section{std::string(section), "[" + std::string(section) + "]", {}});
    target = &sections_.back();
  }
  // A new key goes after the section's last key, before trailing blank lines
  // and comments that belong to the next section.
  size_t at = target->lines.size();
  while (at > 0 && target->lines[at - 1].key.empty()) --at;
  if (at == 0) at = target->lines.size();
  target->lines.insert(target->lines.begin() + ptrdiff_t(at), Line{text, keyName});
  modified_ = true;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  for (Section& s : sections_) {
    if (!SameIdentifier(s.name, section)) continue;
    // Duplicates go too, or the next one would surface as the value.
    for (size_t i = s.lines.size(); i-- > 0;) {
      if (!s.lines[i].key.empty() && SameIdentifier(s.lines[i].key, key)) {
        s.lines.erase(s.lines.begin() + ptrdiff_t(i));
        modified_ = true;
      }
    }
  }
}

void TIniFile::EraseSection(std::string_view section) {
  for (size_t i = sections_.size(); i-- > 0;) {
    if (SameIdentifier(sections_[i].name, section)) {
      sections_.erase(sections_.begin() + ptrdiff_t(i));
      modified_ = true;
    }
  }
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameIdentifier(n, s.name);
    if (!seen) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  for (const Section& s : sections_) {
    if (!SameIdentifier(s.name, section)) continue;
    for (const Line& line : s.lines) {
      if (line.key.empty()) continue;
      bool seen = false;
      for (const std::string& k : keys) seen = seen || SameIdentifier(k, line.key);
      if (!seen) keys.push_back(line.key);
    }
  }
  return keys;
}

std::string TIniFile::Text() const {
  std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
  for (const Line& line : preamble_) text += line.text + "\r\n";
  for (const Section& s : sections_) {
    text += s.header + "\r\n";
    for (const Line& line : s.lines) text += line.text + "\r\n";
  }
  return text;
}

bool TIniFile::UpdateFile() {
  if (!modified_) return true;
  if (!platform::ReplaceFileContent(fileName_, Text())) return false;
  modified_ = false;
  return true;
}

}  // namespace zonte
