/*
 * Checks TIniFile against real files: it reads sections and keys without regard to case, writes
 * back only what changed while keeping comments, blank lines and unknown sections in place,
 * refuses text that would split a line or a section, and keeps the old file when a write fails.
 * Each test writes its input with WriteFile into a TScratchFolder and opens a TIniFile on it. It
 * then reads the bytes back with ReadFile after the TIniFile goes out of scope, because the
 * pending write is made when the object is released.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.h"

namespace zonte {
namespace {

using testing::ReadFile;
using testing::TScratchFolder;
using testing::WriteFile;

TEST(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCaseAndTrimsValues) {
  TScratchFolder dir;
  std::string path = dir.File("a.ini");
  // The input covers each line form: a key before any section, a comment, padding around key and
  // value, an empty value, a duplicated key, a line without '=', a padded section name, a value
  // that holds '=', and the same section again in other case.
  WriteFile(path,
            "orphan=1\r\n"
            "[Common]\r\n"
            "; a comment\r\n"
            "  Left =  5 \t\r\n"
            "Empty=\n"
            "dup=first\n"
            "dup=second\n"
            "no separator line\n"
            "[ Cfg7.Sub ]\n"
            "Key=a=b\n"
            "[common]\n"
            "Later=x");  // no final newline
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("COMMON", "left"), "5");
  EXPECT_TRUE(ini.ValueExists("Common", "Empty"));
  EXPECT_EQ(ini.ReadString("Common", "Empty", "d"), "");
  // Of the two dup lines, the first one wins.
  EXPECT_EQ(ini.ReadString("Common", "dup"), "first");
  EXPECT_EQ(ini.ReadString("Common", "Later"), "x");  // a repeated section reads as one
  // The value is split at the first '=' only, so 'a=b' stays whole, and the padded header '[
  // Cfg7.Sub ]' is found under its trimmed name.
  EXPECT_EQ(ini.ReadString("cfg7.sub", "KEY"), "a=b");
  EXPECT_FALSE(ini.ValueExists("Common", "orphan"));
  EXPECT_FALSE(ini.ValueExists("Common", "no separator line"));
  EXPECT_EQ(ini.ReadString("Common", "missing", "def"), "def");
  // Each section is listed once, in first-seen order and first-seen spelling, so '[common]' adds
  // no second entry.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Common", "Cfg7.Sub"}));
  // The keys of both Common sections come back in file order, with dup listed once.
  EXPECT_EQ(ini.ReadSection("common"), (std::vector<std::string>{"Left", "Empty", "dup", "Later"}));
  // Reads alone never mark the file as modified.
  EXPECT_FALSE(ini.Modified());
}

TEST(IniFileTest, WritesBackOnlyWhenChangedAndKeepsWhatItDoesNotKnow) {
  TScratchFolder dir;
  std::string path = dir.File("a.ini");
  const std::string original =
      "; written by hand\r\n[Other]\r\nX=1\r\n\r\n[Common]\r\n; keep me\r\nLeft=5\r\n\r\n; next\r\n"
      "[Tail]\r\nY=2\r\n";
  WriteFile(path, original);
  {
    TIniFile ini(path);
    // Writing an equal value under another case of the key changes nothing, so the file bytes stay
    // identical.
    ini.WriteString("Common", "LEFT", "5");  // the same value: no change
    EXPECT_FALSE(ini.Modified());
  }
  EXPECT_EQ(ReadFile(path), original);
  {
    TIniFile ini(path);
    // A changed key is rewritten in place, a new key goes after the last key line of its section
    // and ahead of the blank line and '; next', and a new section is added at the end.
    ini.WriteString("common", "Left", "6");
    ini.WriteString("Common", "Top", "7");
    ini.WriteString("New", "K", "v");
  }
  EXPECT_EQ(ReadFile(path),
            "; written by hand\r\n[Other]\r\nX=1\r\n\r\n[Common]\r\n; keep me\r\nLeft=6\r\n"
            "Top=7\r\n\r\n; next\r\n[Tail]\r\nY=2\r\n[New]\r\nK=v\r\n");
  {
    TIniFile ini(path);
    ini.DeleteKey("COMMON", "top");
    // EraseSection removes [Other] together with its key and the blank line after it, and leaves
    // the comment above it.
    ini.EraseSection("other");
    EXPECT_FALSE(ini.SectionExists("Other"));
  }
  EXPECT_EQ(ReadFile(path),
            "; written by hand\r\n[Common]\r\n; keep me\r\nLeft=6\r\n\r\n; next\r\n[Tail]\r\n"
            "Y=2\r\n[New]\r\nK=v\r\n");
}

TEST(IniFileTest, AByteOrderMarkDoesNotHideTheFirstSection) {
  TScratchFolder dir;
  std::string path = dir.File("bom.ini");
  // The bytes EF BB BF are the UTF-8 byte order mark; they must not join the first section name,
  // and they are kept when the file is rewritten.
  WriteFile(path, "\xEF\xBB\xBF[Common]\r\nLeft=5\r\n");
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Common", "Left"), "5");
    ini.WriteString("Common", "Left", "6");
  }
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[Common]\r\nLeft=6\r\n");
}

TEST(IniFileTest, DeletingADuplicatedKeyRemovesEveryCopy) {
  TScratchFolder dir;
  std::string path = dir.File("a.ini");
  // The key appears twice in one section and again in a second spelling of that section, so one
  // DeleteKey call must clear all three.
  WriteFile(path, "[S]\nk=1\nK=2\n[s]\nk=3\n");
  TIniFile ini(path);
  ini.DeleteKey("S", "k");
  EXPECT_FALSE(ini.ValueExists("S", "k"));
}

TEST(IniFileTest, RefusesValuesThatWouldBreakTheFileApart) {
  TScratchFolder dir;
  TIniFile ini(dir.File("a.ini"));
  // These writes would add a line break, an '=' in the key, a ']' in the section name or an empty
  // key; each one throws EConvertError and none of them marks the file modified.
  EXPECT_THROW(ini.WriteString("S", "k", "a\r\n[Evil]"), EConvertError);
  EXPECT_THROW(ini.WriteString("S", "k=x", "v"), EConvertError);
  EXPECT_THROW(ini.WriteString("S]", "k", "v"), EConvertError);
  EXPECT_THROW(ini.WriteString("S", "", "v"), EConvertError);
  EXPECT_FALSE(ini.Modified());
}

TEST(IniFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TScratchFolder dir;
  // A folder where the file should be: the final rename cannot succeed.
  std::string path = dir.File("blocked.ini");
  // A folder at the file's path makes the final replace fail, so UpdateFile returns false and the
  // change stays pending.
  std::filesystem::create_directory(path);
  WriteFile(path + "/inside", "old");
  {
    TIniFile ini(path);
    ini.WriteString("S", "k", "v");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
  }  // the release tries again and swallows the failure
  EXPECT_EQ(ReadFile(path + "/inside"), "old");
  // Only the blocking folder remains, so the failed write left no second entry behind.
  EXPECT_EQ(dir.EntryCount(), 1u);  // no temporary file left behind

  // A path under folders that do not exist also fails to write, and it reports this without a
  // throw.
  std::string missing = dir.File("no/such/folder/a.ini");
  TIniFile ini(missing);
  ini.WriteString("S", "k", "v");
  EXPECT_FALSE(ini.UpdateFile());
}

TEST(IniFileTest, LongLinesAndBinaryBytesSurvive) {
  TScratchFolder dir;
  std::string path = dir.File("a.ini");
  std::string longValue(100000, 'x');
  // Five bytes with an embedded zero; the length argument keeps the zero that a C string would end
  // at.
  std::string binary = std::string("a\0b\x01\xFF", 5);
  // The last line holds the bytes 0x80 and 0x81 and no '='; it must not disturb the reads.
  WriteFile(path, "[S]\nlong=" + longValue + "\nbin=" + binary + "\n\x80\x81garbage\n");
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "long"), longValue);
    EXPECT_EQ(ini.ReadString("S", "bin"), std::string("a\0b\x01\xFF", 5));
    ini.WriteString("S", "new", "1");
  }
  // Reopening after the write shows that the long and binary values came back byte for byte next
  // to the new key.
  TIniFile again(path);
  EXPECT_EQ(again.ReadString("S", "long"), longValue);
  EXPECT_EQ(again.ReadString("S", "bin"), std::string("a\0b\x01\xFF", 5));
  EXPECT_EQ(again.ReadString("S", "new"), "1");
}

}  // namespace
}  // namespace zonte
