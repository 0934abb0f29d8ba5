// The export variables of the settings: one line "Source->NewName->type" per
// value to export, and the lock-protected list that owns the parsed lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/object.h"
#include "common/thread_containers.h"

namespace zonte::encoding {

class TVarExportItem : public TObject {
 public:
  // From a trimmed, non-empty line: the pieces between "->" are trimmed; the
  // third piece, in any letter case, picks the type ("string" 256, "integer"
  // 3, "float" 5, "date" 7, "boolean" 11, anything else 0 = no conversion).
  explicit TVarExportItem(std::string_view line);

  const std::string& SourceName() const { return sourceName_; }
  const std::string& NewName() const { return newName_; }  // empty: SourceName
  int32_t VarType() const { return varType_; }

 private:
  std::string sourceName_;
  std::string newName_;
  int32_t varType_;
};

class TVarExportList : public TThreadObjectListOf<TVarExportItem> {
 public:
  TVarExportList() : TThreadObjectListOf<TVarExportItem>(true) {}
};

// The n-th piece (from 1) of text between occurrences of separator; empty when
// there are fewer pieces.
std::string_view NthToken(std::string_view text, std::string_view separator, int n);

}  // namespace zonte::encoding
