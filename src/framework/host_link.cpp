// Sending data and notifications to the host.
#include "framework/host_link.h"

#include "framework/tov_plugin.h"
#include "platform/platform.h"

namespace zonte {

int32_t SendData(TtovPlugin& plugin, uint32_t reserved1, uint32_t dataSourceId, uint32_t reserved2,
                 const void* data, uint32_t size) {
  auto sendDataEx = reinterpret_cast<TSendDataExProc>(plugin.hostEntries.SendDataEx);
  if (sendDataEx == nullptr) return -1;
  return sendDataEx(reserved1, dataSourceId, reserved2, 0, kSendDataFlags,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), size);
}

void NotifyHost(TtovPlugin& plugin, uint32_t message) {
  platform::WindowHandle window = plugin.messageWindow;
  if (window == 0) return;
  uintptr_t wParam = plugin.ModuleIndex;
  if (platform::PostMessageTo(window, message, wParam, 0)) return;
  // A full queue or a window of another desktop refuses posts; a send still
  // reaches it, and abort-if-hung keeps a hung host from stopping us.
  platform::SendMessageWithTimeout(window, message, wParam, 0, kNotifyTimeoutMs);
}

}  // namespace zonte
