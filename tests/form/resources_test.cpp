// The library's resources by name, the same on both targets: the three options
// dialog blocks as the build wrote them, nothing for other names, the version.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zonte::platform {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LoadResourceBytes, GivesTheBuiltFilesByName) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"FORM_NAME", ZONTE_FORM_NAME_FILE},
      {"TFRMOPTION", ZONTE_FORM_STREAM_FILE},
      {"FORM_DATA", ZONTE_FORM_DATA_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = FileBytes(c.file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(LoadResourceBytes(c.name), expected);
  }
}

TEST(LoadResourceBytes, TheFormNameLeadsToTheForm) {
  // The options dialog export follows this chain: the form name, upper-cased,
  // names the resource with the form stream.
  EXPECT_EQ(LoadResourceBytes("FORM_NAME"), "TFRMOPTION");
  EXPECT_EQ(LoadResourceBytes(LoadResourceBytes("FORM_NAME")).substr(0, 4), "TPF0");
}

TEST(LoadResourceBytes, NamesIgnoreLetterCase) {
  EXPECT_EQ(LoadResourceBytes("tfrmoption"), LoadResourceBytes("TFRMOPTION"));
  EXPECT_EQ(LoadResourceBytes("Form_Data"), LoadResourceBytes("FORM_DATA"));
}

TEST(LoadResourceBytes, OtherNamesGiveNothing) {
  using namespace std::string_literals;
  for (std::string name :
       {""s, "TFRMOPTION_CODE"s, "FORM"s, "FORM_NAMEX"s, "#1"s, "FORM_NAME\0"s}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(LoadResourceBytes(name).empty());
  }
}

TEST(ModuleFileVersion, IsTheProjectVersion) {
  const std::optional<FileVersion> version = ModuleFileVersion();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->majorVersion, ZONTE_VERSION_MAJOR);
  EXPECT_EQ(version->minorVersion, ZONTE_VERSION_MINOR);
  EXPECT_EQ(version->release, ZONTE_VERSION_PATCH);
  EXPECT_EQ(version->build, ZONTE_VERSION_TWEAK);
}

}  // namespace
}  // namespace zonte::platform
