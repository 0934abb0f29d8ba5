#include "encoding/xml_rpc.h"

#include <gtest/gtest.h>

#include "test_values.h"

namespace zonte::encoding {
namespace {

TEST(XmlEscape, EntitiesInOrder) {
  EXPECT_EQ(XmlEscape("a<b & \"c\" 'd' >"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;");
  EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
  EXPECT_EQ(XmlEscape("1\r\n2"), "1&#13;&#10;2");
}

TEST(IsoDateText, SecondsWithoutFraction) {
  EXPECT_EQ(IsoDateText(testing::OleDate(2024, 1, 2, 3, 4, 5, 678)), "20240102T03:04:05");
  EXPECT_EQ(IsoDateText(testing::OleDate(999, 12, 31, 23, 59, 59)), "09991231T23:59:59");
  EXPECT_THROW(IsoDateText(1e10), EConvertError);
}

TEST(RpcItem, TypedReadsCheckTheKind) {
  TRpcCustomItem item;
  EXPECT_EQ(item.ValueKind(), TRpcValueKind::kNone);
  item.SetInteger(5);
  EXPECT_EQ(item.AsInteger(), 5);
  try {
    item.AsString();
    FAIL() << "no failure";
  } catch (const EXmlRpcError& e) {
    EXPECT_STREQ(e.what(), "Item is not a string type");
  }
  EXPECT_THROW(item.AsDouble(), EXmlRpcError);
  EXPECT_THROW(item.AsStruct(), EXmlRpcError);
  item.SetString("x");  // replaces the integer
  EXPECT_EQ(item.ValueKind(), TRpcValueKind::kString);
  EXPECT_THROW(item.AsInteger(), EXmlRpcError);
}

TEST(RpcItem, Base64WithMimeLines) {
  TRpcCustomItem item;
  item.SetBase64("Man");
  EXPECT_EQ(item.AsBase64Text(), "TWFu");
  item.SetBase64("Ma");
  EXPECT_EQ(item.AsBase64Text(), "TWE=");
  item.SetBase64("M");
  EXPECT_EQ(item.AsBase64Text(), "TQ==");
  item.SetBase64(std::string(60, '\0'));  // 80 characters: one break after 76
  EXPECT_EQ(item.AsBase64Text(), std::string(76, 'A') + "\r\nAAAA");
}

TEST(RpcStruct, KeysIgnoreCase) {
  TRpcStruct s;
  s.AddItem("Alpha", int32_t{1});
  s.AddItem("beta", std::string_view("x"));
  EXPECT_EQ(s.IndexOf("ALPHA"), 0);
  EXPECT_EQ(s.IndexOf("Beta"), 1);
  EXPECT_EQ(s.IndexOf("gamma"), -1);
  // Entities in a name: found as given, in either letter case, and the
  // escaped form is no name.
  s.AddItem("a<b", int32_t{3});
  s.AddItem("alphA", int32_t{4});
  EXPECT_EQ(s.IndexOf("A<B"), 2);
  EXPECT_EQ(s.IndexOf("a&lt;b"), -1);
  EXPECT_EQ(s.IndexOf("a>b"), -1);
  EXPECT_EQ(s.IndexOf("ALPHa"), 0);  // the first of that name
  try {
    s.KeyIndex("gamma");
    FAIL() << "no failure";
  } catch (const EXmlRpcError& e) {
    EXPECT_STREQ(e.what(), "Key [gamma] not found");
  }
}

TEST(RpcStruct, TextOfStructAndIndentedStruct) {
  TRpcStruct s;
  s.AddItem("n", int32_t{-3});
  s.AddItem("s", std::string_view("a<b"));
  EXPECT_EQ(s.XmlText(),
            testing::CrLfLines(
                {"<value>", "<struct>", "<member>", "<name>n</name>",
                 "<value><int>-3</int></value>", "</member>", "<member>", "<name>s</name>",
                 "<value><string>a&lt;b</string></value>", "</member>", "</struct>", "</value>"},
                true));
  s.LineBreakText = "\r\n";
  EXPECT_EQ(s.XmlText(),
            testing::CrLfLines({"<value>", " <struct>", "  <member>", "   <name>n</name>",
                                "   <value><int>-3</int></value>", "  </member>", "  <member>",
                                "   <name>s</name>", "   <value><string>a&lt;b</string></value>",
                                "  </member>", " </struct>", "</value>"},
                               true));
}

TEST(RpcFunction, StrippedTextEqualsTextWithLineBreaksRemoved) {
  TRpcFunction call;
  call.LineBreakText.clear();
  call.MethodName = "PutData";
  TRpcStruct& root = call.AddItem(std::make_unique<TRpcStruct>());
  root.AddItem("a\nb", std::string_view("1\r\n2\r"));
  root.AddItem("d", -0.25);
  root.AddItemDateTime("t", testing::OleDate(2024, 1, 2, 3, 4, 5));
  root.AddItem("f", false);
  auto inner = std::make_unique<TRpcStruct>();
  inner->AddItem("x", int32_t{1});
  root.AddItem("g", std::move(inner));
  root.AddMember("b64").SetBase64(std::string(70, 'x'));
  std::string expected = call.XmlText();
  std::erase_if(expected, [](char c) { return c == '\r' || c == '\n'; });
  std::string stripped;
  call.AppendXmlText(stripped, true);
  EXPECT_EQ(stripped, expected);
  EXPECT_NE(stripped.find("<name>ab</name><value><string>12</string>"), std::string::npos);
  EXPECT_NE(stripped.find("<value><double>-0.25</double></value>"), std::string::npos);
  EXPECT_NE(stripped.find("<value><boolean>0</boolean></value>"), std::string::npos);
}

// Structs without members, at the top and nested, in every form: their
// texts are empty where the members would stand.
TEST(RpcFunction, StructsWithoutMembersInEveryForm) {
  TRpcFunction call;
  call.MethodName = "PutData";
  call.AddItem(std::make_unique<TRpcStruct>());
  TRpcStruct& root = call.AddItem(std::make_unique<TRpcStruct>());
  root.AddItem("g", std::make_unique<TRpcStruct>());
  const std::string empty = "<value><struct></struct></value>";
  const std::string nested =
      "<value><struct><member><name>g</name>" + empty + "</member></struct></value>";
  const std::string params =
      "<params><param>" + empty + "</param><param>" + nested + "</param></params></methodCall>";
  for (const char* lineBreak : {"", "\r\n"}) {
    call.LineBreakText = lineBreak;
    std::string text = call.XmlText();
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    std::string stripped;
    call.AppendXmlText(stripped, true);
    EXPECT_EQ(stripped, text) << lineBreak;
    std::erase(text, ' ');
    EXPECT_EQ(text.substr(text.size() - params.size()), params) << lineBreak;
  }
}

}  // namespace
}  // namespace zonte::encoding
