// The language file format: lines, entry groups, comments, the directives of
// the file's head and the [Languages] section.
#include "framework/language_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zonte {
namespace {

// Records what the parser reports, in order.
class TRecorder : public TLanguageFileHandler {
 public:
  // A directive is recorded as its enum number and value, so the expected strings below can be
  // built the same way.
  void OnDirective(TLngDirective directive, const std::string& value) override {
    events.push_back("directive " + std::to_string(int(directive)) + " " + value);
  }
  void OnEntry(const std::string& key, const std::string& translation) override {
    events.push_back(key + "=" + translation);
  }
  std::vector<std::string> events;
};

// Parses with "EN" as the key language and "DE" as the target by default, and returns every
// directive and entry reported, in order.
std::vector<std::string> Parse(const std::string& content, const std::string& key = "EN",
                               const std::string& target = "DE") {
  TRecorder recorder;
  ParseLanguageFile(content, key, target, recorder);
  return recorder.events;
}

using Events = std::vector<std::string>;

// Lines split at LF, and a CR just before the LF is dropped. A lone CR stays inside the line, and
// only spaces, not tabs, are trimmed. A final LF starts no extra line, so "a\n\n" gives "a" and
// "".
TEST(LanguageFileLines, LineBreaksAndSpaces) {
  EXPECT_EQ(LanguageFileLines("a\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(LanguageFileLines("  a  \n\t b \r\n"), (std::vector<std::string>{"a", "\t b"}))
      << "only spaces are trimmed";
  EXPECT_EQ(LanguageFileLines("a\rb\n"), (std::vector<std::string>{"a\rb"}))
      << "a CR without LF stays in the line";
  EXPECT_EQ(LanguageFileLines("a\n\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(LanguageFileLines("").empty());
}

TEST(ParseLanguageFile, EntryGroups) {
  struct Case {
    const char* name;
    std::string content;
    Events expected;
  };
  // A group is reported only when an empty line ends it. Within a group the latest key line and
  // the latest translation line win. Comments and lines of other languages are skipped, and
  // prefixes match with case.
  const Case cases[] = {
      {"one entry", "EN:>Save\nDE:>Speichern\n\n", {"Save=Speichern"}},
      {"CR LF lines", "EN:>Save\r\nDE:>Speichern\r\n\r\n", {"Save=Speichern"}},
      {"the last group without an empty line is lost", "EN:>A\nDE:>a\n\nEN:>B\nDE:>b\n", {"A=a"}},
      {"translation before key", "DE:>Speichern\nEN:>Save\n\n", {"Save=Speichern"}},
      {"the last line of a kind counts", "EN:>A\nEN:>B\nDE:>x\nDE:>y\n\n", {"B=y"}},
      {"a comment neither belongs to nor ends a group",
       "EN:>Save\n// note\nDE:>Speichern\n\n",
       {"Save=Speichern"}},
      {"other languages and lines are ignored",
       "EN:>Save\nFR:>Enregistrer\nfree text\nDE:>Speichern\n\n",
       {"Save=Speichern"}},
      {"prefixes compare with case", "en:>Save\nDE:>Speichern\n\n", {}},
      {"a group without a translation adds nothing", "EN:>Save\nDE:>\n\n", {}},
      {"a group without a key adds nothing", "DE:>Speichern\n\n", {}},
      {"escapes and hotkeys stay as written",
       "EN:>Line%0D%0ABreak\nDE:>&Zeile%0D%0AUmbruch\n\n",
       {"Line%0D%0ABreak=&Zeile%0D%0AUmbruch"}},
      {"spaces around a line are dropped",
       "  EN:>Save  \n DE:>Speichern \n  \n",
       {"Save=Speichern"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.content), c.expected) << c.name;
  }
}

TEST(ParseLanguageFile, DirectivesOnlyInTheHead) {
  // Line n (1-based) carries the directive, the rest are comments.
  auto fileWith = [](int line, const std::string& directive) {
    std::string content;
    for (int i = 1; i < line; ++i) content += "// filler\n";
    return content + directive + "\nEN:>A\nDE:>a\n\n";
  };
  const std::string enc = "directive " + std::to_string(int(TLngDirective::ldEncoding)) + " utf-8";
  EXPECT_EQ(Parse(fileWith(19, "Encoding=utf-8")), (Events{enc, "A=a"}));
  // On line 20 it is no directive; a line without a prefix is ignored within a group.
  EXPECT_EQ(Parse(fileWith(20, "Encoding=utf-8")), (Events{"A=a"}));

  // The name must lie within the first 50 characters.
  const std::string pad43(43, 'x');
  EXPECT_EQ(Parse(pad43 + "Locale=1031\n\n"),
            (Events{"directive " + std::to_string(int(TLngDirective::ldLocale)) + " 1031"}));
  // With 43 filler characters, "Locale=" ends at index 49, the last of the first 50. One more
  // character pushes it out, and the line is then no directive.
  const std::string pad44(44, 'x');
  EXPECT_EQ(Parse(pad44 + "Locale=1031\n\n"), Events{});
}

// A slash directive must be the whole trimmed line in lower case. A named directive needs its name
// with the exact case, and its value is trimmed and lower-cased. A leading "//" before a named
// directive is still accepted.
TEST(ParseLanguageFile, DirectiveForms) {
  struct Case {
    std::string line;
    std::string expected;  // "" when the line is no directive
  };
  auto d = [](TLngDirective directive, const std::string& value = "") {
    return "directive " + std::to_string(int(directive)) + " " + value;
  };
  const Case cases[] = {
      {"//filenew", d(TLngDirective::ldFileNew)},
      {"//filerewrite", d(TLngDirective::ldFileRewrite)},
      {"//fileappend", d(TLngDirective::ldFileAppend)},
      {"//saveuntr", d(TLngDirective::ldSaveUntranslated)},
      {"//saveuntrobj", d(TLngDirective::ldSaveUntranslatedObjects)},
      {"//saveunused", d(TLngDirective::ldSaveUnused)},
      {"//saveall", d(TLngDirective::ldSaveAll)},
      {"   //saveall   ", d(TLngDirective::ldSaveAll)},
      {"//SaveAll", ""},
      {"//saveall now", ""},
      {"Encoding= UTF-8 ", d(TLngDirective::ldEncoding, "utf-8")},
      {"BiDiMode=RightToLeft", d(TLngDirective::ldBiDiMode, "righttoleft")},
      {"Charset=Windows-1250", d(TLngDirective::ldCharset, "windows-1250")},
      {"Locale=$0407", d(TLngDirective::ldLocale, "$0407")},
      {"// Encoding=utf-8", d(TLngDirective::ldEncoding, "utf-8")},
      {"encoding=utf-8", ""},
      {"Unknown=1", ""},
  };
  // An empty expectation means the line must report nothing at all, not even an entry.
  for (const Case& c : cases) {
    Events expected;
    if (!c.expected.empty()) expected.push_back(c.expected);
    EXPECT_EQ(Parse(c.line + "\n"), expected) << c.line;
  }
}

TEST(ParseLanguageFile, ADirectiveLineBelongsToNoEntry) {
  // "EN:>Encoding=x" is a directive in the head, so the group has no key.
  EXPECT_EQ(Parse("EN:>Encoding=x\nDE:>y\n\n"),
            (Events{"directive " + std::to_string(int(TLngDirective::ldEncoding)) + " x"}));
}

// Only the [Languages] section counts; its header is matched without case, and the next bracketed
// header ends it. A "$" name with no title after "=" is left out, and the "Default" key is matched
// without case.
TEST(ReadLanguagesSection, LanguagesAndDefault) {
  TLanguagesSection section = ReadLanguagesSection(
      "[Other]\n$FR = Francais\nDefault = FR\n"
      "[Languages]\r\n$EN = English\r\n $DE = Deutsch \r\n$XX =\r\ndefault = DE\r\n"
      "[After]\n$IT = Italiano\n");
  EXPECT_EQ(section.languages, (std::vector<std::string>{"EN", "DE"}));
  EXPECT_EQ(section.defaultLanguage, "DE");

  // A file without the section yields no languages.
  EXPECT_TRUE(ReadLanguagesSection("EN:>Save\nDE:>x\n\n").languages.empty());
  EXPECT_EQ(ReadLanguagesSection("[languages]\nDefault=RU\n").defaultLanguage, "RU");
}

}  // namespace
}  // namespace zonte
