// The custom command list and its text form.
#include "framework/custom_commands.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

// The table shows how SetText reads text. A record needs at least five pipe-separated fields, so a
// line with fewer, such as "short|line", is skipped. Fields past the fifth are dropped. A flag is
// set only by the exact text "1", so "true", " 1" and "01" all read as 0. GetText writes each
// record back ending in CRLF.
TEST(CustomCommands, TextRoundTripsAndFlagsAreOnlyTheExactOne) {
  struct Case {
    const char* text;
    std::string expected;  // GetText after SetText on an empty list
  };
  const Case cases[] = {
      {"a|b|c|1|0", "a|b|c|1|0\r\n"},
      {"a|b|c|1|", ""},                // four fields: skipped
      {"a|b|c|1||", "a|b|c|1|0\r\n"},  // only the last empty field is dropped
      {"a|b|c|true|1", "a|b|c|0|1\r\n"},
      {"a|b|c| 1|01", "a|b|c|0|0\r\n"},
      {"a|b|c|1|1|extra|more", "a|b|c|1|1\r\n"},
      {"||||1", "|||0|1\r\n"},
      {"x|y|z|0|1\r\n\r\nu|v|w|1|1\n\rp|q|r|0|0\r", "x|y|z|0|1\r\nu|v|w|1|1\r\np|q|r|0|0\r\n"},
      {"short|line\r\nk|l|m|1|0", "k|l|m|1|0\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TtovPluginCustomCmdList list;
    list.SetText(c.text);
    EXPECT_EQ(list.GetText(), c.expected);
  }
}

TEST(CustomCommands, FieldsOfAParsedCommand) {
  TtovPluginCustomCmdList list;
  list.SetText("a|b|c|1|0");
  ASSERT_EQ(list.Count(), 1);
  const TtovPluginCustomCmd* command = list[0];
  EXPECT_EQ(command->PartA, "a");
  EXPECT_EQ(command->PartB, "b");
  EXPECT_EQ(command->PartC, "c");
  EXPECT_TRUE(command->FlagD);
  EXPECT_FALSE(command->FlagE);
}

// Two SetText calls with the same two-line text leave five commands, so SetText adds to what the
// list holds and never clears it. GetText keeps the order in which commands were added.
TEST(CustomCommands, SettingTextAppends) {
  TtovPluginCustomCmdList list;
  list.Add("first", "", "", false, true);
  const char* text = "a|b|c|1|0\r\nd|e|f|0|1";
  list.SetText(text);
  list.SetText(text);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetText(), "first|||0|1\r\na|b|c|1|0\r\nd|e|f|0|1\r\na|b|c|1|0\r\nd|e|f|0|1\r\n");
}

}  // namespace
}  // namespace zonte
