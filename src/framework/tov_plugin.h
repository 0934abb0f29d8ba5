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
#include "common/spin_lock.h"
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
// The index of a type name in kParserItemTypeNames, found when compiling.
consteval uint8_t ParserItemType(std::string_view name) {
  uint8_t index = 0;
  for (size_t start = 0; start < kParserItemTypeNames.size(); ++index) {
    const size_t bar = kParserItemTypeNames.find('|', start);
    if (kParserItemTypeNames.substr(start, bar - start) == name) return index;
    start = bar + 1;
  }
  throw "no parser item type of this name";
}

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
// the ones it does not export stay null. Written under the command lock and
// read without it (a call sends through SendDataEx): each is atomic.
struct THostEntries {
  std::atomic<void*> SendNotify{nullptr};
  std::atomic<void*> SendDataEx{nullptr};
  std::atomic<void*> DataSourceData{nullptr};
  std::atomic<void*> DataSourceState{nullptr};
  std::atomic<void*> ManageDynForm{nullptr};
};

// What a ProcessData call reads of its instance, taken once as the call
// begins: an immutable object behind a counted pointer. LOAD, UNLOAD, every
// reload and every translation build a new one and publish it; a call keeps
// the one it took however long it runs (also across the host's send entry,
// which may reload or unload the instance), so nothing it reads changes or
// goes away under it, and it holds no lock while it reads. A concrete
// plug-in derives its own with the settings its processing reads
// (TtovPlugin::BuildSnapshot).
struct TProcessingSnapshot {
  virtual ~TProcessingSnapshot() = default;
  // The messages the call writes to the log, as last translated.
  std::string MsgNoData;
  std::string MsgWriteComplete;
  std::string MsgWriteCompleteError;
};
using TSnapshotRef = std::shared_ptr<const TProcessingSnapshot>;

// Event slots; Sender is always the instance.
using TShowOptionsDialogEvent = TMethodRef<TtovPlugin*, TPluginCallRecord*, bool&>;
using TGetOptionsFormEvent =
    TMethodRef<TtovPlugin*, TPluginCallRecord*, std::string&, std::string&>;
using TPluginCommandEvent =
    TMethodRef<TtovPlugin*, const std::string&, TPluginCallRecord*, int32_t&>;
using TPluginCallEvent = TMethodRef<TtovPlugin*, TPluginCallRecord*, int32_t&>;
// ProcessData's handler also gets the snapshot the call took.
using TProcessDataEvent =
    TMethodRef<TtovPlugin*, TPluginCallRecord*, const TProcessingSnapshot&, int32_t&>;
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

  // The snapshot a ProcessData call reads (counted; never null).
  TSnapshotRef Snapshot() const;
  // Builds a new snapshot from the instance as it is now and publishes it.
  // Runs under the command lock (or while the instance is being made).
  void PublishSnapshot();
  void PublishSnapshot(TSnapshotRef snapshot) noexcept;

  // The command lock (see host/entry_points.h): EnterCommand takes it and
  // gives the command depth this makes on the calling thread (1 for a command
  // that is not nested); LeaveCommand releases it and then sends the host
  // the notices that waited for that.
  int32_t EnterCommand();
  void LeaveCommand() noexcept;
  // True on the thread that holds the command lock.
  bool HoldsCommandLock() const noexcept;
  // A notice to the host window that must wait until the command lock is
  // released (sending it would run the host's code under the lock).
  void DeferNotice(uint32_t message) noexcept;

  // Counted references: one for the registry while the instance is in it,
  // one for every entry-point call running on it. The Release that takes
  // the count to 0 frees the instance, on the thread that makes it.
  void AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept;

  // The ProcessData gate. busy counts the ProcessData calls running. A call
  // is let in only while the instance is not terminating: it counts itself
  // in and then checks TerminateNow (both atomic, in one order for every
  // thread), so a call either runs before UNLOAD has marked the instance or
  // is refused after it.
  bool EnterProcessing();
  void LeaveProcessing() noexcept { busy.fetch_sub(1, std::memory_order_acq_rel); }
  void SetTerminateNow(bool terminate);
  // What the gate waits for: calls still running on a terminating instance,
  // beyond ownCalls, those the waiting call is itself nested in.
  bool BusyAndTerminating(int32_t ownCalls = 0) const {
    return TerminateNow.load() && busy.load() > ownCalls;
  }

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

  // Each field says its guard (the locks are described in
  // host/entry_points.h):
  //   made     - set while the instance is made (constructor, creation
  //              event), read-only after it is registered;
  //   command  - read and written only under the command lock;
  //   atomic   - written under the command lock, read anywhere;
  //   gate     - atomic, changed as the gate says (EnterProcessing);
  //   own lock - a container with a lock of its own.

  // ---- Identity and state.
  uint32_t ModulePluginHandle = 0;                           // made
  uint32_t ModuleDllHandle = 0;                              // made
  std::atomic<int32_t> ModuleLoadCount{0};                   // atomic
  std::atomic<uint32_t> ModuleIndex{0};                      // atomic: wParam of the notices
  std::string itemsText;                                     // command
  std::string Description;                                   // made
  std::string LogTitle;                                      // made
  uint8_t ModuleType = 0;                                    // made
  uint8_t capabilities = 0;                                  // made
  static constexpr uint8_t kCapabilityConfigId = 1 << 2;     // LOAD reads "CONFIG-ID"
  uint8_t informationByte = 1;                               // made
  std::string ModulePath;                                    // made; with a trailing backslash
  std::string ModuleName;                                    // made
  uint32_t ModuleLoadForConfig = 0;                          // command
  std::string ApplicationFullName;                           // command
  std::string DisplayFullVersion;                            // made
  std::vector<TParserItem> parserItems;                      // command
  std::atomic<bool> TerminateNow{false};                     // gate
  TObjectListOf<TConfigDataSource> configDataSources{true};  // command
  std::string DataSourceLoadFor;                             // command
  // The texts as translated (command); processing reads its snapshot's copy.
  std::string MsgNoData = "No data for processing";
  std::string MsgWriteComplete = "Data have been processed successfully";
  std::string MsgWriteCompleteError = "Data have been processed with errors";
  float moduleVersion = 4.0f;  // made
  std::string INIFile;         // command; empty: the registry
  TRegistryRoot ModuleRegistryRoot1 = TRegistryRoot::rrHKEY_LOCAL_MACHINE;  // command
  TRegistryRoot ModuleRegistryRoot2 = TRegistryRoot::rrHKEY_CURRENT_USER;   // command
  std::string ModuleRegistryPath;                                           // command
  std::string INISectionPrefix;                                             // command
  std::array<bool, kModuleTypeCount> enabled{};                             // command
  std::string EventsSupported;                                              // command
  bool IsTemporaryLoad = false;                                             // command

  // ---- Event slots: made.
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
  TProcessDataEvent OnProcessData;
  TPluginEventEvent OnEvent;
  TPluginNotifyEvent OnLanguageChanged;
  // The data module's creation event, fired once construction is complete.
  TPluginNotifyEvent OnCreate;

  uint32_t ownerForm = 0;                  // command
  std::atomic<uint32_t> messageWindow{0};  // atomic: where the notices go
  uint32_t ParentApp = 0;                  // command
  bool dataSubscription = false;           // command
  std::atomic<int32_t> busy{0};            // gate: ProcessData calls running
  bool translated = false;                 // command
  std::unique_ptr<TWtransl> translator;    // made (own lock inside); none: no translation
  uint32_t loadThread = 0;                 // command
  std::string Language = "EN";             // command
  THostEntries hostEntries;                // atomic

  // ---- Services. The custom property bag is created on first use; once
  // destruction has begun nothing is logged any more.
  TtovPluginCustomCmdList CustomCommands;                  // made
  std::unique_ptr<TtovThreadParamsList> customProperties;  // command (created), own lock
  std::unique_ptr<TLogDataList> logData = std::make_unique<TLogDataList>(kLogCapacity);  // own lock
  std::atomic<bool> destroying{false};

 protected:
  // The snapshot of the instance as it is now. This one holds the messages;
  // a plug-in that reads more overrides it and fills its own with
  // FillSnapshot. Runs where PublishSnapshot does.
  virtual std::shared_ptr<TProcessingSnapshot> BuildSnapshot() const;
  void FillSnapshot(TProcessingSnapshot& snapshot) const;

 private:
  std::atomic<int32_t> references_{0};
  std::atomic<uint32_t> reportedLosses_{0};  // TLossCause bits reported since LOAD
  size_t lastSettingsLosses_ = 0;            // command

  // The command lock, the thread that holds it (0: none) and how deep its
  // commands are nested there; the notices waiting for its release, one bit
  // per message from kLogNoticeMessage on.
  std::recursive_mutex commandLock_;
  std::atomic<uint32_t> commandThread_{0};
  int32_t commandDepth_ = 0;  // command
  std::atomic<uint32_t> deferredNotices_{0};

  mutable TSpinLock snapshotLock_;  // the pointer below, for a copy or a swap only
  TSnapshotRef snapshot_;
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
