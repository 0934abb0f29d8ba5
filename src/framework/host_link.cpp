// Sending data and notifications to the host.
#include "framework/host_link.h"

#include "framework/tov_plugin.h"
#include "platform/platform.h"

namespace zonte {

int32_t SendData(TtovPlugin& plugin, uint32_t reserved1, uint32_t dataSourceId, uint32_t reserved2,
                 const void* data, uint32_t size) {
  auto sendDataEx = reinterpret_cast<TSendDataExProc>(plugin.hostEntries.SendDataEx.load());
  if (sendDataEx == nullptr) return -1;
  return sendDataEx(reserved1, dataSourceId, reserved2, 0, kSendDataFlags,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), size);
}

void NotifyHost(TtovPlugin& plugin, uint32_t message) {
  platform::WindowHandle window = plugin.messageWindow.load();
  if (window == 0) return;
  uintptr_t wParam = plugin.ModuleIndex.load();
  if (platform::PostMessageTo(window, message, wParam, 0)) return;
  // A full queue or a window of another desktop refuses posts; a send still
  // reaches it, and abort-if-hung keeps a hung host from stopping us. A send
  // runs the host's window procedure, which may call us back: never while
  // this thread holds the instance's command lock, which sends it on release.
  if (plugin.HoldsCommandLock()) {
    plugin.DeferNotice(message);
    return;
  }
  platform::SendMessageWithTimeout(window, message, wParam, 0, kNotifyTimeoutMs);
}

}  // namespace zonte
