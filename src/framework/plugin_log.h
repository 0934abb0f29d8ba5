// An instance's log as the host sees it: lines go into the instance's log
// buffer and the host window hears of them; GetLogEx takes them over.
#pragma once

#include <cstdint>
#include <string>

#include "framework/call_record.h"

namespace zonte {

class TtovPlugin;

// Formats and buffers the line, then posts the log notice. Nothing while the
// instance is being destroyed; failures stay here (logging never fails the
// work that logs), and a line that could not be buffered is counted: the
// next line written, or the next hand-over, first says how many were lost.
void WritePluginLog(TtovPlugin& plugin, int level, const std::string& text, bool marked) noexcept;

// At the first LOAD: lines written before it are announced now.
void NotifyPendingLog(TtovPlugin& plugin) noexcept;

// The hand-over behind GetLogEx: OutSlot becomes kind 5 with the length of
// the log text; the text goes into the buffer InSlot names when it fits.
// Returns the bytes copied. Failures are swallowed and leave the result 0.
int32_t HandOverLog(TtovPlugin& plugin, TPluginCallRecord& record) noexcept;

}  // namespace zonte
