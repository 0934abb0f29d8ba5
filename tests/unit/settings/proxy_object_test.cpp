#include "settings/proxy_object.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

TEST(ProxyObjectTest, FreshObjectHoldsTheDefaults) {
  TProxyCodeObject o(nullptr);
  EXPECT_EQ(o.Left, 314);
  EXPECT_EQ(o.Top, 184);
  EXPECT_EQ(o.Width, 478);
  EXPECT_EQ(o.Height, 427);
  EXPECT_EQ(o.gbFormat_ItemIndex, 0);
  EXPECT_TRUE(o.chkCompact_Checked);
  EXPECT_TRUE(o.chkAddLeading_Checked);
  EXPECT_EQ(o.edtAddLeading_Text, "#0D#0A");
  EXPECT_TRUE(o.chkSetItem_Checked);
  EXPECT_EQ(o.edtItem_Text, "FULL_DATA_PACKET");
  EXPECT_FALSE(o.chkSendDataSource_Checked);
  EXPECT_EQ(o.edtDataSource_Text, "COM1");
  EXPECT_TRUE(o.edtVars_Lines().empty());
}

TEST(ProxyObjectTest, PublishesThirteenPropertiesAfterNameAndTag) {
  TProxyCodeObject o(nullptr);
  std::vector<std::pair<std::string, TTypeKind>> got;
  for (const PropertyInfo& p : o.Properties()) got.emplace_back(p.name, p.TypeKind());
  const std::vector<std::pair<std::string, TTypeKind>> want = {
      {"Name", TTypeKind::tkLString},
      {"Tag", TTypeKind::tkInteger},
      {"Left", TTypeKind::tkInteger},
      {"Top", TTypeKind::tkInteger},
      {"Width", TTypeKind::tkInteger},
      {"Height", TTypeKind::tkInteger},
      {"gbFormat_ItemIndex", TTypeKind::tkInteger},
      {"chkCompact_Checked", TTypeKind::tkEnumeration},
      {"chkAddLeading_Checked", TTypeKind::tkEnumeration},
      {"edtAddLeading_Text", TTypeKind::tkLString},
      {"chkSetItem_Checked", TTypeKind::tkEnumeration},
      {"edtItem_Text", TTypeKind::tkLString},
      {"chkSendDataSource_Checked", TTypeKind::tkEnumeration},
      {"edtDataSource_Text", TTypeKind::tkLString},
      {"edtVars_Lines", TTypeKind::tkClass},
  };
  EXPECT_EQ(got, want);
  // The table reaches the fields themselves.
  o.FindProperty("chkCompact_Checked")->setOrdinal(o, 0);
  o.FindProperty("edtVars_Lines")->setLines(o, {"a", "b"});
  EXPECT_FALSE(o.chkCompact_Checked);
  EXPECT_EQ(o.edtVars_Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.FindProperty("edtItem_Text")->getString(o), "FULL_DATA_PACKET");
}

TEST(ProxyObjectTest, AssignCopiesAllThirteenValues) {
  TProxyCodeObject source(nullptr), target(nullptr);
  source.Left = 1, source.Top = 2, source.Width = 3, source.Height = 4;
  source.gbFormat_ItemIndex = 3;
  source.chkCompact_Checked = false, source.chkAddLeading_Checked = false;
  source.edtAddLeading_Text = "#0D";
  source.chkSetItem_Checked = false, source.edtItem_Text = "OUT";
  source.chkSendDataSource_Checked = true, source.edtDataSource_Text = "COM2;COM3";
  source.edtVars_Lines() = {"V1", "V2"};
  const std::vector<std::string>* list = &target.edtVars_Lines();
  target.Assign(&source);
  for (const PropertyInfo& p : source.Properties()) {
    if (p.name == "Name") continue;
    SCOPED_TRACE(p.name);
    switch (p.kind) {
      case PropertyKind::kString:
        EXPECT_EQ(p.getString(target), p.getString(source));
        break;
      case PropertyKind::kStringList:
        EXPECT_EQ(p.getLines(target), p.getLines(source));
        break;
      default:
        EXPECT_EQ(p.getOrdinal(target), p.getOrdinal(source));
    }
  }
  EXPECT_EQ(&target.edtVars_Lines(), list);  // the same list object, new lines
}

TEST(ProxyObjectTest, AssignFromNothingOrAForeignObjectFails) {
  TProxyCodeObject target(nullptr);
  TComponent other(nullptr);
  EXPECT_THROW(target.Assign(nullptr), EConvertError);
  EXPECT_THROW(target.Assign(&other), EConvertError);
  EXPECT_EQ(target.Left, 314);
  // Copying a proxy object onto anything does nothing and never fails.
  TProxyCodeCustomObject proxy(nullptr);
  EXPECT_NO_THROW(other.Assign(&proxy));
}

// An owner that records the settings calls of its settings object.
class FakeOwner : public TComponent, public TSettingsOwner {
 public:
  FakeOwner() : TComponent(nullptr) {}
  bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                         const std::string* iniFile, TComponent* root) override {
    calls.push_back(operation);
    lastMap = *map;
    lastRoot = root;
    lastIniGiven = iniFile != nullptr;
    return result;
  }
  std::vector<std::string> SettingsMap() const override { return {"Left,Left"}; }
  void ApplySettings(TDataSourceCfg& settings) override {
    calls.push_back(100);
    applied = &settings;
  }

  std::vector<int> calls;
  std::vector<std::string> lastMap;
  TComponent* lastRoot = nullptr;
  bool lastIniGiven = true;
  bool result = false;
  TDataSourceCfg* applied = nullptr;
};

TEST(DataSourceCfgTest, LoadAlwaysAppliesAndSaveReportsTheStorageResult) {
  FakeOwner owner;
  auto* cfg = new TDataSourceCfg(&owner);
  cfg->LoadSettings();  // the load finds nothing (false) and still applies
  EXPECT_EQ(owner.calls, (std::vector<int>{soLoad, 100}));
  EXPECT_EQ(owner.lastRoot, cfg);
  EXPECT_EQ(owner.applied, cfg);
  EXPECT_EQ(owner.lastMap, (std::vector<std::string>{"Left,Left"}));
  EXPECT_FALSE(owner.lastIniGiven);
  EXPECT_FALSE(cfg->SaveSettings());
  owner.result = true;
  EXPECT_TRUE(cfg->SaveSettings());
  EXPECT_EQ(owner.calls, (std::vector<int>{soLoad, 100, soSave, soSave}));

  TDataSourceCfg orphan(nullptr);
  EXPECT_NO_THROW(orphan.LoadSettings());
  EXPECT_FALSE(orphan.SaveSettings());
}

}  // namespace
}  // namespace zonte
