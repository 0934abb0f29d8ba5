/*
 * Runs host commands on a plugin instance. ExecutePluginCommand checks the call record, finds the
 * instance, reads TEMPORARY-LOAD and COMMAND from the params list, and passes them to
 * DispatchCommand. DispatchCommand takes the command lock through TCommandScope, returns crFailed
 * for a nested command, stores the window handles and calls RunCase. RunCase picks a built-in
 * handler by the command name, or falls back to the OnCommand event. At each level an exception is
 * reported and turned into crFailed or crRefused, so none reaches the host.
 */
#include "host/commands.h"

#include <exception>

#include "common/errors.h"
#include "common/text.h"
#include "framework/call_result.h"
#include "framework/call_snapshot.h"
#include "framework/params_access.h"
#include "framework/plugin_properties.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "platform/platform.h"

namespace zonte::host {

namespace {

// Answers cross the boundary as OLE strings: an 8-bit text value would be read
// as UTF-16 by a host's W-flavour list.
ole::Variant TextValue(const std::string& text) {
  return ole::Variant::FromWide(platform::AnsiToWide(text));
}

// Accepts an optional sign followed only by digits, with no blanks. The loop stops once the value
// passes INT32_MAX + 1, so the int64 never overflows. That +1 lets "-2147483648" through, while
// "+2147483648" fails the range check. value is written only on success.
bool ParseInteger(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
    if (result > int64_t(INT32_MAX) + 1) return false;
  }
  result = negative ? -result : result;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = int32_t(result);
  return true;
}

// Without RESULT this returns crRefused, or crFailed if a source line threw. With RESULT it
// returns crDone whatever the lines did. DATA-SOURCES-IN-CFG, when present, replaces the list, and
// each line is split at ";": "3; a ; b" gives Id 3, SecondPart "a" and ThirdPart "b".
int32_t SetState(TtovPlugin& instance, const TParamsAccess& params, TPluginCallRecord* record) {
  int32_t result = crRefused;
  ole::Variant sources = params.GetValue("DATA-SOURCES-IN-CFG");
  if (!sources.IsEmptyOrNull()) {
    instance.configDataSources.Clear();
    for (const std::string& line : SplitLines(VariantText(sources))) {
      try {
        std::vector<std::string> parts = SplitByChar(line, ';');
        int32_t id = -1;
        if (!parts.empty() && !ParseInteger(Trim(parts[0]), id)) id = -1;
        // A line whose first field is not an integer, or is -1, is skipped without a report.
        if (id == -1) continue;
        auto* source = new TConfigDataSource;
        source->Line = line;
        source->Id = id;
        source->SecondPart = parts.size() > 1 ? Trim(parts[1]) : "";
        source->ThirdPart = parts.size() > 2 ? Trim(parts[2]) : "";
        instance.configDataSources.Add(source);
      } catch (const std::exception& e) {
        result = crFailed;
        ReportException(&instance, "SETSTATE", e.what());
      }
    }
  }
  ole::Variant loadFor = params.GetValue("DATA-SOURCE-LOAD");
  if (!loadFor.IsEmptyOrNull()) instance.DataSourceLoadFor = VariantText(loadFor);
  ole::Variant state = params.GetValue("RESULT");
  if (state.IsEmptyOrNull()) return result;
  // Only 1 enables. Any other value disables every module type the record carries.
  const bool enable = VariantInt(state) == 1;
  for (int type = 0; type < kModuleTypeCount; ++type)
    if (HasModuleType(*record, type)) instance.enabled[size_t(type)] = enable;
  if (instance.OnStateChanged.Assigned()) instance.OnStateChanged(&instance, record->ModuleTypes);
  return crDone;
}

// TRestore puts INIFile back on every way out, exceptions included. saved is declared before
// restore, so the reference outlives it. On load, INIFile is restored before the save event, which
// then sees the original file. The save event runs only when NO-SAVE is absent or 0.
void SettingsNow(TtovPlugin& instance, const TParamsAccess& params, ItovParamsList_* intf,
                 bool load) {
  const std::string saved = instance.INIFile;
  struct TRestore {
    TtovPlugin& instance;
    const std::string& saved;
    ~TRestore() { instance.INIFile = saved; }
  } restore{instance, saved};
  instance.ReadIniFile(intf, true);
  if (load) {
    if (instance.OnLoadSettingsNow.Assigned()) instance.OnLoadSettingsNow(&instance);
    instance.INIFile = saved;
  }
  ole::Variant noSave = params.GetValue("NO-SAVE");
  if (instance.OnSaveSettingsNow.Assigned() && (noSave.IsEmptyOrNull() || VariantInt(noSave) == 0))
    instance.OnSaveSettingsNow(&instance);
}

// Each command name sets the result in its own way. Unmatched names with no OnCommand handler, and
// both settings commands, leave crNotHandled.
int32_t RunCase(TtovPlugin& instance, const std::string& name, TPluginCallRecord* record,
                ItovParamsList_* intf) {
  TParamsAccess params(intf);
  int32_t result = crNotHandled;
  if (name == "EVENT") {
    result = crRefused;
    ole::Variant type = params.GetValue("EVENT-TYPE");
    // No EVENT-TYPE means crRefused, and no handler means crDone. Otherwise the handler sets the
    // result, which starts at crRefused.
    if (type.IsEmptyOrNull()) return result;
    if (!instance.OnEvent.Assigned()) return crDone;
    try {
      instance.OnEvent(&instance, VariantText(type), record, result);
    } catch (const std::exception& e) {
      result = crFailed;
      ReportException(&instance, name, e.what());
    }
  } else if (name == "LOAD") {
    try {
      instance.LoadPlugin(record);
      result = crDone;
    } catch (const std::exception& e) {
      result = crFailed;
      ReportException(&instance, "LOAD", e.what());
    }
  } else if (name == "UNLOAD") {
    // Anything thrown during unload is caught here, unknown types included, and logged as a loss
    // instead of passed up.
    try {
      instance.UnloadPlugin(record);
      result = crDone;
    } catch (const std::exception& e) {
      result = crFailed;
      instance.ReportLoss("UNLOAD", std::string("The unload was not completed: ") + e.what());
    } catch (...) {
      result = crFailed;
      instance.ReportLoss("UNLOAD", "The unload was not completed: unknown failure");
    }
  } else if (name == "SET-ITEMS") {
    ole::Variant items = params.GetValue("ITEMS");
    if (!VariantIsString(items)) return crRefused;
    SetParserItems(instance, VariantText(items));
    if (instance.OnItemsChanged.Assigned()) instance.OnItemsChanged(&instance);
    result = crDone;
  } else if (name == "SET-STATE") {
    result = SetState(instance, params, record);
  } else if (name == "ITEMS") {
    // Refused unless the list already holds a RESULT item. OnGetItems runs before the items text
    // is built from the instance.
    if (!params.HasItem("RESULT")) return crRefused;
    if (instance.OnGetItems.Assigned()) instance.OnGetItems(&instance);
    instance.itemsText = ParserItemsText(instance);
    params.SetExisting("RESULT", TextValue(instance.itemsText));
    result = crDone;
  } else if (name == "EVENTS-SUPPORT") {
    params.SetExisting("RESULT", TextValue(instance.EventsSupported));
    result = crDone;
  } else if (name == "GET-MODULE-PARAMETER") {
    ole::Variant param = params.GetValue("PARAM");
    if (param.IsEmptyOrNull()) return result;
    params.SetExisting("RESULT", GetProperty(instance, VariantText(param)));
    result = crDone;
  } else if (name == "SET-MODULE-PARAMETER") {
    ole::Variant param = params.GetValue("PARAM");
    if (param.IsEmptyOrNull()) return result;
    // A missing VALUE reaches SetProperty as Null. RESULT tells whether it was handled, and the
    // command returns crDone either way.
    ole::Variant value = params.GetValueDef("VALUE", ole::Variant::Null());
    bool handled = SetProperty(instance, VariantText(param), value);
    params.SetExisting("RESULT", ole::Variant::FromBool(handled));
    result = crDone;
  } else if (name == "SAVE-SETTINGS-NOW" || name == "LOAD-SETTINGS-NOW") {
    SettingsNow(instance, params, intf, name == "LOAD-SETTINGS-NOW");
  } else if (instance.OnCommand.Assigned()) {
    try {
      instance.OnCommand(&instance, name, record, result);
    } catch (const std::exception& e) {
      result = crFailed;
      ReportException(&instance, name, e.what());
    }
  }
  return result;
}

}  // namespace

// depth_ holds what EnterCommand returns. The destructor always calls LeaveCommand, so a nested
// scope also releases its own entry.
TCommandScope::TCommandScope(TtovPlugin& instance)
    : instance_(instance), depth_(instance.EnterCommand()) {}

TCommandScope::~TCommandScope() {
  instance_.LeaveCommand();
}

int32_t DispatchCommand(TtovPlugin& instance, const std::string& name, TPluginCallRecord* record,
                        const bool* temporaryLoad) {
  try {
    TCommandScope command(instance);
    // This is set after the lock is taken and before the nested check, so a nested command still
    // sets it.
    if (temporaryLoad != nullptr) instance.IsTemporaryLoad = *temporaryLoad;
    // "Nested plugin commands are not allowed": refused with -3 and not
    // logged; the nested command never ran, so nothing of it is lost.
    if (command.Nested()) return crFailed;
    ItovParamsList_* intf = ParamsInterface(record);
    TParamsAccess params(intf);
    // The language is applied only for LOAD, before the handles are read and the case runs.
    if (name == "LOAD") instance.ApplyLanguage(record);
    // Both read before either is kept: a failed read changes neither.
    ole::Variant window = params.GetValue("MSG-PROC-HANDLE");
    ole::Variant owner = params.GetValue("OWNER-FORM");
    const uint32_t windowHandle = window.IsEmptyOrNull() ? 0 : VariantHandle(window);
    const uint32_t ownerHandle = owner.IsEmptyOrNull() ? 0 : VariantHandle(owner);
    if (!window.IsEmptyOrNull()) instance.messageWindow = windowHandle;
    if (!owner.IsEmptyOrNull()) instance.ownerForm = ownerHandle;
    return RunCase(instance, name, record, intf);
  } catch (const std::exception& e) {
    // What the command was to do (save settings, set parser items, answer)
    // did not happen; the host sees -3 and the log says why. The line is
    // made where memory may have run out: its own failure stays here.
    try {
      instance.ReportLoss(name, std::string("The command was not completed: ") + e.what());
    } catch (...) {
      instance.ReportLoss(name, "The command was not completed: out of memory");
    }
    return crFailed;
  } catch (...) {
    instance.ReportLoss(name, "The command was not completed: unknown failure");
    return crFailed;
  }
}

// name starts as "CMD?" so that failures before COMMAND is read still report a name. instance is
// declared outside the try so the catch blocks can use it; it is empty if FindInstance failed.
int32_t ExecutePluginCommand(TPluginCallRecord* record) {
  if (!IsValidCallRecord(record)) return crRefused;
  std::string name = "CMD?";
  TPluginRef instance;  // held until the command has left the instance
  try {
    instance = FindInstance(record);
    if (!instance) return crRefused;
    TSnapshotGuard snapshot(record);
    TParamsAccess params(ParamsInterface(record));
    // Empty reads as false; a value that is no Boolean (Null included)
    // leaves the flag as it was. It is kept under the command lock.
    bool temporaryLoad = false;
    bool temporaryLoadRead = false;
    try {
      ole::Variant temporary = params.GetValue("TEMPORARY-LOAD");
      temporaryLoad = temporary.vt != ole::kVtEmpty && VariantBool(temporary);
      temporaryLoadRead = true;
    } catch (...) {
    }
    ole::Variant command = params.GetValue("COMMAND");
    // A missing COMMAND is refused before the command lock is taken.
    if (command.IsEmptyOrNull()) return crRefused;
    name = VariantText(command);
    return DispatchCommand(*instance, name, record, temporaryLoadRead ? &temporaryLoad : nullptr);
  } catch (const std::exception& e) {
    // instance.Get() is null when the failure came before FindInstance returned.
    ReportException(instance.Get(), name, e.what());
    return crFailed;
  } catch (...) {
    if (instance) instance->ReportLoss(name, "The command was not completed: unknown failure");
    return crFailed;
  }
}

}  // namespace zonte::host
