// Settings files and registry values are outside input: mutated files and
// stored texts must load without a crash and leave every property readable.
#include <gtest/gtest.h>

#include <random>

#include "platform/registry.h"
#include "settings/proxy_object.h"
#include "settings/setting_text.h"
#include "settings/str_holder.h"
#include "settings/wreg.h"
#include "support/scratch_folder.h"

namespace zonte {
namespace {

std::string Mutate(std::string text, std::mt19937& rng) {
  static const char* const kPieces[] = {
      "[", "]", "=", "\r\n", "\n", "%",    "%%",   "%C3", "+",     "[[Null]]", "0x",
      "$", "-", ";", "\\",   "\0", "\xFF", "True", "yes", "12abc", "[Common]"};
  int edits = 1 + int(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 5) {
      case 0:
        if (!text.empty() && at < text.size()) text[at] = char(rng() % 256);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1 + rng() % 16);
        break;
      case 2: {
        const char* piece = kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
        text.insert(at, piece, std::max<size_t>(1, std::char_traits<char>::length(piece)));
        break;
      }
      case 3:
        text.insert(at, std::string(rng() % 3000, char(rng() % 256)));
        break;
      default:
        text = text.substr(0, at);  // cut short, no final newline
    }
  }
  return text;
}

TEST(SettingsFuzzTest, MutatedIniFilesAndRegistryTextsNeverBreakALoad) {
  testing::TScratchFolder dir;
  std::string path = dir.File("fuzz.ini");
  const std::string seed =
      "[Common]\r\nLeft=10\r\nTop=0x10\r\nWidth=$20\r\nHeight=-1\r\nFormat=1\r\nCompact=True\r\n"
      "Add leading=False\r\nLeading=%23%0D\r\nSet item=True\r\nParser item=OUT\r\n"
      "Send data source=False\r\nData source=COM1\r\nVars=V1%0D%0AV2%0D%0A\r\n";
  std::mt19937 rng(20261214);
  for (int round = 0; round < 200; ++round) {
    std::string content = Mutate(seed, rng);
    testing::WriteFile(path, content);
    TProxyCodeObject o(nullptr);
    TWreg w(nullptr);
    w.SetINIFile(path);
    w.SetComponents(ControlMapLines());
    w.Load(&o);  // either result is fine; it must return
    // A load never writes an INI file.
    EXPECT_EQ(testing::ReadFile(path), content);
    for (const PropertyInfo& p : o.Properties()) {
      if (p.kind == PropertyKind::kBoolean) {
        int64_t b = p.getOrdinal(o);
        EXPECT_TRUE(b == 0 || b == 1);
      }
    }
    // Registry: the same values as REG_SZ texts of the mutated lines.
    platform::ResetRegistryStandIn();
    auto key = platform::RegistryKey::Open(platform::RegistryHive::kLocalMachine,
                                           "\\Software\\Fuzz", true);
    size_t line = 0;
    for (const std::string& entry : ControlMapLines()) {
      TWregEntry e;
      if (!ParseEntryLine(entry, e)) continue;
      std::string value = Mutate(e.valueName, rng);
      uint32_t type = (line++ % 3 == 0) ? uint32_t(rng() % 12) : platform::kRegSz;
      key->WriteValue(e.valueName, type, value.data(), uint32_t(value.size()));
    }
    TWreg r(nullptr);
    r.SetRegistryPath("\\Software\\Fuzz");
    r.SetComponents(ControlMapLines());
    TProxyCodeObject fromRegistry(nullptr);
    r.Load(&fromRegistry);
  }
  platform::ResetRegistryStandIn();
}

TEST(SettingsFuzzTest, DecodersAcceptAnyBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 64, '\0');
    for (char& c : text) c = char(rng() % 256);
    if (round % 2) text = Mutate("%41%%+%C3%A9 a  b%", rng);
    std::string decoded = DecodeSettingText(text);
    EXPECT_LE(decoded.size(), text.size() * 3 + 3);
    // Whatever came back is stored again losslessly (up to characters
    // that the ANSI code page cannot hold).
    std::string again = DecodeSettingText(EncodeSettingText(decoded));
    EXPECT_EQ(again.size(), decoded.size());
    for (int version : {-1, 0, 1, 2}) {
      DecodeStrDataLine(text, round % 3 ? "" : "k\xE9y", version);
    }
  }
}

}  // namespace
}  // namespace zonte
