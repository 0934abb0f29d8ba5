#include "plugin/a_plugin.h"

#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "common/errors.h"
#include "common/text.h"
#include "encoding/csv_format.h"
#include "encoding/neutral_value.h"
#include "encoding/zonter.h"
#include "framework/call_snapshot.h"
#include "framework/data_source_id.h"
#include "framework/host_link.h"
#include "framework/plugin_registry.h"
#include "params/packet_table.h"
#include "params/params_list.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// Losses that can come back with every packet, reported once until the next LOAD.
constexpr uint32_t kLossValueLeftOut = lcFirstPluginCause;
constexpr uint32_t kLossNoSendEntry = lcFirstPluginCause + 1;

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

struct TaPlugin::TCallWork {
  TPacketTable table;
  std::unique_ptr<encoding::TZonter> zonter;
  bool zonterCompact = true;
  std::string trailing;    // the settings' trailing text as the call began
  std::string packetText;  // a packet's text in the proprietary format
  std::string sendBytes;   // a packet's text and trailing text, as sent
};

// A call's work, taken from the instance's spare or made, and put back
// emptied however the call ends.
class TaPlugin::TWorkForCall {
 public:
  explicit TWorkForCall(std::atomic<TCallWork*>& spare)
      : spare_(spare), work_(spare.exchange(nullptr)) {
    if (!work_) work_ = std::make_unique<TCallWork>();
  }
  ~TWorkForCall() {
    work_->table.Clear();
    delete spare_.exchange(work_.release());
  }
  TWorkForCall(const TWorkForCall&) = delete;
  TWorkForCall& operator=(const TWorkForCall&) = delete;
  TCallWork& operator*() { return *work_; }

 private:
  std::atomic<TCallWork*>& spare_;
  std::unique_ptr<TCallWork> work_;
};

TaPlugin::TaPlugin(TPluginCallRecord* record, uint32_t moduleHandle)
    : TtovPlugin(record, moduleHandle) {
  OnCreate = TPluginNotifyEvent::Of<&TaPlugin::tovPluginCreate>(this);
}

TaPlugin::~TaPlugin() {
  FreeSettings();
  delete spareWork_.exchange(nullptr);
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

// The runtime state and the settings object change only under the
// exclusive lock, which processing holds for its whole walk.
void TaPlugin::tovPluginLoad(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  TExclusiveGuard exclusive(*this);
  DataSources.Clear();
  ExportVars.Clear();
  OutputItemName.clear();
  FreeSettings();
  Settings = new TDataSourceCfg(this);
  Settings->LoadSettings();
}

void TaPlugin::tovPluginUnload(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  TExclusiveGuard exclusive(*this);
  FreeSettings();
  ApplySettingsFrom(nullptr);
}

// A save that lost anything fails, so that the command (or UNLOAD) that
// asked for it says so; the lines of each value or file lost are logged.
void TaPlugin::tovPluginSaveSettingsNow(TtovPlugin*) {
  TExclusiveGuard exclusive(*this);
  if (!Settings || Settings->SaveSettings()) return;
  if (LastSettingsLosses() > 0)
    throw Exception(
        "settings were lost on their way to " +
        (INIFile.empty() ? "the registry key " + ModuleRegistryPath : "the INI file " + INIFile));
  // Nothing reached the store and no value said why: no registry root could
  // be opened for writing, or the INI file's lock could not be had.
  throw Exception(INIFile.empty()
                      ? "no registry key could be opened for writing at " + ModuleRegistryPath
                      : "the INI file " + INIFile + " could not be opened");
}

void TaPlugin::tovPluginLoadSettingsNow(TtovPlugin*) {
  TExclusiveGuard exclusive(*this);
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

  TWorkForCall work(spareWork_);
  TPacketTable& table = (*work).table;
  std::exception_ptr failure;
  BeginExclusive();
  try {
    table.Load(in.Get());
    ProcessPackets(*work);
  } catch (...) {
    failure = std::current_exception();
  }
  EndExclusive();
  // The items go back with every change made to them, also after a failure.
  ReturnParams(record, table);
  if (failure) std::rethrow_exception(failure);
}

encoding::TZonter* TaPlugin::EncoderForCall(TCallWork& work) {
  const encoding::TOutputFormat kind = run_.format;
  // Compact XML-RPC text switches an encoder's indentation off for good.
  if (work.zonter && work.zonter->Kind() == kind && work.zonterCompact == run_.compact) {
    work.zonter->Reset();
  } else {
    work.zonter = std::make_unique<encoding::TZonter>(kind);
    work.zonter->PathDelimiter = "/";
    work.zonterCompact = run_.compact;
  }
  return work.zonter.get();
}

void TaPlugin::ProcessPackets(TCallWork& work) {
  const bool assign = run_.setItem && !OutputItemName.empty();
  const bool send = run_.sendDataSource && run_.dataSources > 0;
  if (!assign && !send) return;

  encoding::TZonter* zonter =
      run_.format == encoding::kProprietaryFormat ? nullptr : EncoderForCall(work);
  if (run_.addTrailing)
    work.trailing.assign(TrailingText);
  else
    work.trailing.clear();
  const std::string_view trailing = work.trailing;
  TPacketTable& table = work.table;
  int32_t start = 0;
  int32_t last = 0;
  bool endsWithMarker = false;
  while (table.NextPacket(start, last, endsWithMarker)) {
    const std::string_view text = EncodePacket(work, start, last, zonter);
    if (!OutputItemName.empty()) PlaceText(table, start, last, text, trailing);
    if (send && text.size() + trailing.size() > 0) SendText(work, text, trailing);
    start = last + 1;
  }
}

std::string_view TaPlugin::EncodePacket(TCallWork& work, int32_t start, int32_t last,
                                        encoding::TZonter* zonter) {
  const TPacketTable& table = work.table;
  std::string& proprietaryText = work.packetText;
  proprietaryText.clear();
  auto encodeValue = [&](std::string_view name, const ole::RawVariant& value) {
    try {
      if (zonter == nullptr) {
        if (!proprietaryText.empty()) proprietaryText += ';';
        encoding::AppendNeutralProprietaryItem(proprietaryText, name, value,
                                               encoding::DefaultFormatSettings(),
                                               encoding::DefaultCsvFormat());
      } else {
        zonter->AddValue(name, value);
      }
    } catch (const std::bad_alloc&) {
      throw;  // not the value's failure: the packet's text cannot be made, and the call fails
    } catch (const std::exception& e) {
      // A value that cannot be encoded is left out; the packet goes on.
      ReportLossOnce(kLossValueLeftOut, "PROCESS",
                     "The value " + std::string(name) + " was left out of a packet: " + e.what());
    } catch (...) {
      ReportLossOnce(kLossValueLeftOut, "PROCESS",
                     "The value " + std::string(name) + " was left out of a packet");
    }
  };

  if (run_.exportVariables == 0) {
    for (int32_t i = start; i <= last; ++i) {
      if (table.IsRowMarker(i)) continue;
      const std::string_view name = table.Name(i);
      if (MayBeStandardItem(name) && IsStandardItem(name)) continue;
      encodeValue(name, table.Value(i));
    }
  } else {
    auto vars = ExportVars.ReadLocked();
    for (int v = 0; v < vars->Count(); ++v) {
      const encoding::TVarExportItem& var = *vars->Items(v);
      const std::string_view name = var.NewName().empty() ? var.SourceName() : var.NewName();
      const int32_t at = table.IndexOf(var.SourceName(), start, last);
      if (at < 0) {
        encodeValue(name, ole::Variant::Null());
        continue;
      }
      ole::Variant converted;
      if (var.VarType() != 0 &&
          ole::ChangeType(table.Value(at), static_cast<ole::VarType>(var.VarType()), converted)) {
        encodeValue(name, converted);
      } else {
        // A failed conversion leaves the value as it stands.
        encodeValue(name, table.Value(at));
      }
    }
  }
  // The packet's text: the encoder's, or the items joined.
  if (zonter == nullptr) return proprietaryText;
  // A text that could not be written fails the call: neither stored nor sent.
  return zonter->Generate(run_.compact);
}

void TaPlugin::PlaceText(TPacketTable& table, int32_t start, int32_t last, std::string_view text,
                         std::string_view trailing) {
  const int32_t at = table.IndexOfKey(outputKey_, start, last);
  if (at >= 0)
    table.SetText(at, text, trailing);
  else
    table.InsertText(last, OutputItemName, outputKey_, text, trailing);
}

void TaPlugin::SendText(TCallWork& work, std::string_view text, std::string_view trailing) {
  auto sources = DataSources.ReadLocked();
  if (sources->Count() == 0) return;
  std::string& bytes = work.sendBytes;
  bytes.assign(text);
  bytes.append(trailing);
  for (int s = 0; s < sources->Count(); ++s) {
    // Without the host's send entry nothing can be sent until a LOAD finds one.
    if (hostEntries.SendDataEx == nullptr) {
      ReportLossOnce(kLossNoSendEntry, "PROCESS",
                     std::to_string(bytes.size()) + " bytes were not sent to " +
                         sources->Strings(s) +
                         ": the host gave no send entry (ZozoRedave_SendDataEx); no text is sent "
                         "until the next LOAD");
      continue;
    }
    WriteLog(kLogNotice,
             FormatRedirectLine(TextResources->RedirectingBytes, bytes.size(), sources->Strings(s)),
             false);
    SendData(*this, 0, ObjectAsId(sources->Objects(s)), 0, bytes.data(),
             static_cast<uint32_t>(bytes.size()));
  }
}

void RegisterZontePlugin() {
  RegisterPluginClass<TaPlugin>();
}

}  // namespace zonte
