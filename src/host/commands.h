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

// Holds an instance's command lock for a scope: the guard of everything a
// command, the options dialog or a reload reads and writes (entry_points.h).
// Nested() is true for a command started from inside another on this thread.
class TCommandScope {
 public:
  explicit TCommandScope(TtovPlugin& instance);
  ~TCommandScope();
  TCommandScope(const TCommandScope&) = delete;
  TCommandScope& operator=(const TCommandScope&) = delete;
  bool Nested() const { return depth_ != 1; }

 private:
  TtovPlugin& instance_;
  int32_t depth_;
};

// Runs one command on an instance; the record's snapshot is already taken.
// temporaryLoad, when given, becomes IsTemporaryLoad under the command lock.
int32_t DispatchCommand(TtovPlugin& instance, const std::string& name, TPluginCallRecord* record,
                        const bool* temporaryLoad = nullptr);

}  // namespace zonte::host
