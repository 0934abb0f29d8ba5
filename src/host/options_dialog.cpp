// GetOptionsDialog and ShowOptionsDialog. The plug-in shows no window of its
// own: the host gets the form description, an extra text and the form's code
// packed into one blob, builds the dialog itself and then tells us whether the
// user accepted it, so that every instance sharing the settings reloads them.
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "framework/call_snapshot.h"
#include "framework/host_link.h"
#include "framework/params_access.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/commands.h"
#include "host/entry_points.h"
#include "platform/platform.h"
#include "platform/resources.h"

namespace zonte::host {

namespace {

constexpr uint8_t kStatusKind = skInteger;
constexpr uint32_t kBlobHeaderSize = 24;

// GetOptionsDialog's status values.
constexpr uint32_t kNoInstance = 1;
constexpr uint32_t kNothingToDeliver = 2;
constexpr uint32_t kBufferTooSmall = 3;

// ShowOptionsDialog's status values.
constexpr uint32_t kShowNotAccepted = 0;
constexpr uint32_t kShowAccepted = 1;
constexpr uint32_t kShowNoInstance = 2;
constexpr uint32_t kShowNoDialogEvent = 3;

// The form name the host may put at the start of its buffer: zero-terminated,
// but never read beyond the capacity the host gave.
std::string RequestedFormName(const TPluginDataSlot& in) {
  const auto capacity = static_cast<int32_t>(in.Size);
  if (capacity <= 0 || in.Value == 0) return {};
  const char* bytes = AsPointer<const char>(in.Value);
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(capacity));
  size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes)
                                  : static_cast<size_t>(capacity);
  return std::string(bytes, length);
}

struct TOptionsBlocks {
  std::string_view form;  // A: the binary form description
  std::string extra;      // B: only the OnGetOptionsForm event supplies it
  std::string_view code;  // C: the form's code resource, as stored

  bool Empty() const { return form.empty() && extra.empty() && code.empty(); }
  uint32_t Size() const {
    return kBlobHeaderSize + static_cast<uint32_t>(form.size() + extra.size() + code.size());
  }
};

// A form asked for by name carries its code in the resource name + "_CODE".
void LoadNamedForm(const std::string& name, TOptionsBlocks& blocks) {
  std::string upper = platform::AnsiUpperCase(name);
  blocks.form = platform::LoadResourceBytes(upper);
  blocks.code = platform::LoadResourceBytes(upper + "_CODE");
}

void PutLE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header of three (offset, length) pairs, then the blocks back to back.
void WriteBlob(uint8_t* target, const TOptionsBlocks& blocks) {
  const auto formSize = static_cast<uint32_t>(blocks.form.size());
  const auto extraSize = static_cast<uint32_t>(blocks.extra.size());
  const auto codeSize = static_cast<uint32_t>(blocks.code.size());
  PutLE32(target + 0, kBlobHeaderSize);
  PutLE32(target + 4, formSize);
  PutLE32(target + 8, kBlobHeaderSize + formSize);
  PutLE32(target + 12, extraSize);
  PutLE32(target + 16, kBlobHeaderSize + formSize + extraSize);
  PutLE32(target + 20, codeSize);
  uint8_t* at = target + kBlobHeaderSize;
  for (std::string_view block : {blocks.form, std::string_view(blocks.extra), blocks.code}) {
    if (!block.empty()) std::memcpy(at, block.data(), block.size());
    at += block.size();
  }
}

// Every instance that keeps its settings where the caller keeps them
// (registryPath) reloads them on the thread that loaded it: directly when
// that is this thread, otherwise through its host window, whose message loop
// runs on that thread. Each instance is looked at and reloaded under its own
// command lock, one at a time, and none is held while a message goes out.
// An instance that fails to reload says so in its log.
void ReloadInstancesSharingSettings(const std::string& registryPath) {
  // Counted references, used after the registry's lock is released: an
  // instance may be freed meanwhile, and goes when the last one lets go.
  const uint32_t thisThread = platform::CurrentThreadId();
  for (TPluginRef& ref : AllInstances()) {
    TtovPlugin& instance = *ref;
    try {
      bool notify = false;
      {
        TCommandScope command(instance);
        // A command of that instance runs further up this thread's stack.
        if (command.Nested()) continue;
        if (instance.ModuleRegistryPath != registryPath) continue;
        if (!instance.OnLoadSettingsNow.Assigned()) continue;
        if (instance.loadThread == thisThread)
          instance.OnLoadSettingsNow(&instance);
        else
          notify = true;
      }
      if (notify) NotifyHost(instance, kReloadRequestMessage);
    } catch (const std::exception& e) {
      // One instance that fails to reload does not keep the others stale.
      instance.ReportLoss("SHOWOPTIONS",
                          std::string("The settings were not reloaded: ") + e.what());
    } catch (...) {
      instance.ReportLoss("SHOWOPTIONS", "The settings were not reloaded: unknown failure");
    }
  }
}

}  // namespace

void GetOptionsDialog(TPluginCallRecord* record) {
  if (record == nullptr) return;
  TPluginDataSlot& out = record->OutSlot;
  out.Kind = kStatusKind;
  out.Size = 0;
  out.Value = kNoInstance;
  TPluginRef ref;
  try {
    ref = FindInstance(record);
    if (!ref) return;
    TtovPlugin* instance = ref.Get();

    TOptionsBlocks blocks;
    const std::string requested = RequestedFormName(record->InSlot);
    if (!instance->OnGetOptionsForm.Assigned() || !requested.empty()) {
      if (!requested.empty()) {
        LoadNamedForm(requested, blocks);
      } else {
        blocks.code = platform::LoadResourceBytes("FORM_DATA");
        std::string_view formName = platform::LoadResourceBytes("FORM_NAME");
        if (!formName.empty())
          blocks.form = platform::LoadResourceBytes(platform::AnsiUpperCase(formName));
      }
    } else {
      std::string formName, extra;
      {
        // The plug-in's handler reads the instance as a command does.
        TCommandScope command(*instance);
        instance->OnGetOptionsForm(instance, record, formName, extra);
      }
      if (formName.empty() && extra.empty()) {
        out.Value = kNothingToDeliver;
        return;
      }
      if (!formName.empty()) LoadNamedForm(formName, blocks);
      blocks.extra = std::move(extra);
    }

    if (blocks.Empty()) {
      out.Value = kNothingToDeliver;
      return;
    }
    const uint32_t needed = blocks.Size();
    // The host's capacity is a signed number: a negative one is too small.
    // A buffer without an address cannot take the blob either.
    if (static_cast<int32_t>(record->InSlot.Size) < static_cast<int32_t>(needed) ||
        record->InSlot.Value == 0) {
      out.Value = kBufferTooSmall;
      out.Size = needed;
      return;
    }
    WriteBlob(AsPointer<uint8_t>(record->InSlot.Value), blocks);
    out.Kind = skByteCount;
    out.Size = 0;
    out.Value = needed;
  } catch (const std::exception& e) {
    // The host reads the status "no instance" whatever failed; the log of an
    // instance that was found says what did.
    if (ref)
      ref->ReportLoss("OPTIONS", std::string("The options dialog was not delivered: ") + e.what());
  } catch (...) {
    if (ref) ref->ReportLoss("OPTIONS", "The options dialog was not delivered: unknown failure");
  }
}

// The dialog takes part like a command: what it reads and writes of the
// instance, and its event, run under the instance's command lock, which is
// released before the instances sharing the settings reload. The host sees
// 0 (not accepted, also when the dialog could not run: the log says why), 1
// (accepted; a reload that failed after it is logged), 2 or 3.
void ShowOptionsDialog(TPluginCallRecord* record) {
  if (record == nullptr) return;
  TPluginDataSlot& out = record->OutSlot;
  out.Kind = kStatusKind;
  out.Size = 4;
  out.Value = kShowNoInstance;
  TPluginRef ref;
  try {
    ref = FindInstance(record);
    if (!ref) return;
    TtovPlugin* instance = ref.Get();
    if (!instance->OnShowOptionsDialog.Assigned()) {
      out.Value = kShowNoDialogEvent;
      return;
    }

    TSnapshotGuard snapshot(record);
    ItovParamsList_* params = ParamsInterface(record);
    out.Value = kShowNotAccepted;
    std::string registryPath;
    {
      TCommandScope command(*instance);
      if (command.Nested()) {
        instance->ReportLoss("SHOWOPTIONS",
                             "The options dialog was not shown: a command of this instance runs");
        return;
      }
      if (params != nullptr) {
        instance->ReadIniFile(params, true);
        instance->ApplyLanguage(record);
        ole::Variant owner = TParamsAccess(params).GetValue("OWNER-FORM");
        if (!owner.IsEmptyOrNull()) instance->ownerForm = VariantHandle(owner);
      }
      bool accepted = false;
      try {
        instance->OnShowOptionsDialog(instance, record, accepted);
      } catch (const std::exception& e) {
        instance->WriteLog(kLogException, std::string(e.what()) + " {SHOWOPTIONS}");
      } catch (...) {
        instance->WriteLog(kLogException, "Unknown exception {SHOWOPTIONS}");
      }
      if (!accepted) return;
      out.Value = kShowAccepted;
      registryPath = instance->ModuleRegistryPath;
    }
    ReloadInstancesSharingSettings(registryPath);
  } catch (const std::exception& e) {
    if (ref)
      ref->ReportLoss("SHOWOPTIONS", std::string(out.Value == kShowAccepted
                                                     ? "The settings were not reloaded: "
                                                     : "The options dialog was not shown: ") +
                                         e.what());
  } catch (...) {
    if (ref)
      ref->ReportLoss("SHOWOPTIONS", out.Value == kShowAccepted
                                         ? "The settings were not reloaded: unknown failure"
                                         : "The options dialog was not shown: unknown failure");
  }
}

}  // namespace zonte::host
