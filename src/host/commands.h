// Commands of the host: a COMMAND item with named arguments in the call's
// params list, answers in an existing "RESULT" item. Commands on one instance
// run one at a time; a command started from inside a command fails.
#pragma once

#include <cstdint>
#include <string>

#include "framework/call_record.h"

namespace zonte {
class TtovPlugin;
}

namespace zonte::host {

// Runs one command on an instance; the record's snapshot is already taken.
int32_t DispatchCommand(TtovPlugin& instance, const std::string& name, TPluginCallRecord* record);

}  // namespace zonte::host
