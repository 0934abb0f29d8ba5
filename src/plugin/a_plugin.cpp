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

}  // namespace

struct TaPlugin::TCallWork {
  TPacketTable table;
  std::unique_ptr<encoding::TZonter> zonter;
  bool zonterCompact = true;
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

TSettingValues TSettingValues::Of(const TDataSourceCfg& settings) {
  TSettingValues values;
#define ZONTE_COPY_Integer(property) values.property = settings.property;
#define ZONTE_COPY_Boolean(property) values.property = settings.property;
#define ZONTE_COPY_Text(property) values.property = settings.property;
#define ZONTE_COPY_Lines(property) values.property = settings.property();
#define ZONTE_COPY(kind, property, value, path, stored) ZONTE_COPY_##kind(property)
#define ZONTE_NO_COPY(text)
  ZONTE_SETTINGS(ZONTE_COPY, ZONTE_NO_COPY)
#undef ZONTE_NO_COPY
#undef ZONTE_COPY
#undef ZONTE_COPY_Lines
#undef ZONTE_COPY_Text
#undef ZONTE_COPY_Boolean
#undef ZONTE_COPY_Integer
  return values;
}

TaPlugin::TaPlugin(TPluginCallRecord* record, uint32_t moduleHandle)
    : TtovPlugin(record, moduleHandle) {
  OnCreate = TPluginNotifyEvent::Of<&TaPlugin::tovPluginCreate>(this);
  // From here on every snapshot of this instance is a TRunSettings: the
  // framework's constructor published one of its own kind.
  PublishSnapshot();
}

TaPlugin::~TaPlugin() {
  delete std::exchange(Settings, nullptr);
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
  OnProcessData = TProcessDataEvent::Of<&TaPlugin::tovPluginProcessData>(this);

  TextResources = new TTextResources(this);
  ApplyTranslation(TextResources);

  ControlMap = CreatePropertiesHolder(this);
  PublishSnapshot();  // with the translated texts
}

void TaPlugin::tovPluginShowOptionsDialog(TtovPlugin*, TPluginCallRecord*, bool& result) {
  // The host builds the dialog from the exported form description.
  result = true;
}

// The settings object and the snapshot change under the command lock, in
// which every handler below runs; processing reads only the snapshot it took.
// A new settings object is loaded and applied before it replaces the old one:
// a LOAD that fails leaves the instance as it was.
void TaPlugin::tovPluginLoad(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  std::unique_ptr<TDataSourceCfg> fresh(new TDataSourceCfg(this));
  fresh->LoadSettings();  // publishes the snapshot made from it
  delete std::exchange(Settings, fresh.release());
}

void TaPlugin::tovPluginUnload(TtovPlugin*, TPluginCallRecord*, int32_t&) {
  PublishSnapshot(MakeRunSettings(nullptr));
  delete std::exchange(Settings, nullptr);  // the component leaves its owner as it goes
}

// A save that lost anything fails, so that the command (or UNLOAD) that
// asked for it says so; the lines of each value or file lost are logged.
void TaPlugin::tovPluginSaveSettingsNow(TtovPlugin*) {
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
  if (Settings) Settings->LoadSettings();
}

bool TaPlugin::SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                                 const std::string* iniFile, TComponent* root) {
  return TtovPlugin::SettingsOperation(operation, map, nullptr, iniFile, root);
}

std::vector<std::string> TaPlugin::SettingsMap() const {
  return ControlMap ? ControlMap->Strings() : ControlMapLines();
}

void TaPlugin::ApplySettings(TDataSourceCfg& settings) {
  PublishSnapshot(MakeRunSettings(&settings));
}

std::shared_ptr<TProcessingSnapshot> TaPlugin::BuildSnapshot() const {
  return MakeRunSettings(Settings);
}

std::shared_ptr<TRunSettings> TaPlugin::MakeRunSettings(const TDataSourceCfg* settings) const {
  auto run = std::make_shared<TRunSettings>();
  FillSnapshot(*run);
  if (TextResources != nullptr) run->redirectingBytes = TextResources->RedirectingBytes;
  if (settings == nullptr) return run;
  run->loaded = true;
  run->values = TSettingValues::Of(*settings);
  const TSettingValues& values = run->values;
  run->format = encoding::OutputFormatOf(values.gbFormat_ItemIndex);
  // The settings named "AddLeading" (check box and edit field) hold the
  // trailing text; their names are stored names and stay.
  if (values.chkAddLeading_Checked) run->trailing = DecodeCharCodes(values.edtAddLeading_Text);
  if (values.chkSetItem_Checked) run->outputItem = values.edtItem_Text;
  run->outputKey = platform::AnsiLowerCase(run->outputItem);
  if (values.chkSendDataSource_Checked) {
    for (const std::string& part : SplitByChar(values.edtDataSource_Text, ';')) {
      std::string name = Trim(part);
      if (!name.empty()) run->dataSources.push_back({name, DataSourceIdOf(name)});
    }
  }
  for (const std::string& line : values.edtVars_Lines) {
    std::string trimmed = Trim(line);
    if (!trimmed.empty())
      run->exportVars.push_back(std::make_unique<const encoding::TVarExportItem>(trimmed));
  }
  return run;
}

void TaPlugin::tovPluginProcessData(TtovPlugin*, TPluginCallRecord* record,
                                    const TProcessingSnapshot& snapshot, int32_t& result) {
  result = 0;
  IntfRef<ItovParamsList_> wrapped;  // for a list object no snapshot wrapped
  ItovParamsList_* in = SlotInterfaceInCall(record->InSlot);
  if (in == nullptr) in = (wrapped = SlotInterface(record->InSlot)).Get();
  if (in == nullptr) {
    // No list to work on: the host gets its input back unchanged.
    record->OutSlot = record->InSlot;
    return;
  }
  // Every snapshot of a TaPlugin is one (see the constructor).
  const auto& run = static_cast<const TRunSettings&>(snapshot);

  TWorkForCall work(spareWork_);
  TPacketTable& table = (*work).table;
  std::exception_ptr failure;
  try {
    table.Load(in);
    ProcessPackets(run, *work);
  } catch (...) {
    failure = std::current_exception();
  }
  // The items go back with every change made to them, also after a failure.
  ReturnParams(record, table);
  if (failure) std::rethrow_exception(failure);
}

encoding::TZonter* TaPlugin::EncoderForCall(const TRunSettings& run, TCallWork& work) {
  const encoding::TOutputFormat kind = run.format;
  const bool compact = run.values.chkCompact_Checked;
  // Compact XML-RPC text switches an encoder's indentation off for good.
  if (work.zonter && work.zonter->Kind() == kind && work.zonterCompact == compact) {
    work.zonter->Reset();
  } else {
    work.zonter = std::make_unique<encoding::TZonter>(kind);
    work.zonter->PathDelimiter = "/";
    work.zonterCompact = compact;
  }
  return work.zonter.get();
}

void TaPlugin::ProcessPackets(const TRunSettings& run, TCallWork& work) {
  const bool assign = !run.outputItem.empty();
  const bool send = !run.dataSources.empty();
  if (!assign && !send) return;

  encoding::TZonter* zonter =
      run.format == encoding::kProprietaryFormat ? nullptr : EncoderForCall(run, work);
  TPacketTable& table = work.table;
  // The same output item for every packet that has none.
  if (assign) table.SetInsertName(run.outputItem, run.outputKey);
  int32_t start = 0;
  int32_t last = 0;
  bool endsWithMarker = false;
  int32_t outputAt = -1;  // the packet's output item
  while (table.NextPacket(start, last, endsWithMarker, run.outputKey, outputAt)) {
    const std::string_view text = EncodePacket(run, work, start, last, zonter);
    if (assign) PlaceText(run, table, last, outputAt, text);
    if (send && text.size() + run.trailing.size() > 0) SendText(run, work, text);
    start = last + 1;
  }
}

std::string_view TaPlugin::EncodePacket(const TRunSettings& run, TCallWork& work, int32_t start,
                                        int32_t last, encoding::TZonter* zonter) {
  const TPacketTable& table = work.table;
  std::string& proprietaryText = work.packetText;
  proprietaryText.clear();
  // Inlined where it is used: it runs for every value of every packet.
  auto encodeValue = [&](std::string_view name, const ole::RawVariant& value)
      __attribute__((always_inline)) {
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

  if (run.exportVars.empty()) {
    table.EachValue(
        start, last,
        [&](std::string_view name, const ole::RawVariant& value) __attribute__((always_inline)) {
          if (MayBeStandardItem(name) && IsStandardItem(name)) return;
          encodeValue(name, value);
        });
  } else {
    for (const auto& item : run.exportVars) {
      const encoding::TVarExportItem& var = *item;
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
  return zonter->Generate(run.values.chkCompact_Checked);
}

void TaPlugin::PlaceText(const TRunSettings& run, TPacketTable& table, int32_t last, int32_t at,
                         std::string_view text) {
  if (at >= 0)
    table.SetText(at, text, run.trailing);
  else
    table.InsertText(last, text, run.trailing);  // nothing for a blank name
}

void TaPlugin::SendText(const TRunSettings& run, TCallWork& work, std::string_view text) {
  std::string& bytes = work.sendBytes;
  bytes.assign(text);
  bytes.append(run.trailing);
  for (const TRunSettings::TDataSource& source : run.dataSources) {
    // Without the host's send entry nothing can be sent until a LOAD finds one.
    if (hostEntries.SendDataEx.load() == nullptr) {
      ReportLossOnce(kLossNoSendEntry, "PROCESS",
                     std::to_string(bytes.size()) + " bytes were not sent to " + source.name +
                         ": the host gave no send entry (ZozoRedave_SendDataEx); no text is sent "
                         "until the next LOAD");
      continue;
    }
    WriteLog(kLogNotice, FormatRedirectLine(run.redirectingBytes, bytes.size(), source.name),
             false);
    // No lock of the library is held here: the host's entry may call us back.
    SendData(*this, 0, source.id, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
}

void RegisterZontePlugin() {
  RegisterPluginClass<TaPlugin>();
}

}  // namespace zonte
