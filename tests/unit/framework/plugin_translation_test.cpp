// The framework's use of the translator: the language files beside the host
// program ("plugins.lng") and beside the module (its own ".lng"), the current
// language, the three message properties translated at creation, LANGUAGE
// re-applying the translation and "TranslatorComponentProperties". Here the
// test program is both the host and the module, so the files are written
// beside it; all cases run in one test so that no other process of this
// program sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "framework/call_snapshot.h"
#include "framework/params_access.h"
#include "framework/plugin_properties.h"
#include "framework/text_resources.h"
#include "framework/tov_plugin.h"
#include "framework/translator.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "support/scratch_folder.h"

namespace zonte::testing {
namespace {

// Writes the files on construction and removes them on every way out.
class TFilesBesideProgram {
 public:
  // Both files are derived from the test program's own path: the same name with ".lng", and
  // "plugins.lng" in the same folder. Leftovers from an earlier run are removed first so they
  // cannot affect the cases.
  TFilesBesideProgram() {
    const std::filesystem::path program(platform::ThisModuleFileName());
    own_ = program;
    own_.replace_extension(".lng");
    shared_ = program.parent_path() / "plugins.lng";
    Remove();
  }
  // Removing the files in the destructor also covers an ASSERT that leaves the test early.
  ~TFilesBesideProgram() { Remove(); }
  void Own(const std::string& content) { WriteFile(own_.string(), content); }
  void Shared(const std::string& content) { WriteFile(shared_.string(), content); }
  void Remove() {
    std::filesystem::remove(own_);
    std::filesystem::remove(shared_);
  }

 private:
  std::filesystem::path own_, shared_;
};

// A component whose caption cannot even be read.
class TUnreadableCaption : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TUnreadableCaption"; }
  // The base table is copied once into a function-local static and the throwing "Caption" is
  // appended. Properties returns this table, so the translation walk meets a getter that throws.
  static const PropertyTable& ClassProperties() {
    static const PropertyTable table = [] {
      PropertyTable t = TComponent::ClassProperties();
      using P = Published<TUnreadableCaption>;
      t.push_back(P::String(
          "Caption",
          [](const TUnreadableCaption&) -> std::string { throw std::runtime_error("unreadable"); },
          [](TUnreadableCaption&, const std::string&) {}));
      return t;
    }();
    return table;
  }
  const PropertyTable& Properties() const override { return ClassProperties(); }
};

std::string PropertyText(const TtovPlugin& plugin, const char* name) {
  return VariantText(GetProperty(plugin, name));
}

TEST(PluginTranslation, LanguageFilesOfTheHostAndTheModule) {
  TFilesBesideProgram files;
  // The default list of translated component properties, one name per line, each ending in CR LF.
  const std::string kDefaults =
      "CAPTION\r\nHINT\r\nTEXT\r\nTITLE\r\nCAPTIONS\r\nMsgNoData\r\nMsgWriteComplete\r\n"
      "MsgWriteCompleteError\r\n";
  {
    SCOPED_TRACE("without the module's own file nothing is translated");
    // Without the module's own file, LanguageFile stays empty and the language is "EN", even
    // though plugins.lng names DE as default.
    files.Shared(
        "[Languages]\n$DE = Deutsch\nDefault = DE\n\nEN:>No data for processing\nDE:>x\n\n");
    TtovPlugin plugin(nullptr, 0);
    ASSERT_NE(plugin.translator, nullptr);
    EXPECT_EQ(plugin.translator->LanguageFile, "");
    EXPECT_EQ(plugin.Language, "EN");
    EXPECT_EQ(plugin.MsgNoData, "No data for processing");
    EXPECT_EQ(PropertyText(plugin, "TranslatorComponentProperties"), kDefaults);
    // Both ';' and '|' separate names, and the new names are appended to the defaults.
    EXPECT_TRUE(SetProperty(plugin, "TranslatorComponentProperties",
                            ole::Variant::FromAnsi("Items;Lines|Strings")));
    EXPECT_EQ(PropertyText(plugin, "TranslatorComponentProperties"),
              kDefaults + "Items\r\nLines\r\nStrings\r\n");
  }
  {
    SCOPED_TRACE("the module's own file wins over plugins.lng");
    files.Shared(
        "[Languages]\n$DE = Deutsch\nDefault = DE\n\n"
        "EN:>No data for processing\nDE:>Keine Daten (plugins)\n\n"
        "EN:>Data have been processed successfully\nDE:>Erfolgreich verarbeitet\n\n");
    // Where both files have a text, the own file's text wins (MsgNoData). A text found only in
    // plugins.lng is still used (MsgWriteComplete). A text in neither stays as it is
    // (MsgWriteCompleteError).
    files.Own(
        "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
        "EN:>No data for processing\nDE:>Keine Daten zu verarbeiten\n\n"
        "EN:>Redirecting %d bytes to %s\nDE:>%d Bytes werden an %s umgeleitet\n\n");
    TtovPlugin plugin(nullptr, 0);
    EXPECT_EQ(plugin.Language, "DE");
    EXPECT_TRUE(plugin.translated);
    EXPECT_EQ(plugin.MsgNoData, "Keine Daten zu verarbeiten");
    EXPECT_EQ(plugin.MsgWriteComplete, "Erfolgreich verarbeitet");
    EXPECT_EQ(plugin.MsgWriteCompleteError, "Data have been processed with errors");

    auto* texts = new TTextResources(&plugin);
    plugin.ApplyTranslation(texts);
    EXPECT_EQ(texts->RedirectingBytes, "%d Bytes werden an %s umgeleitet");

    // LANGUAGE equal to the current language applies the translation again;
    // any other value changes nothing.
    for (const char* language : {"FR", "de", "DE"}) {
      // MsgNoData is reset before each round, so only a round that translates again changes it.
      // "de" does not match "DE", and the language stays "DE" in every round.
      plugin.MsgNoData = "No data for processing";
      std::unique_ptr<TtovParamsList> params(new TtovParamsList);
      params->Add("LANGUAGE", ole::Variant::FromAnsi(language));
      TPluginCallRecord record{};
      record.Size = kCallRecordSize;
      // The record carries the params list's address, truncated to 32 bits, and kCallRecordSize as
      // its size.
      record.Params = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params.get()));
      TSnapshotGuard snapshot(&record);
      plugin.ApplyLanguage(&record);
      EXPECT_EQ(plugin.MsgNoData, std::string(language) == "DE" ? "Keine Daten zu verarbeiten"
                                                                : "No data for processing")
          << language;
      EXPECT_EQ(plugin.Language, "DE");
    }
  }
  {
    SCOPED_TRACE("what cannot be translated is told in the plug-in's log, the rest translated");
    files.Shared("");
    files.Own(
        "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
        "EN:>No data for processing\nDE:>Keine Daten\n\n");
    TtovPlugin plugin(nullptr, 0);
    auto* unreadable = new TUnreadableCaption(&plugin);
    unreadable->SetName("unreadable");
    plugin.MsgNoData = "No data for processing";
    // translated is cleared before ApplyTranslation runs again over the plug-in and its new
    // component.
    plugin.translated = false;
    plugin.ApplyTranslation(&plugin);
    EXPECT_EQ(plugin.MsgNoData, "Keine Daten");
    // The failing property gives one "{TRANSL}" log line with the property, component name, class
    // and the exception text. MsgNoData is still translated.
    EXPECT_EQ(plugin.logData->Text(),
              "\x02{TRANSL} The property Caption of unreadable (TUnreadableCaption) was not "
              "translated: unreadable\r\n");
  }
  {
    SCOPED_TRACE("an own file without a default language: NONE finds nothing");
    files.Shared("");
    // An own file without a [Languages] default leaves the language "NONE", and nothing is
    // translated.
    files.Own("EN:>No data for processing\nDE:>Keine Daten\n\n");
    TtovPlugin plugin(nullptr, 0);
    EXPECT_EQ(plugin.Language, "NONE");
    EXPECT_EQ(plugin.MsgNoData, "No data for processing");
  }
}

}  // namespace
}  // namespace zonte::testing
