/*
 * Implements the plug-in instance base: the constructor reads identity and translates once, LOAD
 * and UNLOAD act only on the first load and the last unload, and ProcessCall runs one host data
 * call against the snapshot it takes at entry. The messages are copied into an immutable
 * TProcessingSnapshot swapped under a spin lock, so a running call reads them without the command
 * lock, and translating the instance republishes it. The command lock is recursive, records its
 * owning thread and depth, and sends deferred host notices only when the outermost command leaves.
 * ReturnParams hands lists and an optional text block back through the record's slots.
 */
#include "framework/tov_plugin.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "framework/call_result.h"
#include "framework/call_snapshot.h"
#include "framework/host_link.h"
#include "framework/params_access.h"
#include "framework/translator.h"
#include "params/packet_table.h"
#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// Put by ReturnParams between the old and the new text of the InSlot block, unless the old block
// already ends with it.
constexpr std::string_view kReturnSeparator = "<{[::]}>";

// Splits at the last backslash or slash: "C:\\m\\p.dll" gives "p.dll"; a path with neither is
// returned whole.
std::string FileNamePart(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "C:\\m\\p.dll" gives "C:\\m"; without a separator the result is empty, so ModulePath then
// becomes just "\\".
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The entry count of what a slot holds, or -1 when it holds no list.
int32_t SlotListCount(const TPluginDataSlot& slot) {
  // A zero value means no data at all, which is not the same as an empty list.
  if (slot.Value == 0) return -1;
  // A list object held directly is counted without any interface; a list-kind slot takes this way
  // only when its value really is such an object.
  if (slot.Kind == skParamsObject || (slot.Kind == skParamsList && IsParamsListObject(slot.Value)))
    return AsPointer<TtovParamsList>(slot.Value)->Count();
  // Otherwise an interface the call already holds is asked first, then one from SlotInterface; a
  // slot giving neither counts as holding no list.
  if (ItovParamsList_* intf = SlotInterfaceInCall(slot)) return intf->vtbl->GetCount(intf);
  IntfRef<ItovParamsList_> wrapped = SlotInterface(slot);
  return wrapped ? wrapped->vtbl->GetCount(wrapped.Get()) : -1;
}

// count must be at least 1, since the item at count - 1 is read; a null item counts as no marker.
bool LastItemIsRowMarker(ItovParamsList_* list, int32_t count) {
  IntfRef<ItovParamsListA> a = ListFlavourA(list);
  IntfRef<ItovParamsListItemA> item;
  CheckHResult(a->vtbl->GetItem(a.Get(), count - 1, item.Put()), "GetItem");
  return item && item->vtbl->IsRowMarker(item.Get()) != 0;
}

}  // namespace

// One set of services for the whole module, made on the first call; until a unit replaces a member
// it holds the default the header gives.
TPluginServices& PluginServices() {
  static TPluginServices services;
  return services;
}

TtovPlugin::TtovPlugin(TPluginCallRecord* record, uint32_t moduleHandle) : TComponent(nullptr) {
  ModuleDllHandle = moduleHandle;
  if (record != nullptr) {
    // Without a params list the load is taken as temporary; a TEMPORARY-LOAD value, when present,
    // decides instead, and a failed read keeps the first guess.
    IsTemporaryLoad = record->Params == 0;
    try {
      ole::Variant value = TParamsAccess(ParamsInterface(record)).GetValue("TEMPORARY-LOAD");
      if (!value.IsEmptyOrNull()) IsTemporaryLoad = VariantBool(value);
    } catch (const std::exception&) {
    }
  }
  std::string moduleFile = platform::ModuleFileName(moduleHandle);
  try {
    DisplayFullVersion = platform::ModuleFileVersionText(moduleHandle);
  } catch (...) {
    DisplayFullVersion.clear();
  }
  ModuleName = FileNamePart(moduleFile);
  ModulePath = DirectoryPart(moduleFile) + "\\";
  // Published before any translation so that Snapshot has something to return from the start;
  // translating the instance publishes again.
  PublishSnapshot();
  translator = CreatePluginTranslator(*this);
  // Only a translator with a language file translates; a failure is logged and the instance is
  // still marked translated.
  if (translator && !translator->LanguageFile.empty()) {
    try {
      ApplyTranslation(this);
    } catch (const std::exception& e) {
      ReportException(this, "TRANSL", e.what());
    }
    translated = true;
  }
}

const PropertyTable& TtovPlugin::ClassProperties() {
  // Built once on first use: the base class's properties followed by the three messages, under the
  // names the translator matches.
  static const PropertyTable table = [] {
    PropertyTable t = TComponent::ClassProperties();
    using P = Published<TtovPlugin>;
    t.push_back(P::String(
        "MsgNoData", [](const TtovPlugin& o) { return o.MsgNoData; },
        [](TtovPlugin& o, const std::string& v) { o.MsgNoData = v; }));
    t.push_back(P::String(
        "MsgWriteComplete", [](const TtovPlugin& o) { return o.MsgWriteComplete; },
        [](TtovPlugin& o, const std::string& v) { o.MsgWriteComplete = v; }));
    t.push_back(P::String(
        "MsgWriteCompleteError", [](const TtovPlugin& o) { return o.MsgWriteCompleteError; },
        [](TtovPlugin& o, const std::string& v) { o.MsgWriteCompleteError = v; }));
    return t;
  }();
  return table;
}

TtovPlugin::~TtovPlugin() {
  destroying = true;
}

void TtovPlugin::Release() noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
  // reference; acq_rel makes every holder's earlier writes visible to the deleting thread.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

TSnapshotRef TtovPlugin::Snapshot() const {
  // The lock covers just the copy, so the count is raised before any PublishSnapshot can swap the
  // pointer and drop the old object.
  std::lock_guard<TSpinLock> guard(snapshotLock_);
  return snapshot_;
}

void TtovPlugin::PublishSnapshot() {
  // BuildSnapshot is virtual, so a plug-in's own snapshot type is what gets published.
  PublishSnapshot(BuildSnapshot());
}

void TtovPlugin::PublishSnapshot(TSnapshotRef snapshot) noexcept {
  std::lock_guard<TSpinLock> guard(snapshotLock_);
  // The old one goes when its last call lets go of it, outside this lock
  // when a call still holds it.
  snapshot_.swap(snapshot);
}

std::shared_ptr<TProcessingSnapshot> TtovPlugin::BuildSnapshot() const {
  auto snapshot = std::make_shared<TProcessingSnapshot>();
  FillSnapshot(*snapshot);
  return snapshot;
}

// Fills only the base part, so an overriding BuildSnapshot can make its derived type and still
// share these copies.
void TtovPlugin::FillSnapshot(TProcessingSnapshot& snapshot) const {
  snapshot.MsgNoData = MsgNoData;
  snapshot.MsgWriteComplete = MsgWriteComplete;
  snapshot.MsgWriteCompleteError = MsgWriteCompleteError;
}

int32_t TtovPlugin::EnterCommand() {
  // The mutex is recursive, so a command that runs another on the same thread nests: the outer
  // call gets 1, the nested one 2.
  commandLock_.lock();
  commandThread_.store(platform::CurrentThreadId(), std::memory_order_relaxed);
  return ++commandDepth_;
}

void TtovPlugin::LeaveCommand() noexcept {
  // Depth and owning thread are reset before unlocking, so no other thread can see this thread
  // still recorded as the holder.
  const bool last = --commandDepth_ == 0;
  if (last) commandThread_.store(0, std::memory_order_relaxed);
  commandLock_.unlock();
  if (!last) return;
  // Sent only now that the lock is free: the host's window procedure may run
  // a command on this instance, from this thread or another.
  uint32_t notices = deferredNotices_.exchange(0);
  // Bit n stands for kLogNoticeMessage + n, sent lowest first: bits 0 and 3 send kLogNoticeMessage
  // and kLogNoticeMessage + 3; a notice deferred twice is sent once.
  for (uint32_t bit = 0; notices != 0; ++bit, notices >>= 1)
    if ((notices & 1) != 0) NotifyHost(*this, kLogNoticeMessage + bit);
}

bool TtovPlugin::HoldsCommandLock() const noexcept {
  // Relaxed is enough: only stores made by this thread itself can make the value equal its own id.
  return commandThread_.load(std::memory_order_relaxed) == platform::CurrentThreadId();
}

void TtovPlugin::DeferNotice(uint32_t message) noexcept {
  // Unsigned subtraction makes a message below kLogNoticeMessage wrap to a large value, so it
  // fails the test like one 32 or more above; such notices are dropped.
  const uint32_t bit = message - kLogNoticeMessage;
  if (bit < 32) deferredNotices_.fetch_or(1u << bit);
}

bool TtovPlugin::EnterProcessing() {
  // Counted in first, then checked; UNLOAD marks the instance with the same
  // sequentially consistent order: a call that does not see the mark counted
  // itself in before it was made.
  busy.fetch_add(1);
  if (!TerminateNow.load()) return true;
  // A refused call takes its count back so BusyAndTerminating does not wait for it.
  busy.fetch_sub(1);
  return false;
}

void TtovPlugin::SetTerminateNow(bool terminate) {
  TerminateNow.store(terminate);
}

void TtovPlugin::ReportLoss(std::string_view context, std::string_view text) noexcept {
  try {
    std::string line;
    if (!context.empty()) line.append("{").append(context).append("} ");
    line.append(text);
    WriteLog(kLogError, line);
  } catch (...) {
  }
}

void TtovPlugin::ReportLossOnce(uint32_t cause, std::string_view context,
                                std::string_view text) noexcept {
  // Causes share 32 bits: cause 40 masks to the bit of cause 8. fetch_or returns the bits before,
  // so a set bit means this cause was already reported; LoadPlugin clears them all.
  const uint32_t bit = 1u << (cause & 31);
  if ((reportedLosses_.fetch_or(bit) & bit) != 0) return;
  ReportLoss(context, text);
}

void TtovPlugin::WriteLog(int level, const std::string& text, bool marked) {
  // Through the log service when one is set; otherwise to the debugger output as "LogTitle: text",
  // or the bare text without a title.
  if (PluginServices().writeLog != nullptr) {
    PluginServices().writeLog(*this, level, text, marked);
    return;
  }
  platform::DebugOutput(LogTitle.empty() ? text : LogTitle + ": " + text);
}

void TtovPlugin::LogCallStack() {
  std::string stack = platform::CallStackText();
  if (!stack.empty()) WriteLog(kLogException, stack);
}

bool TtovPlugin::SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                                   const TSettingsHooks* hooks, const std::string* iniFile,
                                   TComponent* root) {
  // The location is copied from the fields on each call, so changes to them apply from the next
  // operation on.
  TSettingsLocation location;
  location.registryRoot1 = ModuleRegistryRoot1;
  location.registryRoot2 = ModuleRegistryRoot2;
  location.registryPath = ModuleRegistryPath;
  location.iniSectionPrefix = INISectionPrefix;
  location.iniFile = INIFile;
  std::vector<std::string> losses;
  const bool result = RunSettingsOperation(location, operation, map, hooks, iniFile, root, &losses);
  // Overwritten on every operation, so it reads zero after one that lost nothing.
  lastSettingsLosses_ = losses.size();
  for (const std::string& loss : losses) ReportLoss("SETTINGS", loss);
  return result;
}

std::string TtovPlugin::ReadIniFile(ItovParamsList_* params, bool store) {
  if (params == nullptr) return {};
  std::string text = VariantText(TParamsAccess(params).GetValue("INI-FILE"));
  if (store) INIFile = text;
  return text;
}

void TtovPlugin::ApplyTranslation(TComponent* component) {
  // An empty language becomes "NONE" before the translation service sees it.
  if (Language.empty()) Language = "NONE";
  if (PluginServices().translate != nullptr) PluginServices().translate(*this, component);
  // Only translating the instance itself marks it translated and republishes; other components
  // leave both alone.
  if (component != this) return;
  translated = true;
  // The messages, and whatever the plug-in's snapshot holds of its own
  // components, may read differently now.
  PublishSnapshot();
}

void TtovPlugin::ApplyLanguage(TPluginCallRecord* record) {
  ole::Variant value = TParamsAccess(ParamsInterface(record)).GetValue("LANGUAGE");
  if (value.IsEmptyOrNull()) return;
  std::string text = VariantText(value);
  // The language is the one the module's own .lng file makes its default; the
  // host's LANGUAGE cannot choose another, it can only have the translation
  // applied again by naming the language already in use.
  if (Language.empty() || text.empty() || text != Language) return;
  // Cleared here and set again by ApplyTranslation once it has run.
  translated = false;
  ApplyTranslation(this);
  if (!OnLanguageChanged.Assigned()) return;
  // A failing handler is logged under TRANSL and does not undo the translation.
  try {
    OnLanguageChanged(this);
  } catch (const std::exception& e) {
    ReportException(this, "TRANSL", e.what());
  }
}

// A LOAD changes the instance only once everything that can fail has
// succeeded: the start parameters are read first, and the load counts only
// when the plug-in's handler has loaded its settings too. A LOAD that failed
// leaves the instance unloaded, and the host can simply send it again.
int32_t TtovPlugin::LoadPlugin(TPluginCallRecord* record) {
  // A nested LOAD only counts and answers 0, reading no parameters.
  if (ModuleLoadCount > 0) {
    ++ModuleLoadCount;
    return 0;
  }
  TParamsAccess params(ParamsInterface(record));
  auto text = [&](const char* name) { return VariantText(params.GetValue(name)); };
  std::string registryPath = text("REGISTRY-PATH");
  std::string sectionPrefix = text("INI-SECTION-PREFIX");
  // The current ParentApp stays unless the host sends a HANDLE; with neither, the host module is
  // looked up by APPLICATION-NAME.
  uint32_t parentApp = ParentApp;
  ole::Variant handle = params.GetValue("HANDLE");
  if (!handle.IsEmptyOrNull()) parentApp = VariantHandle(handle);
  std::string applicationName = text("APPLICATION-NAME");
  uint32_t loadForConfig = 0;
  // CONFIG-ID is read only by plug-ins that declare kCapabilityConfigId; others load with config
  // 0.
  if (capabilities & kCapabilityConfigId) {
    ole::Variant config = params.GetValue("CONFIG-ID");
    if (!config.IsEmptyOrNull()) loadForConfig = static_cast<uint32_t>(VariantInt(config));
  }
  std::string iniFile = ReadIniFile(ParamsInterface(record), false);
  if (parentApp == 0 && !applicationName.empty())
    parentApp = static_cast<uint32_t>(platform::FindLoadedModule(applicationName));

  // Nothing below throws until the handler runs, which reads the settings
  // from where these say.
  loadThread = platform::CurrentThreadId();
  if (record != nullptr) ModuleIndex = record->ModuleIndex;
  // swap moves each new value in without a copy; the old values leave with the locals.
  ModuleRegistryPath.swap(registryPath);
  INISectionPrefix.swap(sectionPrefix);
  ParentApp = parentApp;
  ApplicationFullName.swap(applicationName);
  ModuleLoadForConfig = loadForConfig;
  INIFile.swap(iniFile);
  // With no host module known the entries are not touched.
  if (ParentApp != 0) {
    auto entry = [&](const char* name) { return platform::ModuleProcAddress(ParentApp, name); };
    hostEntries.SendNotify = entry("ZozoRedave_SendNotify");
    hostEntries.SendDataEx = entry("ZozoRedave_SendDataEx");
    hostEntries.DataSourceData = entry("ZozoRedave_DataSourceData");
    hostEntries.DataSourceState = entry("ZozoRedave_DataSourceState");
    hostEntries.ManageDynForm = entry("ZozoRedave_ManageDynForm");
  }

  int32_t result = 0;
  // A handler that throws leaves the count at 0, so the instance stays unloaded and the host can
  // LOAD again.
  if (OnLoad.Assigned()) OnLoad(this, record, result);
  ModuleLoadCount = 1;
  // Reopens the ProcessData gate that a previous UNLOAD closed.
  SetTerminateNow(false);
  reportedLosses_ = 0;
  // Tells the host window that log lines are waiting, when that service is set.
  if (PluginServices().notifyPendingLog != nullptr) PluginServices().notifyPendingLog(*this);
  return result;
}

// The last UNLOAD reads its argument before it changes anything: when that
// read fails the command answers -3 and the instance stays loaded, and goes
// on processing; once it has been read the unload cannot fail half-way (a
// failed save or handler is logged).
int32_t TtovPlugin::UnloadPlugin(TPluginCallRecord* record) {
  // E.g. after three LOADs the first two UNLOADs take the count to 2 and 1 and return 0; only the
  // third acts.
  const int32_t count = ModuleLoadCount - 1;
  if (count != 0) {
    // An UNLOAD on an unloaded instance gives -1 here, which is clamped to 0 and does nothing
    // else.
    ModuleLoadCount = count < 0 ? 0 : count;
    return 0;
  }
  // Read before anything changes: a throw here leaves the count and the gate as they were.
  std::string text = ReadIniFile(ParamsInterface(record), false);
  ModuleLoadCount = 0;
  // Closes the gate for new ProcessData calls; every module type is disabled too.
  SetTerminateNow(true);
  enabled.fill(false);

  int32_t result = 0;
  // Settings are saved only when the host names another INI file; INIFile is switched first so the
  // handler saves there, an empty name meaning the registry.
  if (text != INIFile) {
    INIFile.swap(text);
    if (OnSaveSettingsNow.Assigned()) {
      try {
        OnSaveSettingsNow(this);
      } catch (const std::exception& e) {
        ReportLoss("UNLOAD", "The settings were not saved to " +
                                 (INIFile.empty() ? std::string("the registry") : INIFile) + ": " +
                                 e.what());
      } catch (...) {
        ReportLoss("UNLOAD", "The settings were not saved: unknown failure");
      }
    }
  }
  if (OnUnload.Assigned()) {
    try {
      OnUnload(this, record, result);
    } catch (const std::exception& e) {
      ReportLoss("UNLOAD", std::string("The unload handler failed: ") + e.what());
    } catch (...) {
      ReportLoss("UNLOAD", "The unload handler failed: unknown failure");
    }
  }
  // Host window and host module are forgotten last, after the handlers that may still use them.
  messageWindow = 0;
  ParentApp = 0;
  return result;
}

int32_t TtovPlugin::ProcessCall(TPluginCallRecord* record) {
  // An invalid record is answered crDone and left untouched.
  if (!IsValidCallRecord(record)) return crDone;
  TSnapshotGuard recordSnapshot(record);
  // Taken once: every message below comes from this copy even if the instance is reloaded or
  // retranslated while the handler runs.
  const TSnapshotRef snapshot = Snapshot();
  const TProcessingSnapshot& texts = *snapshot;
  // Remembered so the end of the call can tell whether the handler put something new in InSlot.
  const uint32_t entryValue = record->InSlot.Value;
  int32_t result = crDone;
  try {
    if (record->ModuleTypes != 0) {
      // For a module that is not an input, an empty list counts as no data: 0 entries clears the
      // value, while -1 (no list) leaves it.
      if (!HasModuleType(*record, kModuleTypeInput) && SlotListCount(record->InSlot) == 0)
        record->InSlot.Value = 0;
      bool fire = true;
      // A writer with no data logs MsgNoData, when set, and skips its handler.
      if (HasModuleType(*record, kModuleTypeWriter)) {
        if (record->InSlot.Value == 0) {
          if (!texts.MsgNoData.empty()) WriteLog(kLogError, texts.MsgNoData);
          fire = false;
        } else if (record->InSlot.Kind == skParamsList) {
          IntfRef<ItovParamsList_> in = SlotInterface(record->InSlot);
          int32_t count = in ? in->vtbl->GetCount(in.Get()) : 0;
          if (count > 0 && !LastItemIsRowMarker(in.Get(), count)) in->vtbl->AddRowMarker(in.Get());
        }
      }
      if (!fire) {
      } else if (OnProcessData.Assigned()) {
        try {
          OnProcessData(this, record, texts, result);
          // A positive result from a call that left no input data becomes crDone.
          if (result > 0 && record->InSlot.Value == 0) result = crDone;
          // Writers and storage modules log the outcome: a negative result the error message,
          // anything else the completion message, each only when non-empty.
          if (HasModuleType(*record, kModuleTypeWriter) ||
              HasModuleType(*record, kModuleTypeStorage)) {
            if (result < 0) {
              if (!texts.MsgWriteCompleteError.empty())
                WriteLog(kLogError, texts.MsgWriteCompleteError);
            } else if (!texts.MsgWriteComplete.empty()) {
              WriteLog(kLogNotice, texts.MsgWriteComplete);
            }
          }
        } catch (const std::exception& e) {
          // A throwing handler makes the call crFailed and logs the error message with the
          // exception text, only when that message is set.
          result = crFailed;
          if (!texts.MsgWriteCompleteError.empty())
            WriteLog(kLogError, texts.MsgWriteCompleteError + ": " + e.what());
        }
      } else if (HasModuleType(*record, kModuleTypeEncoder)) {
        // With no handler an encoder passes its input on unchanged by copying the whole slot into
        // OutSlot.
        std::memcpy(&record->OutSlot, &record->InSlot, sizeof(TPluginDataSlot));
      }
    }
    // Input still holding the value the call came with is cleared, used or not; a value the
    // handler put there stays for the host.
    if (record->InSlot.Value == entryValue) record->InSlot.Value = 0;
  } catch (const std::exception& e) {
    result = crFailed;
    // Failures outside the handler, such as reading the list, are logged once per instance until
    // the next LOAD.
    ReportLossOnce(lcProcessCall, "PROCESS",
                   std::string("The packets of a call were not processed: ") + e.what());
  } catch (...) {
    result = crFailed;
    ReportLossOnce(lcProcessCall, "PROCESS",
                   "The packets of a call were not processed: unknown failure");
  }
  return result;
}

void TtovPlugin::ReturnParams(TPluginCallRecord* record, TtovParamsList* list,
                              std::string_view text, bool append, bool listDisposable) {
  if (record == nullptr) return;
  IntfRef<ItovParamsList_> out = SlotInterface(record->OutSlot);
  // Without a host output list nothing is returned, not even the text.
  if (!out) return;

  if (!text.empty()) {
    TPluginDataSlot& in = record->InSlot;
    // Blocks we hand out are never freed or resized by us: the host owns them.
    uint8_t* block = nullptr;
    uint32_t oldSize = 0, newSize = 0;
    bool separator = false;
    if (in.Size > 0 && in.Value != 0 && in.Kind == skDataBlock) {
      oldSize = in.Size;
      uint8_t* old = AsPointer<uint8_t>(in.Value);
      if (append) {
        // The separator goes in only when the old block is longer than the separator and does not
        // already end with it; e.g. old 20 bytes, text 5: newSize 20 + 5 + 8 = 33.
        separator = oldSize > kReturnSeparator.size() &&
                    std::memcmp(old + oldSize - kReturnSeparator.size(), kReturnSeparator.data(),
                                kReturnSeparator.size()) != 0;
        newSize =
            oldSize + uint32_t(text.size()) + (separator ? uint32_t(kReturnSeparator.size()) : 0);
      } else {
        // Not appending drops the old content: the new block holds only text.
        oldSize = 0;
        newSize = uint32_t(text.size());
      }
      // The old block belongs to the host, even one we handed out earlier
      // (the host may have freed it and been given the same address again):
      // it is never resized or freed here; the kept part goes into a new block.
      block = static_cast<uint8_t*>(std::malloc(newSize));
      if (block != nullptr && oldSize > 0) std::memcpy(block, old, oldSize);
    } else {
      // With no block in InSlot a zeroed block of the text's size is made and the slot becomes a
      // data block.
      newSize = uint32_t(text.size());
      block = static_cast<uint8_t*>(std::calloc(newSize, 1));
      in.Kind = skDataBlock;
    }
    if (block == nullptr) throw std::bad_alloc();
    uint32_t at = oldSize;
    if (separator) {
      std::memcpy(block + at, kReturnSeparator.data(), kReturnSeparator.size());
      at += uint32_t(kReturnSeparator.size());
    }
    std::memcpy(block + at, text.data(), text.size());
    // Value and Size now describe the new block; the old one is left to the host.
    in.Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    in.Size = newSize;
  }

  record->OutSlot.Count++;
  // Without append the host's list is emptied before the items go in.
  if (!append) out->vtbl->Clear(out.Get());
  if (listDisposable) {
    // The items are moved, leaving list empty.
    MoveToIntf(*list, out.Get());
    return;
  }
  // Otherwise list is wrapped and copied, so the caller's list keeps its items.
  IntfRef<ItovParamsListA> source(TtovParamsListWrap::NewIntfA(list, true));
  CopyToIntf(AsListBase(source.Get()), out.Get(), 0, -1);
}

void TtovPlugin::ReturnParams(TPluginCallRecord* record, TPacketTable& table) {
  if (record == nullptr) return;
  IntfRef<ItovParamsList_> wrapped;  // for a list object no snapshot wrapped
  // The interface the call already holds is preferred; wrapped keeps one made by SlotInterface
  // alive until the table has handed its items back.
  ItovParamsList_* out = SlotInterfaceInCall(record->OutSlot);
  if (out == nullptr) out = (wrapped = SlotInterface(record->OutSlot)).Get();
  if (out == nullptr) return;
  record->OutSlot.Count++;
  // The host's list is always emptied first: this form never appends.
  out->vtbl->Clear(out);
  table.HandBack(out);
}

void ReportException(TtovPlugin* instance, std::string_view context,
                     std::string_view message) noexcept {
  // The report is made in the failure path, often for lack of memory: what it
  // cannot make is left out, and nothing leaves it.
  std::string text;
  try {
    // An empty context adds no braces, so the text is the message alone.
    text.append(context.empty() ? "" : "{").append(context).append(context.empty() ? "" : "} ");
    text.append(message);
  } catch (...) {
    // A failure while building leaves text empty, and the log then gets the message as given.
    text.clear();
  }
  if (instance != nullptr) {
    try {
      instance->WriteLog(kLogException, text.empty() ? std::string(message) : text);
    } catch (...) {
    }
  }
  try {
    // Goes to the debugger output even without an instance, with the call stack appended.
    platform::DebugOutput(text + ": " + platform::CallStackText());
  } catch (...) {
  }
}

const std::vector<TParserItem>& StandardParserItems() {
  // Built once; the entries follow kStandardItemNames in order, and ParserItemType resolves each
  // type name at compile time.
  static const std::vector<TParserItem> items = {
      {std::string(kStandardItemNames[0]), "Full data packet", ParserItemType("String"), ""},
      {std::string(kStandardItemNames[1]), "Data packet", ParserItemType("String"), ""},
      {std::string(kStandardItemNames[2]), "Datetime stamp", ParserItemType("DateTime"), "1"},
      {std::string(kStandardItemNames[3]), "Data source ID", ParserItemType("Integer"), ""},
      {std::string(kStandardItemNames[4]), "Data source name", ParserItemType("String"), "1"},
      {std::string(kStandardItemNames[5]), "Data source long name", ParserItemType("String"), ""},
      {std::string(kStandardItemNames[6]), "Client ID", ParserItemType("Integer"), ""},
  };
  static_assert(std::size(kStandardItemNames) == 7);
  return items;
}

bool IsStandardItem(std::string_view name, TParserItem* item) {
  // The names are upper case, so "ClientId" and "clientid" both match "CLIENTID".
  std::string key = platform::AnsiUpperCase(name);
  for (const TParserItem& standard : StandardParserItems()) {
    if (standard.Name != key) continue;
    // The match is copied out only when item is given.
    if (item != nullptr) *item = standard;
    return true;
  }
  return false;
}

}  // namespace zonte
