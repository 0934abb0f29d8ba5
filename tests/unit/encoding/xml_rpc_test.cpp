#include "encoding/xml_rpc.h"

#include <gtest/gtest.h>

#include "test_values.h"

namespace zonte::encoding {
namespace {

// XML character data of UTF-8 text, as the writers put it.
std::string XmlEscape(std::string_view utf8) {
  std::string out(kMaxXmlPerByte * utf8.size(), '\0');
  out.resize(PutXmlText(out.data(), utf8) - out.data());
  return out;
}

// The date text of a dateTime.iso8601 member; fails as adding the member fails.
std::string IsoDateText(double oleDate) {
  TRpcStruct s;
  s.AddItemDateTime("t", oleDate);
  const std::string text = s.XmlText();
  const std::string open = "<dateTime.iso8601>";
  const size_t from = text.find(open) + open.size();
  return text.substr(from, text.find("</dateTime.iso8601>") - from);
}

TEST(XmlEscape, EntitiesInOrder) {
  EXPECT_EQ(XmlEscape("a<b & \"c\" 'd' >"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;");
  EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
  EXPECT_EQ(XmlEscape("1\r\n2"), "1&#13;&#10;2");
}

// Names and texts hold only characters of XML 1.0, whichever way they come
// in: the control characters but tab, U+FFFE, U+FFFF, unpaired surrogates and
// broken UTF-8 become U+FFFD; CR and LF are references.
TEST(XmlEscape, WhatXmlCannotHoldBecomesTheReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct WideCase {
    std::u16string wide;
    std::string written;
  };
  const WideCase wideCases[] = {
      {u"a\u0001b", "a" + r + "b"},
      {std::u16string(1, u'\0') + u"\u0008\u000B\u000C\u000E\u001F", r + r + r + r + r + r},
      {u"\t|\u007F|\u0085|\uFFFD", "\t|\x7F|\xC2\x85|" + r},
      {u"\uFFFE\uFFFF", r + r},
      {u"\uFFFF", r},
      {std::u16string(1, char16_t(0xD800)) + u"x", r + "x"},
      {std::u16string(1, char16_t(0xDC00)), r},
      {std::u16string(1, char16_t(0xDBFF)), r},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"l1\r\nl2\r", "l1&#13;&#10;l2&#13;"},
      {u"<&>\"'", "&lt;&amp;&gt;&quot;&apos;"},
  };
  for (const WideCase& c : wideCases) {
    TRpcStruct s;
    s.AddWide("w", c.wide);
    EXPECT_EQ(
        s.XmlText().find("<value><string>" + c.written + "</string></value>") != std::string::npos,
        true)
        << s.XmlText();
  }
  struct Utf8Case {
    std::string utf8;
    std::string written;
  };
  const Utf8Case utf8Cases[] = {
      {std::string("a\x00\x01\x1F\tb", 6), "a" + r + r + r + "\tb"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", r + r},
      {"\xED\xA0\x80", r + r + r},  // an encoded surrogate
      {"\xE2\x82", r},              // broken off
      {"\xE2\x82x", r + "x"},
      {"\xC0\x80", r + r},                  // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xFF\x80", r + r},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + r},
      {"1\r\n2", "1&#13;&#10;2"},
  };
  for (const Utf8Case& c : utf8Cases) {
    EXPECT_EQ(XmlEscape(c.utf8), c.written) << c.written;
    TRpcStruct s;
    s.AddUtf8(c.utf8, c.utf8);  // the name too
    EXPECT_EQ(s.XmlText().find("<name>" + c.written + "</name>\r\n<value><string>" + c.written +
                               "</string></value>") != std::string::npos,
              true)
        << s.XmlText();
  }
  // Host code page texts: control characters, and the euro sign of code page 1252.
  TRpcStruct s;
  s.AddItem("n\x02", std::string_view("a\x01\x80\r"));
  EXPECT_NE(s.XmlText().find("<name>n" + r + "</name>\r\n<value><string>a" + r +
                             "\xE2\x82\xAC&#13;</string></value>"),
            std::string::npos)
      << s.XmlText();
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
  root.AddBase64("b64", std::string(70, 'x'));
  std::string expected = call.XmlText();
  std::erase_if(expected, [](char c) { return c == '\r' || c == '\n'; });
  std::string stripped;
  call.AppendXmlText(stripped, true);
  EXPECT_EQ(stripped, expected);
  // Line breaks of names and texts are data: they stay, as references.
  EXPECT_NE(stripped.find("<name>a&#10;b</name><value><string>1&#13;&#10;2&#13;</string>"),
            std::string::npos);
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
