// Custom commands and their text form.
#include "framework/custom_commands.h"

#include <memory>

#include "framework/text_lines.h"

namespace zonte {

// The unique_ptr frees the command if the list's Add throws; it is released only once the list
// holds the pointer.
TtovPluginCustomCmd* TtovPluginCustomCmdList::Add(std::string_view partA, std::string_view partB,
                                                  std::string_view partC, bool flagD, bool flagE) {
  auto command = std::make_unique<TtovPluginCustomCmd>();
  command->PartA = partA;
  command->PartB = partB;
  command->PartC = partC;
  command->FlagD = flagD;
  command->FlagE = flagE;
  TObjectListOf<TtovPluginCustomCmd>::Add(command.get());
  return command.release();
}

// One line per command, in list order: the three parts and both flags joined by '|', each flag as
// 1 or 0, ended by CR LF, e.g. "a|b|c|1|0\r\n".
std::string TtovPluginCustomCmdList::GetText() const {
  std::string text;
  for (const TtovPluginCustomCmd* command : *this) {
    text += command->PartA;
    text += '|';
    text += command->PartB;
    text += '|';
    text += command->PartC;
    text += command->FlagD ? "|1|" : "|0|";
    text += command->FlagE ? "1" : "0";
    text += "\r\n";
  }
  return text;
}

void TtovPluginCustomCmdList::SetText(std::string_view text) {
  for (std::string_view line : NonEmptyLines(text)) {
    auto fields = LineFields(line);
    // Lines with fewer than five fields are skipped and fields past the fifth are ignored; a flag
    // is set only by exactly "1".
    if (fields.size() < 5) continue;
    Add(fields[0], fields[1], fields[2], fields[3] == "1", fields[4] == "1");
  }
}

}  // namespace zonte
