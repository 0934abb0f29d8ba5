#include "encoding/json_document.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/ascii.h"
#include "ole/variant.h"

namespace zonte::encoding {
namespace {

using ole::Variant;

// A member of the value, as the encoder adds it.
void Put(TlkJSONobject& object, std::string_view utf8Name, const Variant& value) {
  ole::ReadVariantValue(value, TJsonMember{object, utf8Name, value});
}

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
    // A string member's text, from UTF-8 and (for ASCII) from UTF-16, and
    // a name the same.
    TlkJSONobject object;
    AddJsonString(object, "s", c.utf8);
    EXPECT_EQ(CompactJsonText(object), std::string("{\"s\":") + c.written + "}");
    object.Clear();
    AddJsonString(object, c.utf8, std::u16string(c.utf8.begin(), c.utf8.end()));
    if (IsAscii(c.utf8)) {
      EXPECT_EQ(CompactJsonText(object), std::string("{") + c.written + ":" + c.written + "}");
    }
  }
}

// JSON has no NaN or infinity: such a number is written as null, the member kept.
TEST(JsonObject, NumbersJsonCannotWriteAreNull) {
  const double inf = std::numeric_limits<double>::infinity();
  TlkJSONobject object;
  Put(object, "nan", Variant::FromDouble(std::numeric_limits<double>::quiet_NaN()));
  Put(object, "inf", Variant::FromDouble(inf));
  Put(object, "ninf", Variant::FromDouble(-inf));
  Put(object, "single", Variant::FromSingle(std::numeric_limits<float>::quiet_NaN()));
  Put(object, "max", Variant::FromDouble(1.7976931348623157e308));
  Put(object, "x", Variant::FromDouble(1.5));
  EXPECT_EQ(CompactJsonText(object),
            R"({"nan":null,"inf":null,"ninf":null,"single":null,"max":1.79769313486231E308,)"
            R"("x":1.5})");
  char text[ole::kMaxNumberText];
  EXPECT_EQ(std::string(text, PutJsonDouble(text, ole::BitsOfDouble(-inf))), "null");
  EXPECT_EQ(std::string(text, PutJsonDouble(text, ole::BitsOfDouble(-0.0))), "0");
}

TEST(JsonObject, RepeatedNamesKeptInOrderAndFoundFirst) {
  for (bool indexed : {false, true}) {
    TlkJSONobject object;
    object.SetUseNameIndex(indexed);
    // Enough members for the index to be consulted.
    for (int i = 0; i < 40; ++i) Put(object, "m" + std::to_string(i % 20), Variant::FromInt32(i));
    EXPECT_EQ(object.Count(), 40);
    EXPECT_EQ(object.IndexOf("m7"), 7);
    EXPECT_EQ(object.IndexOf("M7"), -1);  // names are case-sensitive
    EXPECT_EQ(object.IndexOf("zz"), -1);
    ASSERT_EQ(object.IndexOf("m19"), 19);
    EXPECT_EQ(object.NameText(39), "m19");
    object.Clear();
    EXPECT_EQ(object.IndexOf("m7"), -1);
    Put(object, "b", Variant::FromInt32(1));
    Put(object, "a", Variant::FromInt32(2));
    Put(object, "b", Variant::FromInt32(3));
    EXPECT_EQ(CompactJsonText(object), R"({"b":1,"a":2,"b":3})");
    EXPECT_EQ(object.IndexOf("b"), 0);
  }
}

// Names are found as given, whatever their text looks like escaped, and
// names that share a first letter and a length are told apart.
TEST(JsonObject, NamesThatNeedEscapesAreFound) {
  for (bool indexed : {false, true}) {
    TlkJSONobject object;
    object.SetUseNameIndex(indexed);
    const std::string names[] = {"a\"b", "a\\b", "a/b", "a\x01b", "a/c", "abc", "a\tb"};
    for (int round = 0; round < 3; ++round) {  // past the index threshold
      for (const std::string& name : names) Put(object, name, Variant::FromInt32(1));
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(object.IndexOf(names[i]), i) << names[i];
    EXPECT_EQ(object.IndexOf("a\\\"b"), -1);  // the escaped form is no name
    EXPECT_EQ(object.IndexOf("a\\/b"), -1);
    EXPECT_EQ(object.IndexOf("abd"), -1);
    EXPECT_EQ(object.IndexOf("a/d"), -1);
    EXPECT_EQ(object.NameText(0), "a\\\"b");
  }
}

TEST(JsonObject, NameIndexFollowsGrowthAndClear) {
  TlkJSONobject object;
  object.SetUseNameIndex(true);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      Put(object, "n" + std::to_string(i), Variant::FromInt32(i));
      if (i % 37 == 0) {
        EXPECT_EQ(object.IndexOf("n" + std::to_string(i)), i);
        EXPECT_EQ(object.IndexOf("n" + std::to_string(i + 1)), -1);
      }
    }
    object.Clear();
  }
}

TEST(JsonObject, HostCodePageTextsBecomeUtf8) {
  TlkJSONobject object;
  std::string name;
  Put(object, AnsiAsUtf8("caf\xE9", name), Variant::FromAnsi("\xE9t\xE9"));
  Put(object, "d", Variant::FromDouble(21.5));
  Put(object, "t", Variant::FromBool(true));
  EXPECT_EQ(CompactJsonText(object),
            "{\"caf\xC3\xA9\":\"\xC3\xA9t\xC3\xA9\",\"d\":21.5,\"t\":true}");
}

TEST(JsonText, NestedObjectsReadable) {
  TlkJSONobject root;
  TlkJSONobject& inner = root.AddGroup("o");
  inner.AddGroup("e");
  Put(inner.AddGroup("deep"), "z", Variant::FromInt32(3));
  EXPECT_EQ(CompactJsonText(root), R"({"o":{"e":{},"deep":{"z":3}}})");
  EXPECT_EQ(ReadableJsonText(root),
            "{\r\n  \"o\":{\r\n    \"e\":{},\r\n    \"deep\":{\r\n      \"z\":3\r\n    }\r\n"
            "  }\r\n}");
  EXPECT_EQ(CompactJsonText(TlkJSONobject()), "{}");
  EXPECT_EQ(ReadableJsonText(TlkJSONobject()), "{}");
  // The groups of the last packet are reused emptied.
  root.Clear();
  Put(root.AddGroup("p"), "y", Variant::FromInt32(4));
  EXPECT_EQ(CompactJsonText(root), R"({"p":{"y":4}})");
}

}  // namespace
}  // namespace zonte::encoding
