// TtovPlugin, what every plug-in instance is: it keeps what the host tells an
// instance (start parameters, identity, language, host window and entries),
// turns the host's calls into events for the concrete plug-in, and hands
// result lists back to the host.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/component.h"
#include "common/object.h"
#include "common/object_list.h"
#include "common/rw_lock.h"
#include "framework/call_record.h"
#include "framework/custom_commands.h"
#include "framework/log_data_list.h"
#include "framework/method_ref.h"
#include "framework/plugin_log.h"
#include "params/thread_params_list.h"
#include "settings/settings_call.h"
#include "settings/wreg.h"

namespace zonte {

class TtovPlugin;
class TtovParamsList;
class TPacketTable;
struct ItovParamsList_;

// One parser item the plug-in declares. ItemType indexes kParserItemTypeNames;
// kNoItemType means none.
struct TParserItem {
  std::string Name;
  std::string Description;
  uint8_t ItemType = 0;
  std::string Extra;
};
inline constexpr uint8_t kNoItemType = 17;
inline constexpr std::string_view kParserItemTypeNames =
    "String|Memo|Bytes|Blob|Boolean|Float|Smallint|Word|Integer|Date|Time|DateTime|DWord|Byte|"
    "Shortint|Int64|Currency|";

// A data source the host configured for this instance (SET-STATE); kept for
// the host, read by nothing else.
class TConfigDataSource : public TObject {
 public:
  std::string Line;
  int32_t Id = -1;
  std::string SecondPart;
  std::string ThirdPart;
};

// The host's exported entries, looked up by name in the host module at LOAD;
// the ones it does not export stay null.
struct THostEntries {
  void* SendNotify = nullptr;
  void* SendDataEx = nullptr;
  void* DataSourceData = nullptr;
  void* DataSourceState = nullptr;
  void* ManageDynForm = nullptr;
};

// Event slots; Sender is always the instance.
using TShowOptionsDialogEvent = TMethodRef<TtovPlugin*, TPluginCallRecord*, bool&>;
using TGetOptionsFormEvent =
    TMethodRef<TtovPlugin*, TPluginCallRecord*, std::string&, std::string&>;
using TPluginCommandEvent =
    TMethodRef<TtovPlugin*, const std::string&, TPluginCallRecord*, int32_t&>;
using TPluginCallEvent = TMethodRef<TtovPlugin*, TPluginCallRecord*, int32_t&>;
using TPluginNotifyEvent = TMethodRef<TtovPlugin*>;
using TStateChangedEvent = TMethodRef<TtovPlugin*, uint8_t>;
using TPluginEventEvent = TMethodRef<TtovPlugin*, const std::string&, TPluginCallRecord*, int32_t&>;

class TWtransl;
// One translation run over component in the instance's language (translator.cpp).
void TranslatePluginComponent(TtovPlugin& plugin, TComponent* component);

// Services that later units plug into every instance; each may be null.
// Without a log writer, log lines go to the debugger output only; without a
// translator nothing is translated.
struct TPluginServices {
  void (*writeLog)(TtovPlugin& plugin, int level, const std::string& text,
                   bool marked) = WritePluginLog;
  // Log lines are waiting when the instance is loaded: tell the host window.
  void (*notifyPendingLog)(TtovPlugin& plugin) = NotifyPendingLog;
  void (*translate)(TtovPlugin& plugin, TComponent* component) = TranslatePluginComponent;
};
TPluginServices& PluginServices();

// Losses whose cause can come back with every call or packet: each is
// reported once per instance until the next LOAD. Concrete plug-ins number
// their own causes from lcFirstPluginCause on (below 32).
enum TLossCause : uint32_t {
  lcProcessCall = 0,  // a ProcessData call failed outside the handler
  lcFirstPluginCause = 8,
};

class TtovPlugin : public TComponent {
 public:
  // record may be null; moduleHandle 0 stands for this library's own module.
  TtovPlugin(TPluginCallRecord* record, uint32_t moduleHandle);
  ~TtovPlugin() override;

  std::string ClassName() const override { return "TtovPlugin"; }
  // MsgNoData, MsgWriteComplete and MsgWriteCompleteError, for the translator.
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  // The LOAD and UNLOAD work; only the first LOAD and the last UNLOAD act.
  int32_t LoadPlugin(TPluginCallRecord* record);
  int32_t UnloadPlugin(TPluginCallRecord* record);
  // What ProcessData runs behind its gate.
  int32_t ProcessCall(TPluginCallRecord* record);
  // Hands list (and text, as a kind-4 block in InSlot) back to the host's
  // OutSlot list. The list stays with the caller; with listDisposable its
  // items may be moved out, leaving it empty (for a list about to be freed).
  void ReturnParams(TPluginCallRecord* record, TtovParamsList* list, std::string_view text,
                    bool append, bool listDisposable = false);
  // The same for a call's packet table, no text, not appending: the table's
  // items go to the host's OutSlot list as a list's would.
  void ReturnParams(TPluginCallRecord* record, TPacketTable& table);

  void BeginExclusive() { exclusiveLock_.BeginWrite(); }
  void EndExclusive() { exclusiveLock_.EndWrite(); }

  // Counted references: one for the registry while the instance is in it,
  // one for every entry-point call running on it. The Release that takes
  // the count to 0 frees the instance, on the thread that makes it.
  void AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept;

  // The ProcessData gate. busy counts the ProcessData calls running. A call
  // is let in only while the instance is not terminating; that check and
  // the count are made under the gate lock, which every change of
  // TerminateNow takes too, so a call either runs before UNLOAD has marked
  // the instance or is refused after it.
  bool EnterProcessing();
  void LeaveProcessing() noexcept { busy.fetch_sub(1, std::memory_order_acq_rel); }
  void SetTerminateNow(bool terminate);
  // What the gate waits for: calls still running on a terminating instance.
  bool BusyAndTerminating() const { return busy.load() > 0 && TerminateNow.load(); }

  void WriteLog(int level, const std::string& text, bool marked = false);
  void LogCallStack();
  // A failure that the contract swallows but that loses the user's data or
  // settings: one log line at the error level, "{context} text", where the
  // text names what was lost and why. Never fails.
  void ReportLoss(std::string_view context, std::string_view text) noexcept;
  // The same, once per instance and cause until the next LOAD.
  void ReportLossOnce(uint32_t cause, std::string_view context, std::string_view text) noexcept;
  // "INI-FILE" of params, or empty; with store it becomes INIFile.
  std::string ReadIniFile(ItovParamsList_* params, bool store);
  void ApplyLanguage(TPluginCallRecord* record);
  void ApplyTranslation(TComponent* component);

  // The settings store of this instance (registry roots and path, INI file and
  // section prefix) running one storage operation (load into root, save from
  // root, delete, key names and value names into map).
  // iniFile, when given, replaces the instance's INI file; false without a map.
  bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                         const TSettingsHooks* hooks, const std::string* iniFile, TComponent* root);
  bool LoadSettings(std::vector<std::string>* map, TComponent* root,
                    const std::string* iniFile = nullptr) {
    return SettingsOperation(soLoad, map, nullptr, iniFile, root);
  }
  // How many losses the last settings operation reported.
  size_t LastSettingsLosses() const { return lastSettingsLosses_; }
  bool SaveSettings(std::vector<std::string>* map, TComponent* root,
                    const std::string* iniFile = nullptr) {
    return SettingsOperation(soSave, map, nullptr, iniFile, root);
  }

  // ---- Identity and state.
  uint32_t ModulePluginHandle = 0;
  uint32_t ModuleDllHandle = 0;
  std::atomic<int32_t> ModuleLoadCount{0};
  uint32_t ModuleIndex = 0;
  std::string itemsText;
  std::string Description;
  std::string LogTitle;
  uint8_t ModuleType = 0;
  uint8_t capabilities = 0;  // bit 2: LOAD reads "CONFIG-ID"
  uint8_t informationByte = 1;
  std::string ModulePath;  // with a trailing backslash
  std::string ModuleName;
  uint32_t ModuleLoadForConfig = 0;
  std::string ApplicationFullName;
  std::string DisplayFullVersion;
  std::vector<TParserItem> parserItems;
  std::atomic<bool> TerminateNow{false};
  TObjectListOf<TConfigDataSource> configDataSources{true};
  std::string DataSourceLoadFor;
  std::string MsgNoData = "No data for processing";
  std::string MsgWriteComplete = "Data have been processed successfully";
  std::string MsgWriteCompleteError = "Data have been processed with errors";
  float moduleVersion = 4.0f;
  std::string INIFile;  // empty: the registry
  TRegistryRoot ModuleRegistryRoot1 = TRegistryRoot::rrHKEY_LOCAL_MACHINE;
  TRegistryRoot ModuleRegistryRoot2 = TRegistryRoot::rrHKEY_CURRENT_USER;
  std::string ModuleRegistryPath;
  std::string INISectionPrefix;
  std::array<bool, 8> enabled{};
  std::string EventsSupported;
  bool IsTemporaryLoad = false;

  // ---- Event slots.
  TShowOptionsDialogEvent OnShowOptionsDialog;
  TGetOptionsFormEvent OnGetOptionsForm;
  TPluginCommandEvent OnCommand;
  TPluginCallEvent OnLoad;
  TPluginCallEvent OnUnload;
  TPluginNotifyEvent OnSaveSettingsNow;
  TPluginNotifyEvent OnLoadSettingsNow;
  TPluginNotifyEvent OnGetItems;
  TPluginNotifyEvent OnItemsChanged;
  TStateChangedEvent OnStateChanged;
  TPluginCallEvent OnProcessData;
  TPluginEventEvent OnEvent;
  TPluginNotifyEvent OnLanguageChanged;
  // The data module's creation event, fired once construction is complete.
  TPluginNotifyEvent OnCreate;

  uint32_t ownerForm = 0;
  uint32_t messageWindow = 0;
  uint32_t ParentApp = 0;
  bool dataSubscription = false;
  std::atomic<int32_t> busy{0};  // ProcessData calls running (the gate)
  bool translated = false;
  std::unique_ptr<TWtransl> translator;  // none: nothing is translated
  uint32_t loadThread = 0;
  std::string Language = "EN";
  THostEntries hostEntries;

  // ---- Services. The custom property bag is created on first use; once
  // destruction has begun nothing is logged any more.
  TtovPluginCustomCmdList CustomCommands;
  std::unique_ptr<TtovThreadParamsList> customProperties;
  std::unique_ptr<TLogDataList> logData = std::make_unique<TLogDataList>(kLogCapacity);
  std::atomic<bool> destroying{false};

  // ---- Commands: one at a time per instance, none nested on one thread.
  std::recursive_mutex commandLock;
  std::atomic<int32_t> commandDepth{0};

 private:
  TMultiReadExclusiveWriteSynchronizer exclusiveLock_;
  std::atomic<int32_t> references_{0};
  std::mutex gateLock_;
  std::atomic<uint32_t> reportedLosses_{0};  // TLossCause bits reported since LOAD
  size_t lastSettingsLosses_ = 0;
};

// Reports an exception: "{context} message" at log level 0 of the instance
// (when given) and, with the call stack, to the debugger output.
void ReportException(TtovPlugin* instance, std::string_view context,
                     std::string_view message) noexcept;

// The seven parser items the framework knows by name; letter case ignored.
bool IsStandardItem(std::string_view name, TParserItem* item = nullptr);
const std::vector<TParserItem>& StandardParserItems();
inline constexpr std::string_view kStandardItemNames[] = {
    "FULL_DATA_PACKET", "DATA_PACKET",           "DATE_TIME_STAMP", "DATA_SOURCE_ID",
    "DATA_SOURCE_NAME", "DATA_SOURCE_FULL_NAME", "CLIENTID",
};

// A quick test before IsStandardItem: false when no standard item's name has
// the length of name, whatever its letter case.
inline bool MayBeStandardItem(std::string_view name) {
  static constexpr uint32_t kLengths = [] {
    uint32_t bits = 0;
    for (std::string_view standard : kStandardItemNames) bits |= uint32_t{1} << standard.size();
    return bits;
  }();
  return name.size() < 32 && ((kLengths >> name.size()) & 1) != 0;
}

template <class T>
TtovPlugin* CreatePluginOf(TPluginCallRecord* record, uint32_t moduleHandle) {
  std::unique_ptr<T> instance(new T(record, moduleHandle));
  if (instance->OnCreate.Assigned()) instance->OnCreate(instance.get());
  return instance.release();
}

}  // namespace zonte
