#include "encoding/json_document.h"

#include <gtest/gtest.h>

#include <limits>

namespace zonte::encoding {
namespace {

// The object's texts, as the encoder writes them.
std::string CompactJsonText(const TlkJSONobject& object) {
  TTextBuffer text;
  object.WriteCompact(text);
  return std::string(text.View());
}

std::string ReadableJsonText(const TlkJSONobject& object) {
  TTextBuffer text;
  object.WriteReadable(text, 0);
  return std::string(text.View());
}

TEST(JsonString, EscapeTable) {
  struct Case {
    std::string utf8;
    const char* written;
  };
  const Case cases[] = {
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\"/\\", R"("\"\/\\")"},
      {std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
      {"\x0B\x1A", R"("\u000B\u001A")"},
      {" ~\x7F", "\" ~\x7F\""},
      {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.utf8);
    EXPECT_EQ(out, c.written);
  }
}

// JSON has no NaN or infinity: such a number is written as null, the member kept.
TEST(JsonObject, NumbersJsonCannotWriteAreNull) {
  const double inf = std::numeric_limits<double>::infinity();
  TlkJSONobject object;
  object.Add("nan", std::numeric_limits<double>::quiet_NaN());
  object.Add("inf", inf);
  object.Add("ninf", -inf);
  object.AddNumber("single", ole::SingleTo15Digits(0x7FC00000u));
  object.Add("max", 1.7976931348623157e308);
  object.Add("x", 1.5);
  EXPECT_EQ(CompactJsonText(object),
            R"({"nan":null,"inf":null,"ninf":null,"single":null,"max":1.79769313486231E308,)"
            R"("x":1.5})");
  char text[ole::kMaxNumberText];
  EXPECT_EQ(std::string(text, PutJsonDouble(text, ole::BitsOfDouble(-inf))), "null");
  EXPECT_EQ(std::string(text, PutJsonDouble(text, ole::BitsOfDouble(-0.0))), "0");
}

TEST(JsonObject, RepeatedNamesKeptInOrderAndFoundFirst) {
  for (bool indexed : {false, true}) {
    TlkJSONobject object(indexed);
    // Enough members for the index to be consulted.
    for (int i = 0; i < 40; ++i) object.Add("m" + std::to_string(i % 20), int32_t{i});
    EXPECT_EQ(object.Count(), 40);
    EXPECT_EQ(object.IndexOfName("m7"), 7);
    EXPECT_EQ(object.IndexOfName("M7"), -1);  // names are case-sensitive
    EXPECT_EQ(object.IndexOfName("zz"), -1);
    ASSERT_EQ(object.IndexOfName("m19"), 19);
    EXPECT_EQ(object.Child(19).value.Signed(), 19);
    object.Clear();
    EXPECT_EQ(object.IndexOfName("m7"), -1);
    object.Add("b", int32_t{1});
    object.Add("a", int32_t{2});
    object.Add("b", int32_t{3});
    EXPECT_EQ(CompactJsonText(object), R"({"b":1,"a":2,"b":3})");
    EXPECT_EQ(object.IndexOfName("b"), 0);
  }
}

// Names are found as given, whatever their text looks like escaped, and
// names that share a first letter and a length are told apart.
TEST(JsonObject, NamesThatNeedEscapesAreFound) {
  for (bool indexed : {false, true}) {
    TlkJSONobject object(indexed);
    const std::string names[] = {"a\"b", "a\\b", "a/b", "a\x01b", "a/c", "abc", "a\tb"};
    for (int round = 0; round < 3; ++round) {  // past the index threshold
      for (const std::string& name : names) object.AddSigned(name, 1);
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(object.IndexOfName(names[i]), i) << names[i];
    EXPECT_EQ(object.IndexOfName("a\\\"b"), -1);  // the escaped form is no name
    EXPECT_EQ(object.IndexOfName("a\\/b"), -1);
    EXPECT_EQ(object.IndexOfName("abd"), -1);
    EXPECT_EQ(object.IndexOfName("a/d"), -1);
    EXPECT_EQ(object.NameText(0), "a\\\"b");
  }
}

TEST(JsonObject, NameIndexFollowsGrowthAndClear) {
  TlkJSONobject object(true);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      object.Add("n" + std::to_string(i), int32_t{i});
      if (i % 37 == 0) {
        EXPECT_EQ(object.IndexOfName("n" + std::to_string(i)), i);
        EXPECT_EQ(object.IndexOfName("n" + std::to_string(i + 1)), -1);
      }
    }
    object.Clear();
  }
}

TEST(JsonObject, AddConvertsFromTheHostCodePage) {
  TlkJSONobject object;
  object.Add("caf\xE9", std::string_view("\xE9t\xE9"));
  object.Add("d", 21.5);
  object.Add("t", true);
  EXPECT_EQ(object.Add("none", std::unique_ptr<TlkJSONobject>()), -1);
  EXPECT_EQ(CompactJsonText(object),
            "{\"caf\xC3\xA9\":\"\xC3\xA9t\xC3\xA9\",\"d\":21.5,\"t\":true}");
  EXPECT_EQ(object.Child(0).value.Kind(), TJsonKind::kString);
  EXPECT_STREQ(object.Child(1).value.KindName(), "jsNumber");
  EXPECT_STREQ(object.Child(2).value.KindName(), "jsBoolean");
}

TEST(JsonText, NestedObjectsReadable) {
  TlkJSONobject root;
  auto inner = std::make_unique<TlkJSONobject>();
  auto innermost = std::make_unique<TlkJSONobject>();
  innermost->Add("z", int32_t{3});
  inner->Add("e", std::make_unique<TlkJSONobject>());
  inner->Add("deep", std::move(innermost));
  root.Add("o", std::move(inner));
  EXPECT_EQ(CompactJsonText(root), R"({"o":{"e":{},"deep":{"z":3}}})");
  EXPECT_EQ(ReadableJsonText(root),
            "{\r\n  \"o\":{\r\n    \"e\":{},\r\n    \"deep\":{\r\n      \"z\":3\r\n    }\r\n"
            "  }\r\n}");
  EXPECT_EQ(CompactJsonText(TlkJSONobject()), "{}");
  EXPECT_EQ(ReadableJsonText(TlkJSONobject()), "{}");
}

}  // namespace
}  // namespace zonte::encoding
