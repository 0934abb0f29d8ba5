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
constexpr uint32_t kShowNoInstance = 2;
constexpr uint32_t kShowNoDialogEvent = 3;
constexpr uint32_t kShowRunning = 4;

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

// Every instance that keeps its settings where the caller keeps them reloads
// them on the thread that loaded it: directly when that is this thread,
// otherwise through its host window, whose message loop runs on that thread.
void ReloadInstancesSharingSettings(const TtovPlugin& caller) {
  // Counted references, used after the registry's lock is released: a
  // reload waits for processing, and processing may free an instance.
  const uint32_t thisThread = platform::CurrentThreadId();
  for (TPluginRef& ref : AllInstances()) {
    try {
      TtovPlugin* instance = ref.Get();
      if (instance->ModuleRegistryPath != caller.ModuleRegistryPath) continue;
      if (!instance->OnLoadSettingsNow.Assigned()) continue;
      if (instance->loadThread == thisThread)
        instance->OnLoadSettingsNow(instance);
      else
        NotifyHost(*instance, kReloadRequestMessage);
    } catch (const std::exception& e) {
      // One instance that fails to reload does not keep the others stale.
      ref->ReportLoss("SHOWOPTIONS", std::string("The settings were not reloaded: ") + e.what());
    } catch (...) {
      ref->ReportLoss("SHOWOPTIONS", "The settings were not reloaded: unknown failure");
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
      instance->OnGetOptionsForm(instance, record, formName, extra);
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

void ShowOptionsDialog(TPluginCallRecord* record) {
  if (record == nullptr) return;
  TPluginDataSlot& out = record->OutSlot;
  out.Kind = kStatusKind;
  out.Size = 4;
  out.Value = kShowNoInstance;
  try {
    TPluginRef ref = FindInstance(record);
    if (!ref) return;
    TtovPlugin* instance = ref.Get();
    if (!instance->OnShowOptionsDialog.Assigned()) {
      out.Value = kShowNoDialogEvent;
      return;
    }

    TSnapshotGuard snapshot(record);
    ItovParamsList_* params = ParamsInterface(record);
    out.Value = kShowRunning;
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
    out.Value = accepted ? 1 : 0;
    if (!accepted) return;
    ReloadInstancesSharingSettings(*instance);
  } catch (...) {
  }
}

}  // namespace zonte::host
