// What an instance says to the host on its own initiative: blocks of bytes
// sent to other data sources through the host's exported ZozoRedave_SendDataEx,
// and window messages to the host window (new log lines, reload requests).
#pragma once

#include <cstdint>

#include "framework/data_source_id.h"
#include "platform/calling_convention.h"

namespace zonte {

class TtovPlugin;

inline constexpr uint32_t kLogNoticeMessage = 1809;      // new lines for GetLogEx
inline constexpr uint32_t kReloadRequestMessage = 1812;  // wParam's instance should reload
inline constexpr uint32_t kNotifyTimeoutMs = 1000;

// The host's ZozoRedave_SendDataEx: seven 32-bit arguments, standard call.
using TSendDataExProc = int32_t(ZONTE_STDCALL*)(uint32_t reserved1, uint32_t dataSourceId,
                                                uint32_t reserved2, uint32_t zero, uint32_t flags,
                                                uint32_t data, uint32_t size);
inline constexpr uint32_t kSendDataFlags = 129;

// The host entry's result, or -1 when the host exports no ZozoRedave_SendDataEx.
int32_t SendData(TtovPlugin& plugin, uint32_t reserved1, uint32_t dataSourceId, uint32_t reserved2,
                 const void* data, uint32_t size);

// Posts message to the instance's message window with wParam = ModuleIndex;
// when posting fails the message is sent with a time-out of 1000 ms that does
// not wait for a hung window, at once or, on the thread that holds the
// instance's command lock, as that lock is released. Nothing without a
// message window. message lies within 32 of kLogNoticeMessage.
void NotifyHost(TtovPlugin& plugin, uint32_t message);

}  // namespace zonte
