#include "settings/proxy_object.h"

namespace zonte {

void TProxyCodeCustomObject::AssignTo(TPersistent&) const {}

TProxyCodeObject::TProxyCodeObject(TComponent* owner) : TProxyCodeCustomObject(owner) {}

const PropertyTable& TProxyCodeObject::ClassProperties() {
  using P = Published<TProxyCodeObject>;
  using O = TProxyCodeObject;
  static const PropertyTable kTable = [] {
    PropertyTable t = TComponent::ClassProperties();
    auto integer = [&t](const char* name, int32_t O::*field) {
      t.push_back(P::Integer(
          name, [field](const O& o) { return o.*field; },
          [field](O& o, int32_t v) { o.*field = v; }));
    };
    auto boolean = [&t](const char* name, bool O::*field) {
      t.push_back(P::Boolean(
          name, [field](const O& o) { return o.*field; }, [field](O& o, bool v) { o.*field = v; }));
    };
    auto text = [&t](const char* name, std::string O::*field) {
      t.push_back(P::String(
          name, [field](const O& o) { return o.*field; },
          [field](O& o, const std::string& v) { o.*field = v; }));
    };
    integer("Left", &O::Left);
    integer("Top", &O::Top);
    integer("Width", &O::Width);
    integer("Height", &O::Height);
    integer("gbFormat_ItemIndex", &O::gbFormat_ItemIndex);
    boolean("chkCompact_Checked", &O::chkCompact_Checked);
    boolean("chkAddLeading_Checked", &O::chkAddLeading_Checked);
    text("edtAddLeading_Text", &O::edtAddLeading_Text);
    boolean("chkSetItem_Checked", &O::chkSetItem_Checked);
    text("edtItem_Text", &O::edtItem_Text);
    boolean("chkSendDataSource_Checked", &O::chkSendDataSource_Checked);
    text("edtDataSource_Text", &O::edtDataSource_Text);
    t.push_back(P::StringList(
        "edtVars_Lines", [](const O& o) { return o.edtVars_Lines(); },
        [](O& o, const std::vector<std::string>& lines) { o.edtVars_Lines() = lines; }));
    return t;
  }();
  return kTable;
}

void TProxyCodeObject::Assign(const TPersistent* source) {
  TPersistent::Assign(source);  // fails for a missing or foreign source
  const auto* other = dynamic_cast<const TProxyCodeObject*>(source);
  if (other == nullptr) RaiseAssignError(source);
  if (other == this) return;
  Left = other->Left;
  Top = other->Top;
  Width = other->Width;
  Height = other->Height;
  gbFormat_ItemIndex = other->gbFormat_ItemIndex;
  chkCompact_Checked = other->chkCompact_Checked;
  chkAddLeading_Checked = other->chkAddLeading_Checked;
  edtAddLeading_Text = other->edtAddLeading_Text;
  chkSetItem_Checked = other->chkSetItem_Checked;
  edtItem_Text = other->edtItem_Text;
  chkSendDataSource_Checked = other->chkSendDataSource_Checked;
  edtDataSource_Text = other->edtDataSource_Text;
  vars_.assign(other->vars_.begin(), other->vars_.end());
}

TDataSourceCfg::TDataSourceCfg(TComponent* owner) : TProxyCodeObject(owner) {}

void TDataSourceCfg::LoadSettings() {
  auto* owner = dynamic_cast<TSettingsOwner*>(Owner());
  if (owner == nullptr) return;
  std::vector<std::string> map = owner->SettingsMap();
  owner->SettingsOperation(soLoad, &map, this, nullptr);
  owner->ApplySettings(*this);
}

bool TDataSourceCfg::SaveSettings() {
  auto* owner = dynamic_cast<TSettingsOwner*>(Owner());
  if (owner == nullptr) return false;
  std::vector<std::string> map = owner->SettingsMap();
  return owner->SettingsOperation(soSave, &map, this, nullptr);
}

}  // namespace zonte
