#include "encoding/xml_rpc.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "test_values.h"

namespace zonte::encoding {
namespace {

using ole::Variant;

// A member of the value, as the encoder adds it.
void Put(TRpcStruct& s, std::string_view utf8Name, const Variant& value) {
  ole::ReadVariantValue(value, TRpcMember{s, utf8Name, value});
}

// The struct's texts, as the encoder writes them.
std::string Compact(const TRpcStruct& s) {
  TTextBuffer text;
  s.WriteCompact(text);
  return std::string(text.View());
}
std::string Readable(const TRpcStruct& s) {
  TTextBuffer text;
  s.WriteReadable(text, 0);
  return std::string(text.View());
}

// XML character data of UTF-8 text, as the writers put it.
std::string XmlEscape(std::string_view utf8) {
  std::string out(kMaxXmlPerByte * utf8.size(), '\0');
  out.resize(PutXmlText(out.data(), utf8) - out.data());
  return out;
}

// The date text of a dateTime.iso8601 member; fails as adding the member fails.
std::string IsoDateText(double oleDate) {
  TRpcStruct s;
  Put(s, "t", Variant::FromDate(oleDate));
  const std::string text = Compact(s);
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
    Put(s, "w", Variant::FromWide(c.wide));
    EXPECT_NE(Compact(s).find("<value><string>" + c.written + "</string></value>"),
              std::string::npos)
        << Compact(s);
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
    AddRpcString(s, c.utf8, c.utf8);  // the name too
    EXPECT_NE(Readable(s).find("<name>" + c.written + "</name>\r\n<value><string>" + c.written +
                               "</string></value>"),
              std::string::npos)
        << Readable(s);
  }
  // Host code page texts: control characters, and the euro sign of code page 1252.
  TRpcStruct s;
  std::string name;
  Put(s, AnsiAsUtf8("n\x02", name), Variant::FromAnsi("a\x01\x80\r"));
  EXPECT_NE(Readable(s).find("<name>n" + r + "</name>\r\n<value><string>a" + r +
                             "\xE2\x82\xAC&#13;</string></value>"),
            std::string::npos)
      << Readable(s);
}

TEST(IsoDateText, SecondsWithoutFraction) {
  EXPECT_EQ(IsoDateText(testing::OleDate(2024, 1, 2, 3, 4, 5, 678)), "20240102T03:04:05");
  EXPECT_EQ(IsoDateText(testing::OleDate(999, 12, 31, 23, 59, 59)), "09991231T23:59:59");
  EXPECT_THROW(IsoDateText(1e10), EConvertError);
}

TEST(RpcStruct, KeysIgnoreCase) {
  TRpcStruct s;
  Put(s, "Alpha", Variant::FromInt32(1));
  Put(s, "beta", Variant::FromAnsi("x"));
  EXPECT_EQ(s.IndexOf("ALPHA"), 0);
  EXPECT_EQ(s.IndexOf("Beta"), 1);
  EXPECT_EQ(s.IndexOf("gamma"), -1);
  // Entities in a name: found as given, in either letter case, and the
  // escaped form is no name.
  Put(s, "a<b", Variant::FromInt32(3));
  Put(s, "alphA", Variant::FromInt32(4));
  EXPECT_EQ(s.IndexOf("A<B"), 2);
  EXPECT_EQ(s.IndexOf("a&lt;b"), -1);
  EXPECT_EQ(s.IndexOf("a>b"), -1);
  EXPECT_EQ(s.IndexOf("ALPHa"), 0);  // the first of that name
}

// Names that differ only in characters XML cannot hold are written alike,
// and so are one name: the lookup finds the first, whatever character it
// was given with, with the index or without.
TEST(RpcStruct, NamesWrittenAlikeAreOne) {
  for (bool indexed : {false, true}) {
    TRpcStruct s;
    s.SetUseNameIndex(indexed);
    for (int i = 0; i < 20; ++i) Put(s, "m" + std::to_string(i), Variant::FromInt32(i));
    s.AddGroup("\x01g");
    EXPECT_EQ(s.IndexOf("\x02g"), 20);
    EXPECT_EQ(s.IndexOf("\x1F"
                        "G"),
              20);
    EXPECT_EQ(s.IndexOf("\xFF"
                        "g"),
              20);  // broken UTF-8: U+FFFD as well
    EXPECT_EQ(s.IndexOf("\x02h"), -1);
    EXPECT_EQ(s.IndexOf("\x02"), -1);
  }
}

TEST(RpcStruct, TextsOfStructsAndGroups) {
  TRpcStruct s;
  Put(s, "n", Variant::FromInt32(-3));
  Put(s, "s", Variant::FromAnsi("a<b"));
  EXPECT_EQ(Readable(s),
            testing::CrLfLines(
                {"<value>", "<struct>", "<member>", "<name>n</name>",
                 "<value><int>-3</int></value>", "</member>", "<member>", "<name>s</name>",
                 "<value><string>a&lt;b</string></value>", "</member>", "</struct>", "</value>"},
                true));
  // An empty group, nested: its text goes where its member's value stands.
  s.AddGroup("g");
  const std::string empty = "<value><struct></struct></value>";
  EXPECT_EQ(Compact(s),
            "<value><struct><member><name>n</name><value><int>-3</int></value></member><member>"
            "<name>s</name><value><string>a&lt;b</string></value></member><member><name>g</name>" +
                empty + "</member></struct></value>");
  std::string readable = Readable(s);
  std::erase_if(readable, [](char c) { return c == '\r' || c == '\n'; });
  EXPECT_EQ(readable, Compact(s));
  EXPECT_EQ(Compact(TRpcStruct()), empty);
}

TEST(RpcCall, CompactTextIsTheReadableOneWithoutItsLayout) {
  TRpcStruct root;
  Put(root, "a\nb", Variant::FromAnsi("1\r\n2\r"));
  Put(root, "d", Variant::FromDouble(-0.25));
  Put(root, "t", testing::DateValue(2024, 1, 2, 3, 4, 5));
  Put(root, "f", Variant::FromBool(false));
  Put(root.AddGroup("g"), "x", Variant::FromInt32(1));
  for (bool indented : {false, true}) {
    TTextBuffer readable, compact;
    WriteRpcCall(readable, root, false, indented);
    WriteRpcCall(compact, root, true, indented);
    // Each line without its indentation and its line break.
    std::string expected;
    bool lineStart = true;
    for (char c : readable.View()) {
      if (c == '\r' || c == '\n' || (lineStart && c == ' ')) {
        lineStart = lineStart || c == '\n';
        continue;
      }
      expected += c;
      lineStart = false;
    }
    EXPECT_EQ(compact.View(), expected) << indented;
    EXPECT_EQ(readable.View().find("\r\n  <methodName>") != std::string_view::npos, indented);
  }
  TTextBuffer compact;
  WriteRpcCall(compact, root, true, false);
  // Line breaks of names and texts are data: they stay, as references.
  EXPECT_NE(compact.View().find("<name>a&#10;b</name><value><string>1&#13;&#10;2&#13;</string>"),
            std::string::npos);
  EXPECT_NE(compact.View().find("<value><double>-0.25</double></value>"), std::string::npos);
  EXPECT_NE(compact.View().find("<value><boolean>0</boolean></value>"), std::string::npos);
}

}  // namespace
}  // namespace zonte::encoding
