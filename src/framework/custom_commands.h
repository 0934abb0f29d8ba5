// The custom commands a plug-in publishes to the host: listed with the module
// information and read and written as the property "CustomCommands" in a text
// form of one "A|B|C|D|E" line per command.
#pragma once

#include <string>
#include <string_view>

#include "common/object.h"
#include "common/object_list.h"

namespace zonte {

class TtovPluginCustomCmd : public TObject {
 public:
  std::string PartA;
  std::string PartB;
  std::string PartC;
  bool FlagD = false;
  bool FlagE = false;
};

// Owns its commands, in insertion order.
class TtovPluginCustomCmdList : public TObjectListOf<TtovPluginCustomCmd> {
 public:
  TtovPluginCustomCmdList() : TObjectListOf<TtovPluginCustomCmd>(true) {}

  TtovPluginCustomCmd* Add(std::string_view partA, std::string_view partB, std::string_view partC,
                           bool flagD, bool flagE);
  // One line per command, each ended by CR LF; the flags as "0" or "1".
  std::string GetText() const;
  // Appends the commands of text; lines with fewer than five fields are
  // skipped, and a flag is set only by the exact text "1".
  void SetText(std::string_view text);
};

}  // namespace zonte
