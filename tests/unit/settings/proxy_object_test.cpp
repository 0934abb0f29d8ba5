/*
 * Checks TProxyCodeObject against the settings list that declared_settings.h builds from
 * settings/setting_list.h. A fresh object must hold every declared default, and its property table
 * must publish each setting after Name and Tag with the kind its declaration implies. Assign must
 * copy every value and reject other objects, and TDataSourceCfg must hand load and save to its
 * owner. Read turns a property's current value into a TDeclaredSetting, so values and defaults
 * compare through the same three fields.
 */
#include "settings/proxy_object.h"

#include <gtest/gtest.h>

#include "declared_settings.h"

namespace zonte {
namespace {

// How each kind of setting is published.
TTypeKind PublishedKind(std::string_view kind) {
  // Booleans are published as enumerations and Lines as a class-typed property; an unknown kind
  // fails the test and yields tkUnknown.
  if (kind == "Integer") return TTypeKind::tkInteger;
  if (kind == "Boolean") return TTypeKind::tkEnumeration;
  if (kind == "Text") return TTypeKind::tkLString;
  if (kind == "Lines") return TTypeKind::tkClass;
  ADD_FAILURE() << "no kind " << kind;
  return TTypeKind::tkUnknown;
}

// A setting's value as its property reads it, in the form of a declared
// default.
test::TDeclaredSetting Read(const TPersistent& o, const test::TDeclaredSetting& setting) {
  // The copy keeps the identity fields but starts with ordinal 0 and empty text and lines, so only
  // the field that matches the kind is filled, and the unused fields equal those that the default
  // macros leave empty.
  test::TDeclaredSetting value{
      setting.kind, setting.property, setting.path, setting.stored, 0, {}, {}};
  const PropertyInfo* p = o.FindProperty(setting.property);
  if (p == nullptr) {
    ADD_FAILURE() << "no property " << setting.property;
  } else if (setting.kind == "Text") {
    value.text = p->getString(o);
  } else if (setting.kind == "Lines") {
    value.lines = p->getLines(o);
  } else {
    // Integer and Boolean both read through getOrdinal, in the same way the default macros store
    // them as an int32_t.
    value.ordinal = p->getOrdinal(o);
  }
  return value;
}

// Compares only the value fields and ignores kind, names and path.
bool SameValue(const test::TDeclaredSetting& a, const test::TDeclaredSetting& b) {
  return a.ordinal == b.ordinal && a.text == b.text && a.lines == b.lines;
}

void ExpectSameValue(const test::TDeclaredSetting& got, const test::TDeclaredSetting& want) {
  // The property name labels any mismatch, so a failing setting is named in the output.
  SCOPED_TRACE(want.property);
  EXPECT_EQ(got.ordinal, want.ordinal);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.lines, want.lines);
}

TEST(ProxyObjectTest, FreshObjectHoldsTheDeclaredDefaults) {
  TProxyCodeObject o(nullptr);
  ASSERT_FALSE(test::DeclaredSettings().empty());
  for (const test::TDeclaredSetting& setting : test::DeclaredSettings())
    ExpectSameValue(Read(o, setting), setting);
  // The fields themselves, for a few.
  EXPECT_EQ(o.Left, 314);
  EXPECT_TRUE(o.chkCompact_Checked);
  EXPECT_EQ(o.edtAddLeading_Text, "#0D#0A");
  EXPECT_TRUE(o.edtVars_Lines().empty());
}

TEST(ProxyObjectTest, PublishesEverySettingAfterNameAndTag) {
  TProxyCodeObject o(nullptr);
  std::vector<std::pair<std::string, TTypeKind>> got;
  // The published order must be exactly Name, Tag, and then the declared settings in declaration
  // order.
  for (const PropertyInfo& p : o.Properties()) got.emplace_back(p.name, p.TypeKind());
  std::vector<std::pair<std::string, TTypeKind>> want = {{"Name", TTypeKind::tkLString},
                                                         {"Tag", TTypeKind::tkInteger}};
  for (const test::TDeclaredSetting& setting : test::DeclaredSettings())
    want.emplace_back(setting.property, PublishedKind(setting.kind));
  EXPECT_EQ(got, want);
  // The table reaches the fields themselves.
  o.FindProperty("chkCompact_Checked")->setOrdinal(o, 0);
  o.FindProperty("edtVars_Lines")->setLines(o, {"a", "b"});
  EXPECT_FALSE(o.chkCompact_Checked);
  EXPECT_EQ(o.edtVars_Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.FindProperty("edtItem_Text")->getString(o), "FULL_DATA_PACKET");
}

TEST(ProxyObjectTest, AssignCopiesEveryValue) {
  TProxyCodeObject source(nullptr), target(nullptr);
  // Each setting gets a value of its own, unlike its default.
  int32_t n = 1;
  // n grows with each setting, so every Text and Lines value is distinct; integers get their
  // default plus n and booleans their negation, so none equals its default.
  for (const test::TDeclaredSetting& setting : test::DeclaredSettings()) {
    const PropertyInfo* p = source.FindProperty(setting.property);
    ASSERT_NE(p, nullptr) << setting.property;
    ++n;
    if (setting.kind == "Text") {
      p->setString(source, setting.text + "/" + std::to_string(n));
    } else if (setting.kind == "Lines") {
      p->setLines(source, {"V" + std::to_string(n), "W"});
    } else if (setting.kind == "Boolean") {
      p->setOrdinal(source, !setting.ordinal);
    } else {
      p->setOrdinal(source, setting.ordinal + n);
    }
    // The target is still fresh, so this check proves that each new source value differs from its
    // default, which gives the later copy check its meaning.
    EXPECT_FALSE(SameValue(Read(source, setting), Read(target, setting)))
        << setting.property << " is set to its default";
  }
  // The address of the target's list is kept to show that Assign refills the existing list and
  // does not replace it.
  const std::vector<std::string>* list = &target.edtVars_Lines();
  target.Assign(&source);
  for (const test::TDeclaredSetting& setting : test::DeclaredSettings())
    ExpectSameValue(Read(target, setting), Read(source, setting));
  EXPECT_EQ(&target.edtVars_Lines(), list);  // the same list object, new lines
}

TEST(ProxyObjectTest, AssignFromNothingOrAForeignObjectFails) {
  TProxyCodeObject target(nullptr);
  TComponent other(nullptr);
  // A null source and a plain TComponent both throw EConvertError, and the failed Assign leaves
  // the target's Left at its default of 314.
  EXPECT_THROW(target.Assign(nullptr), EConvertError);
  EXPECT_THROW(target.Assign(&other), EConvertError);
  EXPECT_EQ(target.Left, 314);
  // Copying a proxy object onto anything does nothing and never fails.
  TProxyCodeCustomObject proxy(nullptr);
  // In the other direction, a TComponent that takes a TProxyCodeCustomObject must not throw.
  EXPECT_NO_THROW(other.Assign(&proxy));
}

// An owner that records the settings calls of its settings object.
class FakeOwner : public TComponent, public TSettingsOwner {
 public:
  FakeOwner() : TComponent(nullptr) {}
  // Records the operation, copies the map and the root, notes whether an INI file name was passed,
  // and answers with result so that a test chooses what storage reports; it dereferences map, so
  // each caller must pass one.
  bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                         const std::string* iniFile, TComponent* root) override {
    calls.push_back(operation);
    lastMap = *map;
    lastRoot = root;
    lastIniGiven = iniFile != nullptr;
    return result;
  }
  std::vector<std::string> SettingsMap() const override { return {"Left,Left"}; }
  // ApplySettings is logged as 100, so the calls list shows where it falls among the operations.
  void ApplySettings(TDataSourceCfg& settings) override {
    calls.push_back(100);
    applied = &settings;
  }

  std::vector<int> calls;
  std::vector<std::string> lastMap;
  TComponent* lastRoot = nullptr;
  // lastIniGiven starts true, so the later false check proves that the call passed no file name.
  bool lastIniGiven = true;
  bool result = false;
  TDataSourceCfg* applied = nullptr;
};

TEST(DataSourceCfgTest, LoadAlwaysAppliesAndSaveReportsTheStorageResult) {
  FakeOwner owner;
  auto* cfg = new TDataSourceCfg(&owner);
  // LoadSettings calls the owner with soLoad and then applies the settings, even though the owner
  // answered false.
  cfg->LoadSettings();  // the load finds nothing (false) and still applies
  EXPECT_EQ(owner.calls, (std::vector<int>{soLoad, 100}));
  EXPECT_EQ(owner.lastRoot, cfg);
  EXPECT_EQ(owner.applied, cfg);
  EXPECT_EQ(owner.lastMap, (std::vector<std::string>{"Left,Left"}));
  EXPECT_FALSE(owner.lastIniGiven);
  // SaveSettings passes the owner's answer through: false while result is false, and true after it
  // is set.
  EXPECT_FALSE(cfg->SaveSettings());
  owner.result = true;
  EXPECT_TRUE(cfg->SaveSettings());
  // Saving never applies, so the only 100 is the one after the load.
  EXPECT_EQ(owner.calls, (std::vector<int>{soLoad, 100, soSave, soSave}));

  // Without an owner, a load does not throw and a save answers false.
  TDataSourceCfg orphan(nullptr);
  EXPECT_NO_THROW(orphan.LoadSettings());
  EXPECT_FALSE(orphan.SaveSettings());
}

}  // namespace
}  // namespace zonte
