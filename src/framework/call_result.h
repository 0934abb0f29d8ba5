// The results the entry points and the commands give the host. A command's
// event handler may answer any other number, which reaches the host as it
// stands, so results travel as 32-bit integers.
#pragma once

#include <cstdint>

namespace zonte {

enum TCallResult : int32_t {
  crDone = 0,
  crRefused = -1,     // bad record, no instance, no command or a missing argument
  crNotHandled = -2,  // no built-in case and no handler
  crFailed = -3,      // an exception occurred
};

}  // namespace zonte
