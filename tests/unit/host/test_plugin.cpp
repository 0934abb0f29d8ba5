/*
 * Wires every event slot of the TtovPlugin base to this class's handlers, so each host call
 * appends a name to fired and then runs the test's optional std::function, which may set the
 * result or throw. A static counter tracks how many instances exist. Log capture swaps the
 * services' writeLog for a lambda that appends to a mutex-guarded process-wide vector, and TakeLog
 * drains that vector. The free helpers build call records and params lists and read item values
 * back as text for assertions.
 */
#include "test_plugin.h"

#include <mutex>

#include "framework/params_access.h"

namespace zonte::testing {

// Goes up in the constructor and down in the destructor, so it always equals the number of
// instances alive.
int TTestPlugin::liveCount = 0;

TTestPlugin::TTestPlugin(TPluginCallRecord* record, uint32_t moduleHandle)
    : TtovPlugin(record, moduleHandle) {
  ++liveCount;
  // Each slot is bound to this instance; the handlers record the event first and only then call
  // the test's callback.
  OnLoad = TPluginCallEvent::Of<&TTestPlugin::Load>(this);
  OnUnload = TPluginCallEvent::Of<&TTestPlugin::Unload>(this);
  OnProcessData = TProcessDataEvent::Of<&TTestPlugin::Process>(this);
  OnCommand = TPluginCommandEvent::Of<&TTestPlugin::Command>(this);
  OnEvent = TPluginEventEvent::Of<&TTestPlugin::Event>(this);
  // These events have no member handler: a lambda that captures nothing gets this as its void*
  // context and casts it back to record the name.
  OnSaveSettingsNow = TPluginNotifyEvent::Of(
      [](void* self, TtovPlugin*) { static_cast<TTestPlugin*>(self)->Notify("SaveSettingsNow"); },
      this);
  OnLoadSettingsNow = TPluginNotifyEvent::Of(
      [](void* self, TtovPlugin*) { static_cast<TTestPlugin*>(self)->Notify("LoadSettingsNow"); },
      this);
  OnGetItems = TPluginNotifyEvent::Of(
      [](void* self, TtovPlugin*) { static_cast<TTestPlugin*>(self)->Notify("GetItems"); }, this);
  OnItemsChanged = TPluginNotifyEvent::Of(
      [](void* self, TtovPlugin*) { static_cast<TTestPlugin*>(self)->Notify("ItemsChanged"); },
      this);
  OnStateChanged = TStateChangedEvent::Of(
      [](void* self, TtovPlugin*, uint8_t types) {
        auto* plugin = static_cast<TTestPlugin*>(self);
        // Stored before Notify, so a test that sees "StateChanged" in fired can also read the
        // types; a later call overwrites the value.
        plugin->stateChangedTypes = types;
        plugin->Notify("StateChanged");
      },
      this);
}

TTestPlugin::~TTestPlugin() {
  --liveCount;
}

void TTestPlugin::ClearEvents() {
  // Clears each of the ten slots the constructor set; they are grouped by slot type because a
  // braced list of pointers needs one element type.
  for (auto* slot : {&OnLoad, &OnUnload}) slot->Clear();
  OnProcessData.Clear();
  OnCommand.Clear();
  OnEvent.Clear();
  for (auto* slot : {&OnSaveSettingsNow, &OnLoadSettingsNow, &OnGetItems, &OnItemsChanged})
    slot->Clear();
  OnStateChanged.Clear();
}

void TTestPlugin::Load(TtovPlugin*, TPluginCallRecord* record, int32_t& result) {
  // The name is recorded before onLoad runs, so it shows up in fired even when the callback
  // throws.
  Notify("Load");
  if (onLoad) onLoad(record, result);
}

void TTestPlugin::Unload(TtovPlugin*, TPluginCallRecord* record, int32_t& result) {
  Notify("Unload");
  if (onUnload) onUnload(record, result);
}

void TTestPlugin::Process(TtovPlugin*, TPluginCallRecord* record, const TProcessingSnapshot&,
                          int32_t& result) {
  Notify("ProcessData");
  // Copied before onProcess runs, so these hold what the host passed in rather than what the
  // callback later writes.
  seenInSlot = record->InSlot;
  seenCallFlags = record->CallFlags;
  if (onProcess) onProcess(record, result);
}

void TTestPlugin::Command(TtovPlugin*, const std::string& name, TPluginCallRecord* record,
                          int32_t& result) {
  // Commands and events are recorded with a prefix and their name, for example "Command:X", not
  // through Notify.
  fired.push_back("Command:" + name);
  if (onCommand) onCommand(name, record, result);
}

void TTestPlugin::Event(TtovPlugin*, const std::string& type, TPluginCallRecord* record,
                        int32_t& result) {
  fired.push_back("Event:" + type);
  if (onEvent) onEvent(type, record, result);
}

namespace {
// Every read or write of gLog happens under gLogLock.
std::mutex gLogLock;
std::vector<TLoggedLine> gLog;
}  // namespace

void CaptureLog() {
  PluginServices().writeLog = [](TtovPlugin& plugin, int level, const std::string& text, bool) {
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog.push_back({&plugin, level, text});
  };
  // Drains lines left over from earlier tests, so the capture starts empty.
  TakeLog();
}

std::vector<TLoggedLine> TakeLog() {
  std::lock_guard<std::mutex> guard(gLogLock);
  // Swaps in an empty vector under the lock, so each captured line is returned exactly once.
  return std::exchange(gLog, {});
}

uint32_t Address(const void* pointer) {
  // Keeps only the low 32 bits, so the result names the object only where its address fits in 32
  // bits.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

TPluginCallRecord MakeRecord(const void* params, uint32_t instance) {
  // Value-initialised, so every field not set below is zero.
  TPluginCallRecord record{};
  record.Size = kCallRecordSize;
  record.Params = Address(params);
  record.Instance = instance;
  return record;
}

// The caller takes ownership of the returned list; nothing here deletes it.
TtovParamsList* NewList(std::initializer_list<std::pair<std::string, std::string>> items) {
  auto* list = new TtovParamsList;
  for (const auto& [name, value] : items) list->Add(name, ole::Variant::FromAnsi(value));
  return list;
}

std::string TextOf(const TtovParamsList& list, const std::string& name) {
  const TtovParamsListItem* item = list.FindItem(name);
  // A sentinel that tells an absent item apart from an item whose value is empty text.
  if (item == nullptr) return "<none>";
  return VariantText(item->Value());
}

}  // namespace zonte::testing
