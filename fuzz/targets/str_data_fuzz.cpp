// The "StrData" line codec of the string holder and the control map it
// carries: stored lines of every version decode, decoded lines survive the
// current encoding with any key, and a map made of such lines drives the
// settings storage without harm. One save and load settles the values:
// a second round changes nothing.
//
// Input: a flags byte (bits 0-1 the version, bit 2 the INI store instead of
// the registry, bit 3 a section prefix), a key length byte, the key, then
// the stored lines, one per line.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "settings/proxy_object.h"
#include "settings/setting_list.h"
#include "settings/str_holder.h"
#include "settings/wreg.h"

namespace {

using zonte::TProxyCodeObject;
using zonte::TtovStrHolder;
using zonte::TWreg;
using zonte::fuzz::Shown;

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += Shown(line) + " | ";
  return text;
}

std::string Text(int32_t value) {
  return std::to_string(value);
}
std::string Text(bool value) {
  return value ? "1" : "0";
}
std::string Text(const std::string& value) {
  return Shown(value);
}
std::string Text(const std::vector<std::string>& value) {
  return Joined(value);
}

// Every setting of settings/setting_list.h, in its order.
#define ZONTE_FUZZ_FIELD_Integer(o, property) o.property
#define ZONTE_FUZZ_FIELD_Boolean(o, property) o.property
#define ZONTE_FUZZ_FIELD_Text(o, property) o.property
#define ZONTE_FUZZ_FIELD_Lines(o, property) o.property()

std::string Values(const TProxyCodeObject& o) {
  std::string text;
#define ZONTE_FUZZ_VALUE(kind, property, value, path, stored) \
  text += Text(ZONTE_FUZZ_FIELD_##kind(o, property)) + ",";
#define ZONTE_FUZZ_NO_VALUE(comment)
  ZONTE_SETTINGS(ZONTE_FUZZ_VALUE, ZONTE_FUZZ_NO_VALUE)
#undef ZONTE_FUZZ_NO_VALUE
#undef ZONTE_FUZZ_VALUE
  return text;
}

// Values unlike the defaults, with what the stored text form has to escape:
// the settings of each kind take the next of these in turn, booleans the
// opposite of their default.
void SetUnusualValues(TProxyCodeObject& o, uint8_t flags) {
  const int32_t integers[] = {-7, 2147483647, flags, -2147483647 - 1, 3};
  const std::string texts[] = {"  #0D%0A+ \xE9", "", "COM1; COM2 \x01"};
  const std::vector<std::string> lines = {"Temp->T->integer", "", "  spaced  ", "\xFF%%"};
  size_t integer = 0, text = 0;
#define ZONTE_FUZZ_UNUSUAL_Integer(property, value) \
  o.property = integers[integer++ % std::size(integers)];
#define ZONTE_FUZZ_UNUSUAL_Boolean(property, value) o.property = !(value);
#define ZONTE_FUZZ_UNUSUAL_Text(property, value) o.property = texts[text++ % std::size(texts)];
#define ZONTE_FUZZ_UNUSUAL_Lines(property, value) o.property() = lines;
#define ZONTE_FUZZ_UNUSUAL(kind, property, value, path, stored) \
  ZONTE_FUZZ_UNUSUAL_##kind(property, value)
#define ZONTE_FUZZ_NO_UNUSUAL(comment)
  ZONTE_SETTINGS(ZONTE_FUZZ_UNUSUAL, ZONTE_FUZZ_NO_UNUSUAL)
#undef ZONTE_FUZZ_NO_UNUSUAL
#undef ZONTE_FUZZ_UNUSUAL
#undef ZONTE_FUZZ_UNUSUAL_Lines
#undef ZONTE_FUZZ_UNUSUAL_Text
#undef ZONTE_FUZZ_UNUSUAL_Boolean
#undef ZONTE_FUZZ_UNUSUAL_Integer
}

struct TStore {
  bool ini;
  std::string prefix;
  std::string place;  // the INI file, or the registry path
};

void Configure(TWreg& wreg, const TStore& store, const std::vector<std::string>& map) {
  wreg.SetComponents(map);
  wreg.SetINIFileSectionPrefix(store.prefix);
  wreg.SetRegistryRoot(zonte::rrHKEY_CURRENT_USER);
  if (store.ini) {
    wreg.SetINIFile(store.place);
  } else {
    wreg.SetRegistryPath(store.place);
  }
}

// Saves from into the store and loads it into a fresh object that starts
// with the defaults.
void RoundTrip(const TProxyCodeObject& from, TProxyCodeObject& to, const TStore& store,
               const std::vector<std::string>& map) {
  TWreg saver(nullptr);
  Configure(saver, store, map);
  saver.Save(const_cast<TProxyCodeObject*>(&from));
  TWreg loader(nullptr);
  Configure(loader, store, map);
  loader.Load(&to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  const uint8_t flags = input.Byte();
  const int version = std::min(flags & 3, 2);
  const size_t keyLength = input.Byte() % 16;
  std::string key;
  for (size_t i = 0; i < keyLength && !input.Empty(); ++i) key += char(input.Byte());
  const std::vector<std::string> storedLines = zonte::fuzz::Lines(input.Rest());

  // Reading the description: first the key, then one stored string per line.
  std::vector<std::string> description{key};
  description.insert(description.end(), storedLines.begin(), storedLines.end());
  TtovStrHolder holder(nullptr);
  holder.ReadStrData(description, version);
  FUZZ_CHECK(holder.KeyString() == key, "the first string is the key");
  FUZZ_CHECK(holder.Strings().size() == storedLines.size(), "one line per stored string");

  // What was read is written and read back as it stands, with the same key
  // and with none.
  for (const std::string& otherKey : {key, std::string()}) {
    TtovStrHolder copy(nullptr);
    copy.SetKeyString(otherKey);
    copy.Assign(&holder);
    TtovStrHolder back(nullptr);
    back.ReadStrData(copy.WriteStrData(), TtovStrHolder::kInternalVer);
    FUZZ_CHECK(back.KeyString() == otherKey, "key " + Shown(otherKey));
    FUZZ_CHECK(back.Strings() == holder.Strings(), "key " + Shown(otherKey) + ": " +
                                                       Joined(holder.Strings()) + " came back as " +
                                                       Joined(back.Strings()));
  }
  // So do the stored strings themselves taken as lines.
  {
    TtovStrHolder plain(nullptr);
    plain.SetKeyString(key);
    plain.SetStrings(storedLines);
    TtovStrHolder back(nullptr);
    back.ReadStrData(plain.WriteStrData(), TtovStrHolder::kInternalVer);
    FUZZ_CHECK(back.Strings() == storedLines, Joined(storedLines));
  }

  // The decoded lines as a control map.
  const std::vector<std::string>& map = holder.Strings();
  // Entries that share a stored value (names match without regard to case,
  // and "\\" becomes "." in INI sections) overwrite each other, and a load
  // that cannot apply a value deletes it: for such maps one round does not
  // settle the values, so only the absence of faults is checked.
  std::set<std::string> places;
  bool distinctPlaces = true;
  for (const std::string& line : map) {
    zonte::TWregEntry entry;
    if (!zonte::ParseEntryLine(line, entry)) continue;
    if (!entry.storagePath.empty()) {
      std::string place = entry.storagePath;
      for (char& c : place) c = c == '\\' ? '.' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
      distinctPlaces = places.insert(place).second && distinctPlaces;
    }
    FUZZ_CHECK(!entry.propertyPath.empty(), Shown(line));
    FUZZ_CHECK(entry.valueName.find('\\') == std::string::npos, Shown(line));
    FUZZ_CHECK(entry.storagePath.empty() || entry.storagePath.front() != '\\', Shown(line));
    FUZZ_CHECK(entry.storagePath.find("\\\\") == std::string::npos, Shown(line));
    FUZZ_CHECK(
        entry.storagePath ==
            (entry.keyPart.empty() ? entry.valueName : entry.keyPart + "\\" + entry.valueName),
        Shown(line));
  }

  const bool ini = (flags & 4) != 0;
  const std::string prefix = (flags & 8) ? "Cfg7/" : "";
  zonte::platform::ResetRegistryStandIn();
  const std::string& folder = zonte::fuzz::ScratchFolder();
  const TStore first{ini, prefix, ini ? folder + "/first.ini" : "\\Software\\ZonteFuzz\\First"};
  const TStore second{ini, prefix, ini ? folder + "/second.ini" : "\\Software\\ZonteFuzz\\Second"};
  if (ini) {
    zonte::fuzz::RemoveFile(first.place);
    zonte::fuzz::RemoveFile(second.place);
  }

  TProxyCodeObject original(nullptr);
  SetUnusualValues(original, flags);
  TProxyCodeObject once(nullptr), twice(nullptr);
  RoundTrip(original, once, first, map);
  RoundTrip(once, twice, second, map);
  FUZZ_CHECK(!distinctPlaces || Values(once) == Values(twice),
             "map " + Joined(map) + "\n  once:  " + Values(once) + "\n  twice: " + Values(twice));
  return 0;
}
