// The instance's log for the host.
#include "framework/plugin_log.h"

#include <string>

#include "framework/host_link.h"
#include "framework/log_data_list.h"
#include "framework/tov_plugin.h"

namespace zonte {

namespace {

// Lines lost for lack of memory become a line of their own as soon as one
// can be made; until then they stay counted.
void ReportLostLines(TtovPlugin& plugin) {
  const uint32_t lost = plugin.logData->LostLines();
  if (lost == 0) return;
  plugin.logData->Add(
      FormatLogLine(kLogError, plugin.LogTitle,
                    "{LOG} " + std::to_string(lost) + " log line(s) lost: out of memory", false));
  plugin.logData->LostLinesReported(lost);
}

}  // namespace

void WritePluginLog(TtovPlugin& plugin, int level, const std::string& text, bool marked) noexcept {
  if (plugin.destroying || plugin.logData == nullptr) return;
  try {
    ReportLostLines(plugin);
    plugin.logData->Add(FormatLogLine(level, plugin.LogTitle, text, marked));
  } catch (...) {
    plugin.logData->NoteLostLine();
    return;
  }
  try {
    // Only now, so that a GetLogEx the notice triggers finds the line.
    NotifyHost(plugin, kLogNoticeMessage);
  } catch (...) {
  }
}

void NotifyPendingLog(TtovPlugin& plugin) noexcept {
  try {
    if (plugin.logData != nullptr && plugin.logData->Count() > 0)
      NotifyHost(plugin, kLogNoticeMessage);
  } catch (...) {
  }
}

int32_t HandOverLog(TtovPlugin& plugin, TPluginCallRecord& record) noexcept {
  record.OutSlot.Value = 0;
  record.OutSlot.Kind = skInteger;
  try {
    if (plugin.logData == nullptr) return 0;
    try {
      ReportLostLines(plugin);
    } catch (...) {
    }
    auto* buffer = reinterpret_cast<char*>(static_cast<uintptr_t>(record.InSlot.Value));
    TLogDataList::THandOver result = plugin.logData->HandOver(buffer, record.InSlot.Size);
    record.OutSlot.Value = result.length;
    return static_cast<int32_t>(result.copied);
  } catch (...) {
    return 0;
  }
}

}  // namespace zonte
