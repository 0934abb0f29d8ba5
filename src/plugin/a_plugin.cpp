#include "plugin/a_plugin.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "common/text.h"
#include "encoding/csv_format.h"
#include "encoding/neutral_value.h"
#include "encoding/zonter.h"
#include "framework/call_snapshot.h"
#include "framework/data_source_id.h"
#include "framework/host_link.h"
#include "framework/plugin_registry.h"
#include "params/params_list.h"
#include "platform/platform.h"

namespace zonte {

namespace {

constexpr uint8_t kModuleTypeEncoder = 5;

// The data-source identifier rides in the string list's object slot; it is
// never dereferenced and the list never frees it.
TObject* IdAsObject(uint32_t id) { return reinterpret_cast<TObject*>(static_cast<uintptr_t>(id)); }
uint32_t ObjectAsId(TObject* object) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}

// The log line of one send: "%d" takes the byte count, "%s" the name, "%%"
// gives a percent sign; a translated text may put them in either order.
std::string FormatRedirectLine(const std::string& pattern, size_t bytes, const std::string& name) {
  std::string out;
  out.reserve(pattern.size() + name.size() + 12);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      char f = pattern[i + 1];
      if (f == 'd') {
        out += std::to_string(bytes);
        ++i;
        continue;
      }
      if (f == 's') {
        out += name;
        ++i;
        continue;
      }
      if (f == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Takes the exclusive lock of an instance for a scope.
class TExclusiveGuard {
 public:
  explicit TExclusiveGuard(TtovPlugin& plugin) : plugin_(plugin) { plugin_.BeginExclusive(); }
  ~TExclusiveGuard() { plugin_.EndExclusive(); }
  TExclusiveGuard(const TExclusiveGuard&) = delete;
  TExclusiveGuard& operator=(const TExclusiveGuard&) = delete;

 private:
  TtovPlugin& plugin_;
};

}  // namespace

TaPlugin::TaPlugin(TPluginCallRecord* record, uint32_t moduleHandle)
    : TtovPlugin(record, moduleHandle) {
  OnCreate = TPluginNotifyEvent::Of<&TaPlugin::tovPluginCreate>(this);
}

TaPlugin::~TaPlugin() { FreeSettings(); }

void TaPlugin::tovPluginCreate(TtovPlugin*) {
  Description = "Zonte";
  LogTitle = "Zonte";
  ModuleType = 1u << kModuleTypeEncoder;
  informationByte = 1;
  moduleVersion = 5.0f;

  OnShowOptionsDialog = TShowOptionsDialogEvent::Of<&TaPlugin::tovPluginShowOptionsDialog>(this);
  OnLoad = TPluginCallEvent::Of<&TaPlugin::tovPluginLoad>(this);
  OnUnload = TPluginCallEvent::Of<&TaPlugin::tovPluginUnload>(this);
  OnSaveSettingsNow = TPluginNotifyEvent::Of<&TaPlugin::tovPluginSaveSettingsNow>(this);
  OnLoadSettingsNow = TPluginNotifyEvent::Of<&TaPlugin::tovPluginLoadSettingsNow>(this);
  OnProcessData = TPluginCallEvent::Of<&TaPlugin::tovPluginProcessData>(this);

  TextResources = new TTextResources(this);
  ApplyTranslation(TextResources);

  Properties = CreatePropertiesHolder(this);
}

void TaPlugin::tovPluginShowOptionsDialog(TtovPlugin*, TPluginCallRecord*, bool& result) {
  // The host builds the dialog from the exported form description.
  result = true;
}

void TaPlugin::tovPluginLoad(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  DataSources.Clear();
  ExportVars.Clear();
  OutputItemName.clear();
  FreeSettings();
  Settings = new TDataSourceCfg(this);
  Settings->LoadSettings();
}

void TaPlugin::tovPluginUnload(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  FreeSettings();
  ApplySettingsFrom(nullptr);
}

void TaPlugin::tovPluginSaveSettingsNow(TtovPlugin*) {
  if (Settings) Settings->SaveSettings();
}

void TaPlugin::tovPluginLoadSettingsNow(TtovPlugin*) {
  if (Settings) Settings->LoadSettings();
}

void TaPlugin::FreeSettings() {
  TDataSourceCfg* settings = std::exchange(Settings, nullptr);
  delete settings;  // the component leaves its owner as it goes
}

bool TaPlugin::SettingsOperation(int operation, std::vector<std::string>* map, TComponent* root,
                                 const std::string* iniFile) {
  return TtovPlugin::SettingsOperation(operation, map, nullptr, iniFile, root);
}

std::vector<std::string> TaPlugin::SettingsMap() const {
  return Properties ? Properties->Strings() : ControlMapLines();
}

void TaPlugin::ApplySettings(TDataSourceCfg& settings) { ApplySettingsFrom(&settings); }

void TaPlugin::ApplySettingsFrom(TDataSourceCfg* settings) {
  TExclusiveGuard exclusive(*this);
  DataSources.Clear();
  OutputItemName.clear();
  TrailingText.clear();
  ExportVars.Clear();
  run_ = TRunSettings{};
  run_.compact = run_.addTrailing = run_.setItem = false;
  if (!settings) return;

  if (settings->chkAddLeading_Checked) TrailingText = DecodeCharCodes(settings->edtAddLeading_Text);
  if (settings->chkSetItem_Checked) OutputItemName = settings->edtItem_Text;
  if (settings->chkSendDataSource_Checked) {
    for (const std::string& part : SplitByChar(settings->edtDataSource_Text, ';')) {
      std::string name = Trim(part);
      if (!name.empty()) DataSources.AddObject(name, IdAsObject(DataSourceIdOf(name)));
    }
  }
  for (const std::string& line : settings->edtVars_Lines()) {
    std::string trimmed = Trim(line);
    if (!trimmed.empty()) ExportVars.Add(new encoding::TVarExportItem(trimmed));
  }
  run_.formatIndex = settings->gbFormat_ItemIndex;
  run_.compact = settings->chkCompact_Checked;
  run_.addTrailing = settings->chkAddLeading_Checked;
  run_.setItem = settings->chkSetItem_Checked;
  run_.sendDataSource = settings->chkSendDataSource_Checked;
}

void TaPlugin::tovPluginProcessData(TtovPlugin*, TPluginCallRecord* record, int32_t& result) {
  result = 0;
  IntfRef<ItovParamsList_> in = SlotInterface(record->InSlot);
  if (!in) {
    // No list to work on: the host gets its input back unchanged.
    record->OutSlot = record->InSlot;
    return;
  }

  TtovParamsList list;
  std::exception_ptr failure;
  BeginExclusive();
  try {
    list.LoadFromIntf(in.Get());
    ProcessPackets(list);
  } catch (...) {
    failure = std::current_exception();
  }
  EndExclusive();
  // The list goes back with every change made to it, also after a failure;
  // it is freed right afterwards, so its items may move.
  ReturnParams(record, &list, {}, false, true);
  if (failure) std::rethrow_exception(failure);
}

void TaPlugin::ProcessPackets(TtovParamsList& list) {
  const bool work = (run_.setItem && !OutputItemName.empty()) ||
                    (run_.sendDataSource && DataSources.Count() > 0);
  if (!work) return;

  const int32_t format = run_.formatIndex;
  const bool proprietary = static_cast<uint32_t>(format) >= 3;
  encoding::TZonter zonter(format == 0 ? encoding::kZonterJson
                           : format == 1 ? encoding::kZonterXmlRpc
                                         : encoding::kZonterCsv);
  zonter.PathDelimiter = "/";
  const encoding::TFormatSettings& formatSettings = encoding::DefaultFormatSettings();
  const encoding::TOpcCsvFormat& csvFormat = encoding::DefaultCsvFormat();

  std::string packetText;
  auto encodeValue = [&](std::string_view name, const ole::RawVariant& value) {
    try {
      if (proprietary) {
        if (!packetText.empty()) packetText += ';';
        if (encoding::IsHostNeutral(value)) {
          encoding::AppendProprietaryItem(packetText, name, value, formatSettings, csvFormat);
        } else {
          ole::Variant neutral = encoding::HostNeutralCopy(value);
          encoding::AppendProprietaryItem(packetText, name, neutral, formatSettings, csvFormat);
        }
      } else {
        zonter.AddValue(name, value);
      }
    } catch (...) {
      // A value that cannot be encoded is left out; the packet goes on.
    }
  };

  const bool allItems = ExportVars.Count() == 0;
  int32_t start = 0;
  int32_t last = 0;
  bool endsWithMarker = false;
  while (list.NextPacket(start, last, endsWithMarker)) {
    if (allItems) {
      for (int32_t i = start; i <= last; ++i) {
        TtovParamsListItem* item = list.Items(i);
        if (!item || item->IsRowMarker() || IsStandardItem(item->Name())) continue;
        encodeValue(item->Name(), item->Value());
      }
    } else {
      auto vars = ExportVars.ReadLocked();
      for (int v = 0; v < vars->Count(); ++v) {
        const encoding::TVarExportItem& var = *vars->Items(v);
        ole::Variant value;
        if (TtovParamsListItem* item = list.FindItem(var.SourceName(), start, last)) {
          value = item->GetValue();
          if (var.VarType() != 0) {
            ole::Variant converted;
            if (ole::ChangeType(item->Value(), static_cast<ole::VarType>(var.VarType()),
                                converted)) {
              value = std::move(converted);
            }
          }
        } else {
          value = ole::Variant::Null();
        }
        encodeValue(var.NewName().empty() ? var.SourceName() : var.NewName(), value);
      }
    }

    if (!proprietary) zonter.Generate(run_.compact, packetText);
    if (run_.addTrailing && !TrailingText.empty()) packetText += TrailingText;

    if (!OutputItemName.empty()) {
      // Through a wide string of the full length: an 8-bit string value would
      // end at the first zero byte, which an XML-RPC text may hold.
      ole::Variant text = ole::Variant::FromWide(platform::AnsiToWide(packetText));
      if (TtovParamsListItem* item = list.FindItem(OutputItemName, start, last)) {
        item->SetValue(text);
      } else if (list.Insert(last, OutputItemName, text)) {
        ++last;
      }
    }

    if (!packetText.empty()) {
      auto sources = DataSources.ReadLocked();
      for (int s = 0; s < sources->Count(); ++s) {
        WriteLog(2, FormatRedirectLine(TextResources->RedirectingBytes, packetText.size(),
                                       sources->Strings(s)),
                 false);
        SendData(*this, 0, ObjectAsId(sources->Objects(s)), 0, packetText.data(),
                 static_cast<uint32_t>(packetText.size()));
      }
    }
    packetText.clear();
    start = last + 1;
  }
}

void RegisterZontePlugin() { RegisterPluginClass<TaPlugin>(); }

}  // namespace zonte
