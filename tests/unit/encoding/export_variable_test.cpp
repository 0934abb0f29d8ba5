/*
 * TVarExportItem reads a line of up to three parts, source->new name->type, and drops surrounding
 * spaces. The type names integer, float, string, date and boolean, in any case, map to 3, 5, 256,
 * 7 and 11. Any other type name, or none, gives 0, and parts after the third are ignored.
 * TVarExportList keeps items in order, and Clear frees them.
 */
#include "encoding/export_variable.h"

#include <gtest/gtest.h>

namespace zonte::encoding {
namespace {

// Only the two characters "->" split, so "a-b>c" stays whole. Spaces around each part are dropped.
TEST(VarExportItem, FromLines) {
  struct Case {
    const char* line;
    const char* source;
    const char* newName;
    int32_t varType;
  };
  const Case cases[] = {
      {"Temp", "Temp", "", 0},
      {"Temp->T", "Temp", "T", 0},
      {"Temp -> T -> Integer", "Temp", "T", 3},
      {"Temp->->float", "Temp", "", 5},
      {"Temp->T->int", "Temp", "T", 0},
      {"->T", "", "T", 0},
      {"a->b->integer->x", "a", "b", 3},
      {"a->b->STRING", "a", "b", 256},
      {"a->b->date", "a", "b", 7},
      {"a->b-> boolean\t", "a", "b", 11},
      {"a-b>c", "a-b>c", "", 0},
  };
  for (const Case& c : cases) {
    TVarExportItem item(c.line);
    EXPECT_EQ(item.SourceName(), c.source) << c.line;
    EXPECT_EQ(item.NewName(), c.newName) << c.line;
    EXPECT_EQ(item.VarType(), c.varType) << c.line;
  }
}

TEST(VarExportList, OwnsItsItemsInOrder) {
  TVarExportList list;
  list.Add(new TVarExportItem("a->x"));
  list.Add(new TVarExportItem("a->y"));
  {
    auto items = list.ReadLocked();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Items(1)->NewName(), "y");
  }
  list.Clear();  // frees the items
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace zonte::encoding
