// Bad input through ProcessData, driven through the library's exports as a
// host drives it: values of every variant type, odd texts and names, huge
// lists and host lists whose methods fail. Each gives a dropped value or a
// failed call with the list handed back, and the instance goes on working.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "framework/call_record.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "support/host_list.h"
#include "tools/host_driver/host_entry.h"

namespace zonte::testing {
namespace {

using ole::RawVariant;
using ole::Variant;
using ole::VarType;

// Bytes as they would be typed into a C string, for readable failures.
std::string Visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return out;
}

std::string TextOf(const RawVariant& value) {
  std::u16string wide;
  if (!ole::ToWide(value, wide)) return "<no text>";
  return platform::WideToAnsi(wide);
}

// A value of any type code with a raw payload; what the payload points to
// is copied where the type owns it (8-bit texts), as a host would hand it over.
Variant Raw(VarType vt, uint64_t payload = 0) {
  RawVariant v;
  ole::VariantInit(v);
  v.vt = vt;
  v.ullVal = payload;
  return Variant(v);
}

struct TFormat {
  const char* setting;
  const char* name;
};
constexpr TFormat kFormats[] = {{"Format=0", "JSON"},
                                {"Format=1", "XML-RPC"},
                                {"Format=2", "CSV"},
                                {"Format=3", "proprietary"}};

// One instance of the real library, loaded with an INI file per test.
class RobustnessTest : public TPluginFixture {
 protected:
  RobustnessTest() : TPluginFixture("zonte-robust-") {}

  // (Re)loads the instance with these lines of [Common].
  void Load(const std::vector<std::string>& settings) {
    if (loaded_) Command({{"COMMAND", "UNLOAD"}});
    TPluginFixture::Load(settings);
    loaded_ = true;
  }
  void LoadFormat(const TFormat& format) {
    ASSERT_NO_FATAL_FAILURE(Load({format.setting, "Compact=True", "Add leading=False"}));
  }

  using TPluginFixture::Process;
  int32_t Process(HostList& in, TtovParamsList& out) {
    ItovParamsListA* intf = in.A();
    return ProcessSlots(skParamsIntf, Address(&intf), skParamsObject, Address(&out));
  }

  bool loaded_ = false;
};

// The encoded text of the packet's output item, as the host's 8-bit text.
std::string OutputText(const TtovParamsList& list) {
  const TtovParamsListItem* item = list.FindItem("FULL_DATA_PACKET");
  return item ? TextOf(item->Value()) : "<none>";
}

// A one-dimensional array of count zeroed elements of the given type.
Variant ArrayOf(VarType elementType, uint32_t count) {
  Variant v;
  v.parray = ole::SafeArrayCreateVector(elementType, 0, count);
  v.vt = static_cast<VarType>(ole::kVtArray | elementType);
  return v;
}

template <class T>
Variant ArrayOfValues(VarType elementType, std::initializer_list<T> values) {
  Variant v = ArrayOf(elementType, static_cast<uint32_t>(values.size()));
  std::memcpy(v.parray->pvData, values.begin(), values.size() * sizeof(T));
  return v;
}

// ---- Expected texts

// One value of a packet as each format writes it. An empty json or xml text
// means the value is left out of that document.
struct TMember {
  std::string name, json, xml, csv, prop;
};

const std::vector<TMember> kNormalPacket = {
    {"T", "21.5", "<value><double>21.5</double></value>", "21.5", "T[5]=21.5"},
    {"N", "7", "<value><int>7</int></value>", "7", "N[3]=7"},
};

std::string JoinedText(int format, const std::string& members);

std::string ExpectedText(int format, const std::vector<TMember>& members) {
  std::string text;
  for (const TMember& m : members) {
    switch (format) {
      case 0:
        if (m.json.empty()) break;
        text += (text.empty() ? "" : ",") + ("\"" + m.name + "\":") + m.json;
        break;
      case 1:
        if (!m.xml.empty()) text += "<member><name>" + m.name + "</name>" + m.xml + "</member>";
        break;
      case 2:
        text += (text.empty() ? "" : ";") + m.csv;
        break;
      default:
        text += (text.empty() ? "" : ";") + m.prop;
    }
  }
  return JoinedText(format, text);
}

// The document around the text of its members.
std::string JoinedText(int format, const std::string& members) {
  if (format == 0) return "{" + members + "}";
  if (format == 1)
    return "<?xml version=\"1.0\"?><methodCall><methodName>PutData</methodName><params><param>"
           "<value><struct>" +
           members + "</struct></value></param></params></methodCall>";
  return members;
}

// '~' in the pattern stands for one or more decimal digits.
bool MatchesWithDigits(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] != '~')
    return !text.empty() && text[0] == pattern[0] &&
           MatchesWithDigits(text.substr(1), pattern.substr(1));
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  for (size_t n = 1; n <= digits; ++n)
    if (MatchesWithDigits(text.substr(n), pattern.substr(1))) return true;
  return false;
}

// ---- A small strict JSON reader: objects, strings, numbers, true and false,
// as this plug-in writes them. Leaves are collected as "path" -> decoded text;
// any departure from the grammar or from well-formed UTF-8 is an error.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : text_(text) {}

  bool Read(std::vector<std::pair<std::string, std::u16string>>& leaves) {
    leaves_ = &leaves;
    return Value("") && pos_ == text_.size();
  }

 private:
  bool Value(const std::string& path) {
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return Object(path);
    std::u16string leaf;
    if (c == '"') {
      if (!String(leaf)) return false;
    } else if (Literal("true") || Literal("false")) {
      leaf = u"<bool>";
    } else if (!Number(leaf)) {
      return false;
    }
    leaves_->emplace_back(path, leaf);
    return true;
  }
  bool Object(const std::string& path) {
    ++pos_;
    if (Take('}')) return true;
    do {
      std::u16string name;
      if (!String(name) || !Take(':')) return false;
      if (!Value(path + "/" + platform::WideToAnsi(name))) return false;
    } while (Take(','));
    return Take('}');
  }
  bool Number(std::u16string& leaf) {
    const size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-.0123456789E", text_[pos_]) != nullptr) ++pos_;
    for (size_t i = start; i < pos_; ++i) leaf.push_back(static_cast<char16_t>(text_[i]));
    return pos_ > start;
  }
  bool String(std::u16string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        const char e = text_[pos_++];
        const char* simple = std::strchr("\"\\/bfnrt", e);
        if (e != 0 && simple != nullptr) {
          out.push_back(
              static_cast<char16_t>(std::string_view("\"\\/\b\f\n\r\t")[simple - "\"\\/bfnrt"]));
        } else if (e == 'u' && pos_ + 4 <= text_.size()) {
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            const char* digit = std::strchr("0123456789ABCDEF", h);
            if (h == 0 || digit == nullptr) return false;
            code = code * 16 + static_cast<unsigned>(digit - "0123456789ABCDEF");
          }
          out.push_back(static_cast<char16_t>(code));
        } else {
          return false;
        }
      } else if (c < 0x80) {
        out.push_back(c);
      } else if (!Utf8Sequence(c, out)) {
        return false;
      }
    }
    return false;
  }
  bool Utf8Sequence(unsigned char lead, std::u16string& out) {
    int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (more < 0 || lead >= 0xF5) return false;
    uint32_t code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
      if (pos_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if ((c & 0xC0) != 0x80) return false;
      code = code << 6 | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    return true;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool Take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<std::pair<std::string, std::u16string>>* leaves_ = nullptr;
};

// The escaping of string texts in CSV and the proprietary form.
std::string CsvString(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c < 32) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// The XML-RPC string value of a text: entities for the five markup
// characters, CR and LF as character references (the compact form keeps
// them), the characters XML 1.0 cannot hold as U+FFFD; UTF-8 since the text
// declares no encoding.
std::string XmlString(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      default:
        if (c < 0x20 && c != '\t') {
          out += "\xEF\xBF\xBD";
        } else if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
          out.push_back(static_cast<char>(0xC0 | (c >> 6)));
          out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
          const uint32_t code = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
          out.push_back(static_cast<char>(0xF0 | (code >> 18)));
          out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xE0 | (c >> 12)));
          out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
  }
  return out;
}

// The host's packet: A = 1, the value under test as X, Z = 2, a row marker.
void PutPacket(HostList& in, const RawVariant& value) {
  in.Put("A", Variant::FromInt32(1));
  in.Put("X", value);
  in.Put("Z", Variant::FromInt32(2));
  in.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
}

class RobustnessFormatsTest : public RobustnessTest {
 protected:
  // The packet of every day still gives its exact text after a bad call.
  void ExpectNormalPacket(int format) {
    TtovParamsList in, out;
    in.Add("T", Variant::FromDouble(21.5));
    in.Add("N", Variant::FromInt32(7));
    in.AddRowMarker();
    ASSERT_EQ(Process(in, out), 0);
    EXPECT_EQ(OutputText(out), ExpectedText(format, kNormalPacket)) << "the call after";
  }
};

TEST_F(RobustnessFormatsTest, EveryVariantTypeIsEncodedOrLeftOutInEveryFormat) {
  int32_t i4 = 42;
  double r8 = 2.5;
  ole::Bstr bstr = ole::SysAllocString(u"r;f");
  Variant inner = Variant::FromDouble(7.5);
  Variant doubles = ArrayOfValues<double>(ole::kVtR8, {1.5, 2});
  ole::SafeArray* doublesArray = doubles.parray;
  double date = 0;
  ole::EncodeOleDate({2024, 1, 2, 3, 4, 5, 0}, date);
  const char* ansi = "ab\"c";

  Variant bstrs = ArrayOf(ole::kVtBstr, 3);
  static_cast<ole::Bstr*>(bstrs.parray->pvData)[0] = ole::SysAllocString(u"x;y");
  static_cast<ole::Bstr*>(bstrs.parray->pvData)[2] = ole::SysAllocString(u"\"q\"");
  Variant variants = ArrayOf(ole::kVtVariant, 4);
  {
    auto* items = static_cast<RawVariant*>(variants.parray->pvData);
    ole::VariantCopy(items[0], Variant::FromInt32(1));
    ole::VariantCopy(items[1], Variant::FromWide(u"x"));
    ole::VariantCopy(items[2], Variant::FromInt64(1LL << 40));
    ole::VariantCopy(items[3], doubles);  // an element without a text is left out
  }

  struct Case {
    const char* label;
    Variant value;  // by-reference values point at the variables above
    TMember x;
  };
  const std::string str = "<value><string></string></value>";
  auto xmlInt = [](const char* n) { return std::string("<value><int>") + n + "</int></value>"; };
  auto xmlDouble = [](const char* n) {
    return std::string("<value><double>") + n + "</double></value>";
  };
  auto xmlString = [](const char* n) {
    return std::string("<value><string>") + n + "</string></value>";
  };
  const std::vector<Case> cases = {
      {"empty", Raw(ole::kVtEmpty), {"X", "\"\"", str, "*NULL*", "X[0]=*NULL*"}},
      {"null", Raw(ole::kVtNull), {"X", "\"\"", str, "*NULL*", "X[1]=*NULL*"}},
      {"16-bit", Variant::FromInteger(ole::kVtI2, -5), {"X", "-5", xmlInt("-5"), "-5", "X[3]=-5"}},
      {"32-bit",
       Variant::FromInt32(-70000),
       {"X", "-70000", xmlInt("-70000"), "-70000", "X[3]=-70000"}},
      {"single", Variant::FromSingle(0.5f), {"X", "0.5", xmlDouble("0.5"), "0.5", "X[4]=0.5"}},
      {"double",
       Variant::FromDouble(-1e20),
       {"X", "-1E20", xmlDouble("-1E20"), "-1E20", "X[5]=-1E20"}},
      {"currency",
       Variant::FromCurrency(12345),
       {"X", "1.2345", xmlDouble("1.2345"), "1.2345", "X[6]=1.2345"}},
      {"date",
       Variant::FromDate(date),
       {"X", "\"2024-01-02T03:04:05.000Z\"",
        "<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>",
        "2024-01-02 03:04:05", "X[7]=2024-01-02 03:04:05"}},
      {"wide string",
       Variant::FromWide(u"a;b"),
       {"X", "\"a;b\"", xmlString("a;b"), "\"a;b\"", "X[8]=\"a;b\""}},
      {"8-bit string",
       Raw(ole::kVtString, Address(ansi)),
       {"X", "\"ab\\\"c\"", xmlString("ab&quot;c"), "\"ab\\\"c\"", "X[8]=\"ab\\\"c\""}},
      {"8-bit string without text",
       Raw(ole::kVtString, 0),
       {"X", "\"\"", str, "\"\"", "X[8]=\"\""}},
      {"Boolean",
       Variant::FromBool(false),
       {"X", "false", "<value><boolean>0</boolean></value>", "FALSE", "X[11]=FALSE"}},
      {"8-bit signed",
       Variant::FromInteger(ole::kVtI1, -1),
       {"X", "-1", xmlInt("-1"), "-1", "X[3]=-1"}},
      {"8-bit unsigned",
       Variant::FromInteger(ole::kVtUI1, 255),
       {"X", "255", xmlInt("255"), "255", "X[3]=255"}},
      {"16-bit unsigned",
       Variant::FromInteger(ole::kVtUI2, 65535),
       {"X", "65535", xmlInt("65535"), "65535", "X[3]=65535"}},
      {"32-bit unsigned",
       Variant::FromInteger(ole::kVtUI4, 7),
       {"X", "7", xmlInt("7"), "7", "X[3]=7"}},
      {"32-bit unsigned beyond 2^31",
       Variant::FromInteger(ole::kVtUI4, 4000000000LL),
       {"X", "4000000000", xmlDouble("4000000000"), "4000000000", "X[5]=4000000000"}},
      {"64-bit", Variant::FromInt64(-5), {"X", "-5", xmlInt("-5"), "-5", "X[3]=-5"}},
      {"64-bit beyond 32 bits",
       Variant::FromInt64(1LL << 33),
       {"X", "8589934592", xmlDouble("8589934592"), "8589934592", "X[5]=8589934592"}},
      {"64-bit unsigned", Variant::FromUInt64(5), {"X", "5", xmlInt("5"), "\"5\"", "X[21]=\"5\""}},
      {"machine integer",
       Raw(ole::kVtInt, 5),
       {"X", "\"5\"", xmlString("5"), "\"5\"", "X[22]=\"5\""}},
      {"machine unsigned",
       Raw(ole::kVtUInt, 5),
       {"X", "\"5\"", xmlString("5"), "\"5\"", "X[23]=\"5\""}},
      // Values without a text: left out of the documents, an empty field in CSV.
      {"error code", Raw(ole::kVtError, 5), {"X", "", "", "", "X[10]="}},
      {"bare variant", Raw(ole::kVtVariant, 5), {"X", "", "", "", "X[12]="}},
      {"no dispatch", Raw(ole::kVtDispatch, 0), {"X", "", "", "", "X[9]="}},
      {"no unknown", Raw(ole::kVtUnknown, 0), {"X", "", "", "", "X[13]="}},
      {"unknown code 99", Raw(99, 5), {"X", "", "", "", "X[99]="}},
      {"unknown code 0xFFF", Raw(0xFFF, 5), {"X", "", "", "", "X[4095]="}},
      // By-reference values are read through their pointer.
      {"32-bit by reference",
       Raw(ole::kVtByRef | ole::kVtI4, Address(&i4)),
       {"X", "42", xmlInt("42"), "42", "X[~]=42"}},
      {"double by reference",
       Raw(ole::kVtByRef | ole::kVtR8, Address(&r8)),
       {"X", "2.5", xmlDouble("2.5"), "2.5", "X[~]=2.5"}},
      {"string by reference",
       Raw(ole::kVtByRef | ole::kVtBstr, Address(&bstr)),
       {"X", "\"r;f\"", xmlString("r;f"), "\"r;f\"", "X[~]=\"r;f\""}},
      {"variant by reference",
       Raw(ole::kVtByRef | ole::kVtVariant, Address(&inner)),
       {"X", "7.5", xmlDouble("7.5"), "7.5", "X[~]=7.5"}},
      {"array by reference",
       Raw(ole::kVtByRef | ole::kVtArray | ole::kVtR8, Address(&doublesArray)),
       {"X", "", "", "#{1.5,2}", "X[~]=#{1.5,2}"}},
      // Arrays never become a document member; CSV writes their elements.
      {"no array", Raw(ole::kVtArray | ole::kVtI4, 0), {"X", "", "", "", "X[8195]="}},
      {"16-bit array",
       ArrayOfValues<int16_t>(ole::kVtI2, {-1, 2}),
       {"X", "", "", "#{-1,2}", "X[8195]=#{-1,2}"}},
      {"32-bit array",
       ArrayOfValues<int32_t>(ole::kVtI4, {-1, 2}),
       {"X", "", "", "#{-1,2}", "X[8195]=#{-1,2}"}},
      {"single array",
       ArrayOfValues<float>(ole::kVtR4, {0.5f, 2}),
       {"X", "", "", "#{0.5,2}", "X[8196]=#{0.5,2}"}},
      {"double array", doubles, {"X", "", "", "#{1.5,2}", "X[8197]=#{1.5,2}"}},
      {"currency array",
       ArrayOfValues<int64_t>(ole::kVtCy, {15000, 20000}),
       {"X", "", "", "#{1.5,2}", "X[8198]=#{1.5,2}"}},
      {"date array",
       ArrayOfValues<double>(ole::kVtDate, {45293.5, 1}),
       {"X", "", "", "#{2024-01-02 12:00:00,1899-12-31 00:00:00}",
        "X[8199]=#{2024-01-02 12:00:00,1899-12-31}"}},
      {"string array",
       bstrs,
       {"X", "", "", "#{\"x;y\",\"\",\"\\\"q\\\"\"}", "X[8200]=#{\"x;y\",\"\",\"\\\"q\\\"\"}"}},
      {"Boolean array",
       ArrayOfValues<int16_t>(ole::kVtBool, {-1, 0}),
       {"X", "", "", "#{TRUE,FALSE}", "X[8203]=#{TRUE,FALSE}"}},
      {"variant array",
       variants,
       {"X", "", "", "#{\"1\",\"x\",\"1099511627776\"}",
        "X[8204]=#{\"1\",\"x\",\"1099511627776\"}"}},
      {"8-bit signed array",
       ArrayOfValues<int8_t>(ole::kVtI1, {-1, 2}),
       {"X", "", "", "#{-1,2}", "X[8195]=#{-1,2}"}},
      {"8-bit unsigned array",
       ArrayOfValues<uint8_t>(ole::kVtUI1, {255, 2}),
       {"X", "", "", "#{255,2}", "X[8195]=#{255,2}"}},
      {"16-bit unsigned array",
       ArrayOfValues<uint16_t>(ole::kVtUI2, {65535, 2}),
       {"X", "", "", "#{65535,2}", "X[8195]=#{65535,2}"}},
      {"32-bit unsigned array",
       ArrayOfValues<uint32_t>(ole::kVtUI4, {4000000000u, 2}),
       {"X", "", "", "#{4000000000,2}", "X[8197]=#{4000000000,2}"}},
      {"64-bit array",
       ArrayOfValues<int64_t>(ole::kVtI8, {1, 2}),
       {"X", "", "", "#{1,2}", "X[8195]=#{1,2}"}},
      {"64-bit unsigned array",
       ArrayOfValues<uint64_t>(ole::kVtUI8, {1, 2}),
       {"X", "", "", "#{\"1\",\"2\"}", "X[8213]=#{\"1\",\"2\"}"}},
      {"error array",
       ArrayOfValues<int32_t>(ole::kVtError, {1, 2}),
       {"X", "", "", "#{}", "X[8202]=#{}"}},
      {"unknown array", ArrayOf(ole::kVtUnknown, 2), {"X", "", "", "#{}", "X[8205]=#{}"}},
      {"dispatch array", ArrayOf(ole::kVtDispatch, 2), {"X", "", "", "#{}", "X[8201]=#{}"}},
      {"empty array", ArrayOf(ole::kVtI4, 0), {"X", "", "", "#{}", "X[8195]=#{}"}},
  };
  const TMember a{"A", "1", xmlInt("1"), "1", "A[3]=1"};
  const TMember z{"Z", "2", xmlInt("2"), "2", "Z[3]=2"};
  for (int format = 0; format < 4; ++format) {
    ASSERT_NO_FATAL_FAILURE(LoadFormat(kFormats[format]));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kFormats[format].name) + ", " + c.label);
      HostList in;
      PutPacket(in, c.value);
      TtovParamsList out;
      ASSERT_EQ(Process(in, out), 0);
      const std::string expected = ExpectedText(format, {a, c.x, z});
      EXPECT_TRUE(MatchesWithDigits(OutputText(out), expected))
          << Visible(OutputText(out)) << "\nexpected " << Visible(expected);
      ASSERT_EQ(out.Count(), 5) << "every item goes back, the text in front of the marker";
      EXPECT_EQ(out.Items(3)->Name(), "FULL_DATA_PACKET");
      EXPECT_TRUE(out.Items(4)->IsRowMarker());
      // A value left out is told once per instance until the next LOAD.
      for (const std::string& line : TakeLog())
        EXPECT_EQ(line.rfind("\x02Zonte. {PROCESS} The value X was left out of a packet: ", 0), 0u)
            << Visible(line);
      ExpectNormalPacket(format);
    }
  }
  ole::SysFreeString(bstr);
}

// Texts of every byte and every UTF-16 code unit below 256, empty and long:
// JSON must parse back to the same characters, the others give their exact
// escaped texts, and the output item holds the whole text that is sent.
TEST_F(RobustnessFormatsTest, TextsOfEveryCharacterKeepTheirContentInEveryFormat) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  std::u16string wide;
  for (int c = 0; c < 256; ++c) wide.push_back(static_cast<char16_t>(c));
  wide += u"\u20AC\U0001F600z";
  const std::string longText(300000, 'x');
  struct Case {
    const char* label;
    Variant value;
    std::u16string characters;  // what the value holds
  };
  const std::vector<Case> cases = {
      {"8-bit bytes 1 to 255", Raw(ole::kVtString, Address(bytes.c_str())),
       platform::AnsiToWide(bytes)},
      {"UTF-16 units 0 to 255 and beyond", Variant::FromWide(wide), wide},
      {"empty", Variant::FromWide(u""), u""},
      {"long", Variant::FromAnsi(longText), platform::AnsiToWide(longText)},
  };
  for (int format = 0; format < 4; ++format) {
    ASSERT_NO_FATAL_FAILURE(Load({kFormats[format].setting, "Compact=True", "Add leading=False",
                                  "Send data source=True", "Data source=COM1"}));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kFormats[format].name) + ", " + c.label);
      HostList in;
      PutPacket(in, c.value);
      TtovParamsList out;
      host_driver::ClearSentBlocks();
      ASSERT_EQ(Process(in, out), 0);
      const std::vector<host_driver::TSentBlock> sent = host_driver::SentBlocks();
      ASSERT_EQ(sent.size(), 1u);
      const std::string& text = sent[0].bytes;
      EXPECT_EQ(OutputText(out), text) << "the item holds the whole text";
      const std::string ansi = platform::WideToAnsi(c.characters);
      std::string expected;
      switch (format) {
        case 0: {
          std::vector<std::pair<std::string, std::u16string>> leaves;
          ASSERT_TRUE(TJsonReader(text).Read(leaves)) << Visible(text.substr(0, 2000));
          ASSERT_EQ(leaves.size(), 3u);
          EXPECT_EQ(leaves[1].first, "/X");
          EXPECT_TRUE(leaves[1].second == c.characters) << "the characters come back";
          continue;
        }
        case 1:
          expected = ExpectedText(
              1,
              {{"A", "", "<value><int>1</int></value>", "", ""},
               {"X", "", "<value><string>" + XmlString(c.characters) + "</string></value>", "", ""},
               {"Z", "", "<value><int>2</int></value>", "", ""}});
          break;
        case 2:
          expected = "1;" + CsvString(ansi) + ";2";
          break;
        default:
          expected = "A[3]=1;X[8]=" + CsvString(ansi) + ";Z[3]=2";
      }
      EXPECT_TRUE(text == expected) << Visible(text.substr(0, 3000));
    }
    ExpectNormalPacket(format);
  }
}

// Names with control characters, blanks and delimiters: JSON escapes them,
// XML-RPC writes the control characters it cannot hold as U+FFFD,
// CSV ignores them and the proprietary form replaces only its reserved
// characters. A name of control characters alone is no name: the item is
// not taken over.
TEST_F(RobustnessFormatsTest, NamesWithControlCharactersInEveryFormat) {
  const std::vector<std::string> names = {
      "\x01"
      "a",
      "a\tb",
      " T ",
      "x\r\ny",
      "\x01\x02",
      "a/\x1F",
      "n=[;]"};
  const std::vector<std::string> expected = {
      "{\"\\u0001a\":0,\"a\\tb\":1,\" T \":2,\"x\":{\"y\":3},\"a\":{\"\\u001F\":5},\"n=[;]\":6}",
      "",
      "0;1;2;3;5;6",
      "\x01"
      "a[3]=0;a\tb[3]=1;_T_[3]=2;x\r\ny[3]=3;a/\x1F[3]=5;n____[3]=6",
  };
  for (int format = 0; format < 4; ++format) {
    SCOPED_TRACE(kFormats[format].name);
    ASSERT_NO_FATAL_FAILURE(LoadFormat(kFormats[format]));
    HostList in;
    for (size_t i = 0; i < names.size(); ++i)
      in.Put(names[i], Variant::FromInt32(static_cast<int32_t>(i)));
    TtovParamsList out;
    ASSERT_EQ(Process(in, out), 0);
    EXPECT_EQ(out.Count(), static_cast<int32_t>(names.size()))
        << "all but the blank name, and the output item";
    EXPECT_EQ(out.IndexOf("\x01\x02"), -1);
    if (format == 1) {
      const std::string text = OutputText(out);
      for (const char* name :
           {"<name>\xEF\xBF\xBD"
            "a</name><value><int>0</int>",
            "<name>a\tb</name><value><int>1</int>", "<name> T </name><value><int>2</int>",
            "<name>x</name><value><struct><member><name>y</name><value><int>3</int>",
            "<name>a</name><value><struct><member><name>\xEF\xBF\xBD</name><value><int>5</int>",
            "<name>n=[;]</name><value><int>6</int>"})
        EXPECT_NE(text.find(name), std::string::npos) << Visible(name) << " in " << Visible(text);
    } else {
      EXPECT_EQ(OutputText(out), expected[format]) << Visible(OutputText(out));
    }
    ExpectNormalPacket(format);
  }
}

// 100,000 items in one call, as one packet and as many packets. The plain
// build runs it; the 32-bit sanitizer build, under emulation, runs out of its
// allocator's address space inside the library's allocations.
TEST_F(RobustnessFormatsTest, AHundredThousandItemsInOneCall) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "run by the build without sanitizers";
#endif
  constexpr int kItems = 100000;
  for (int format = 0; format < 4; ++format) {
    SCOPED_TRACE(kFormats[format].name);
    ASSERT_NO_FATAL_FAILURE(LoadFormat(kFormats[format]));
    {
      TtovParamsList in, out;
      std::string expected;
      // One packet of 100,000 members in every format after another exhausts
      // the address space of the 32-bit sanitizer build under emulation; the
      // many-packet call below carries the 100,000 items.
      const int items = kItems / 5;
      for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        in.Add("v" + n, Variant::FromInt32(i));
        const std::string separator = i == 0 ? "" : format == 0 ? "," : ";";
        switch (format) {
          case 0:
            expected += separator + "\"v" + n + "\":" + n;
            break;
          case 1:
            expected +=
                "<member><name>v" + n + "</name><value><int>" + n + "</int></value></member>";
            break;
          case 2:
            expected += separator + n;
            break;
          default:
            expected += separator + "v" + n + "[3]=" + n;
        }
      }
      ASSERT_EQ(Process(in, out), 0);
      ASSERT_EQ(out.Count(), items + 1);
      EXPECT_TRUE(OutputText(out) == JoinedText(format, expected));
    }

    // 10,000 packets of nine values and a marker.
    TtovParamsList many, manyOut;
    for (int i = 0; i < kItems; ++i) {
      if (i % 10 == 9)
        many.AddRowMarker();
      else
        many.Add("v", Variant::FromInt32(i % 10));
    }
    ASSERT_EQ(Process(many, manyOut), 0);
    ASSERT_EQ(manyOut.Count(), kItems + kItems / 10);
    std::vector<TMember> packet;
    for (int i = 0; i < 9; ++i) {
      const std::string n = std::to_string(i);
      packet.push_back({"v", n, "<value><int>" + n + "</int></value>", n, "v[3]=" + n});
    }
    const std::string packetText = ExpectedText(format, packet);
    int texts = 0;
    for (int i = 0; i < manyOut.Count(); ++i) {
      const TtovParamsListItem* item = manyOut.Items(i);
      if (item->Name() != "FULL_DATA_PACKET") continue;
      ++texts;
      if (TextOf(item->Value()) != packetText) ADD_FAILURE() << "packet text at " << i;
      ASSERT_TRUE(manyOut.Items(i + 1)->IsRowMarker()) << i;
    }
    EXPECT_EQ(texts, kItems / 10);
    ExpectNormalPacket(format);
  }
}

// A host list whose GetItem or GetValue fails, or that refuses its
// interfaces, ends the call with -3: the items copied so far go back to the
// host, every reference taken on the host's objects is released, the failure
// is logged, and the next call works.
TEST_F(RobustnessFormatsTest, FailingHostListsEndTheCallWithTheListHandedBack) {
  struct Case {
    const char* method;
    int failAt;
    HostList::Answers answers;
    std::string handedBack;  // names of the items that go back
  };
  const std::vector<Case> cases = {
      {"GetItem", 0, HostList::Answers::kBoth, ""},
      {"GetItem", 2, HostList::Answers::kBoth, "A,X"},
      {"GetValue", 0, HostList::Answers::kBoth, ""},
      {"GetValue", 3, HostList::Answers::kBoth, "A,X,Z"},
      {"", 0, HostList::Answers::kFailing, ""},
  };
  for (int format = 0; format < 4; ++format) {
    ASSERT_NO_FATAL_FAILURE(LoadFormat(kFormats[format]));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kFormats[format].name) + ", " + c.method + " from call " +
                   std::to_string(c.failAt));
      {
        HostList in(c.answers);
        PutPacket(in, Variant::FromDouble(1.5));
        in.failMethod = c.method;
        in.failAt = c.failAt;
        TtovParamsList out;
        out.Add("stale", Variant::FromInt32(9));
        EXPECT_EQ(Process(in, out), -3);
        const uint32_t handBacks = lastRecord_.OutSlot.Count;
        EXPECT_EQ(handBacks, 1u);
        std::string names;
        for (int i = 0; i < out.Count(); ++i)
          names += (i ? "," : "") + std::string(out.Items(i)->Name());
        EXPECT_EQ(names, c.handedBack);
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("\x02Zonte. Data have been processed with errors: ", 0), 0u)
            << Visible(log[0]);
      }  // the host list checks that nothing of it is still referenced
      ExpectNormalPacket(format);
    }
    {
      SCOPED_TRACE(std::string(kFormats[format].name) + ", the host's output list fails");
      TtovParamsList in;
      in.Add("T", Variant::FromDouble(21.5));
      HostList out;
      out.failMethod = "Add";
      out.failAt = 1;
      ItovParamsListA* intf = out.A();
      EXPECT_EQ(ProcessSlots(skParamsObject, Address(&in), skParamsIntf, Address(&intf)), -3);
      ASSERT_EQ(out.items.size(), 1u);
      EXPECT_EQ(out.items[0].name, "FULL_DATA_PACKET") << "inserted in front of the last item";
      EXPECT_EQ(TakeLog().size(), 1u);
    }
    ExpectNormalPacket(format);
  }
}

// A by-reference value that cannot be read (a null pointer, or a type the
// library cannot read through) is a value that cannot be encoded: it is left
// out, and the call and the rest of the packet go on.
TEST_F(RobustnessFormatsTest, UnreadableReferencesAreLeftOut) {
  int32_t target = 5;
  const std::vector<std::pair<const char*, Variant>> cases = {
      {"null reference", Raw(ole::kVtByRef | ole::kVtI4, 0)},
      {"reference of unknown type", Raw(ole::kVtByRef | 99, Address(&target))},
  };
  const TMember a{"A", "1", "<value><int>1</int></value>", "1", "A[3]=1"};
  const TMember z{"Z", "2", "<value><int>2</int></value>", "2", "Z[3]=2"};
  for (int format = 0; format < 4; ++format) {
    ASSERT_NO_FATAL_FAILURE(LoadFormat(kFormats[format]));
    for (const auto& [label, value] : cases) {
      SCOPED_TRACE(std::string(kFormats[format].name) + ", " + label);
      HostList in;
      PutPacket(in, value);
      TtovParamsList out;
      ASSERT_EQ(Process(in, out), 0);
      EXPECT_EQ(out.Count(), 5);
      const std::string text = OutputText(out);
      if (format < 2)
        EXPECT_EQ(text, ExpectedText(format, {a, z}));
      else
        EXPECT_TRUE(text.rfind(format == 2 ? "1;" : "A[3]=1;X[", 0) == 0) << Visible(text);
      ExpectNormalPacket(format);
    }
  }
}
}  // namespace
}  // namespace zonte::testing
