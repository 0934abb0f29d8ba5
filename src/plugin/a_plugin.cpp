#include "plugin/a_plugin.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "common/byte_widen.h"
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

// The data-source identifier rides in the string list's object slot; it is
// never dereferenced and the list never frees it.
TObject* IdAsObject(uint32_t id) {
  return reinterpret_cast<TObject*>(static_cast<uintptr_t>(id));
}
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

TaPlugin::~TaPlugin() {
  FreeSettings();
  delete spareList_.exchange(nullptr);
}

void TaPlugin::tovPluginCreate(TtovPlugin*) {
  Description = "Zonte";
  LogTitle = "Zonte";
  ModuleType = ModuleTypeBit(kModuleTypeEncoder);
  informationByte = 1;
  moduleVersion = ZONTE_MODULE_VERSION;  // the project's major.minor version

  OnShowOptionsDialog = TShowOptionsDialogEvent::Of<&TaPlugin::tovPluginShowOptionsDialog>(this);
  OnLoad = TPluginCallEvent::Of<&TaPlugin::tovPluginLoad>(this);
  OnUnload = TPluginCallEvent::Of<&TaPlugin::tovPluginUnload>(this);
  OnSaveSettingsNow = TPluginNotifyEvent::Of<&TaPlugin::tovPluginSaveSettingsNow>(this);
  OnLoadSettingsNow = TPluginNotifyEvent::Of<&TaPlugin::tovPluginLoadSettingsNow>(this);
  OnProcessData = TPluginCallEvent::Of<&TaPlugin::tovPluginProcessData>(this);

  TextResources = new TTextResources(this);
  ApplyTranslation(TextResources);

  ControlMap = CreatePropertiesHolder(this);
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

bool TaPlugin::SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                                 const std::string* iniFile, TComponent* root) {
  return TtovPlugin::SettingsOperation(operation, map, nullptr, iniFile, root);
}

std::vector<std::string> TaPlugin::SettingsMap() const {
  return ControlMap ? ControlMap->Strings() : ControlMapLines();
}

void TaPlugin::ApplySettings(TDataSourceCfg& settings) {
  ApplySettingsFrom(&settings);
}

void TaPlugin::ApplySettingsFrom(TDataSourceCfg* settings) {
  TExclusiveGuard exclusive(*this);
  DataSources.Clear();
  OutputItemName.clear();
  TrailingText.clear();
  ExportVars.Clear();
  run_ = TRunSettings{};
  run_.compact = run_.addTrailing = run_.setItem = false;
  if (!settings) return;

  // The settings named "AddLeading" (check box and edit field) hold the
  // trailing text; their names are stored names and stay.
  if (settings->chkAddLeading_Checked) TrailingText = DecodeCharCodes(settings->edtAddLeading_Text);
  if (settings->chkSetItem_Checked) OutputItemName = settings->edtItem_Text;
  outputKey_ = platform::AnsiLowerCase(OutputItemName);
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
  run_.exportVariables = ExportVars.Count();
  run_.dataSources = DataSources.Count();
  run_.format = encoding::OutputFormatOf(settings->gbFormat_ItemIndex);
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

  // The list of the last call, emptied, or a new one.
  std::unique_ptr<TtovRecyclingParamsList> list(spareList_.exchange(nullptr));
  if (!list) list = std::make_unique<TtovRecyclingParamsList>();
  std::exception_ptr failure;
  BeginExclusive();
  try {
    list->LoadFromIntf(in.Get());
    ProcessPackets(*list);
  } catch (...) {
    failure = std::current_exception();
  }
  EndExclusive();
  // The list goes back with every change made to it, also after a failure;
  // it is emptied right afterwards, so its items may move.
  try {
    ReturnParams(record, list.get(), {}, false, true);
  } catch (...) {
    list->Clear();
    delete spareList_.exchange(list.release());
    throw;
  }
  list->Clear();
  delete spareList_.exchange(list.release());
  if (failure) std::rethrow_exception(failure);
}

encoding::TZonter* TaPlugin::EncoderForCall() {
  const encoding::TOutputFormat kind = run_.format;
  // Compact XML-RPC text switches an encoder's indentation off for good.
  if (zonter_ && zonter_->Kind() == kind && zonterCompact_ == run_.compact) {
    zonter_->Reset();
  } else {
    zonter_ = std::make_unique<encoding::TZonter>(kind);
    zonter_->PathDelimiter = "/";
    zonterCompact_ = run_.compact;
  }
  return zonter_.get();
}

namespace {

// The packet text as the output item's value: a wide string of the full
// length (an 8-bit string value would end at the first zero byte, which an
// XML-RPC text may hold), made from the text and the trailing characters.
ole::Variant WideText(std::string_view text, std::string_view trailing) {
  ole::Variant value;
  value.bstrVal =
      ole::SysAllocStringLen(nullptr, static_cast<uint32_t>(text.size() + trailing.size()));
  value.vt = ole::kVtBstr;
  // ASCII is the same character in every code page; anything else takes the
  // code page's way.
  bool ascii = WidenBytes(text, value.bstrVal);
  ascii &= WidenBytes(trailing, value.bstrVal + text.size());
  if (ascii) return value;
  std::string whole(text);
  whole.append(trailing);
  return ole::Variant::FromWide(platform::AnsiToWide(whole));
}

}  // namespace

void TaPlugin::ProcessPackets(TtovParamsList& list) {
  const bool work =
      (run_.setItem && !OutputItemName.empty()) || (run_.sendDataSource && run_.dataSources > 0);
  if (!work) return;

  const bool proprietary = run_.format == encoding::kProprietaryFormat;
  encoding::TZonter* zonter = proprietary ? nullptr : EncoderForCall();
  const encoding::TFormatSettings& formatSettings = encoding::DefaultFormatSettings();
  const encoding::TOpcCsvFormat& csvFormat = encoding::DefaultCsvFormat();
  const std::string_view trailing =
      run_.addTrailing ? std::string_view(TrailingText) : std::string_view();

  std::string& proprietaryText = packetText_;
  proprietaryText.clear();
  auto encodeValue = [&](std::string_view name, const ole::RawVariant& value) {
    try {
      if (proprietary) {
        if (!proprietaryText.empty()) proprietaryText += ';';
        encoding::AppendNeutralProprietaryItem(proprietaryText, name, value, formatSettings,
                                               csvFormat);
      } else {
        zonter->AddValue(name, value);
      }
    } catch (...) {
      // A value that cannot be encoded is left out; the packet goes on.
    }
  };

  // The new output items go in after the walk, all in one pass: inserting
  // each where it belongs at once would move the rest of the list once per
  // packet. Whatever happens on the way, those made so far go in.
  struct TOutputItems {
    TtovParamsList& list;
    std::vector<std::pair<int32_t, TtovParamsListItem*>>& batch;
    void Add(int32_t at, TtovParamsListItem* item) {
      try {
        batch.emplace_back(at, item);
      } catch (...) {
        delete item;
        throw;
      }
    }
    void InsertAll() { list.InsertDetached(batch); }
    ~TOutputItems() {
      try {
        InsertAll();
      } catch (...) {
        // Only when the room for them could not be had after another failure.
      }
    }
  } outputItems{list, outputBatch_};  // the batch is empty after every call

  const bool allItems = run_.exportVariables == 0;
  int32_t start = 0;
  int32_t last = 0;
  bool endsWithMarker = false;
  while (list.NextPacket(start, last, endsWithMarker)) {
    if (allItems) {
      for (int32_t i = start; i <= last; ++i) {
        TtovParamsListItem* item = list.Items(i);
        if (!item || item->IsRowMarker()) continue;
        const std::string_view name = item->Name();
        if (MayBeStandardItem(name) && IsStandardItem(name)) continue;
        encodeValue(name, item->Value());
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

    // The packet's text: the encoder's, or the items joined; the trailing
    // characters follow it.
    const std::string_view text =
        proprietary ? std::string_view(proprietaryText) : zonter->GenerateView(run_.compact);

    if (!OutputItemName.empty()) {
      ole::Variant value = WideText(text, trailing);
      const int32_t at = list.IndexOfKey(outputKey_, start, last);
      if (at >= 0) {
        list.Items(at)->SetValue(std::move(value));
      } else if (TtovParamsListItem* item =
                     list.NewDetached(OutputItemName, outputKey_, std::move(value))) {
        outputItems.Add(last, item);
      }
    }

    if (run_.sendDataSource && run_.dataSources > 0 && text.size() + trailing.size() > 0) {
      auto sources = DataSources.ReadLocked();
      if (sources->Count() > 0) {
        std::string bytes(text);
        bytes.append(trailing);
        for (int s = 0; s < sources->Count(); ++s) {
          WriteLog(kLogNotice,
                   FormatRedirectLine(TextResources->RedirectingBytes, bytes.size(),
                                      sources->Strings(s)),
                   false);
          SendData(*this, 0, ObjectAsId(sources->Objects(s)), 0, bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
        }
      }
    }
    proprietaryText.clear();
    start = last + 1;
  }
  outputItems.InsertAll();
}

void RegisterZontePlugin() {
  RegisterPluginClass<TaPlugin>();
}

}  // namespace zonte
