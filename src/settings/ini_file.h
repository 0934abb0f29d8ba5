// The settings INI file: values by section and key, names matched without
// regard to case, values trimmed. Unknown sections, keys, comments and their
// order survive a rewrite; the file is written back whole, only when changed,
// and through a temporary file so that a failed write keeps the old one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace zonte {

class TIniFile {
 public:
  // Reads the file when it exists; a missing or unreadable file is empty.
  explicit TIniFile(std::string fileName);
  // Writes the file back when it was changed; a failure is ignored.
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  // The value with spaces and control characters trimmed from both ends;
  // defaultValue when the key does not exist.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;
  // Fails with EConvertError for names or values that would not read back
  // as the same key (line breaks, "=" in the key, "]" in the section).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  // Distinct names in file order, as first written.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names

  bool Modified() const { return modified_; }
  // Writes the file back now when it was changed; false when writing failed
  // (the file on disk is then as it was before).
  bool UpdateFile();
  // The text the file would be written with.
  std::string Text() const;

 private:
  struct Line {
    std::string text;  // the line as read or as written
    std::string key;   // empty for comments, blank lines and other text
  };
  struct Section {
    std::string name;
    std::string header;  // the "[...]" line as read
    std::vector<Line> lines;
  };

  void Parse(std::string_view content);
  Section* FindSection(std::string_view name);
  const Line* FindLine(std::string_view section, std::string_view key) const;

  std::string fileName_;
  std::vector<Line> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  bool modified_ = false;
  bool byteOrderMark_ = false;
};

}  // namespace zonte
