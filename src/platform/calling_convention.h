// The calling convention of everything that crosses the boundary to the host
// or to the system: the exports, the interface methods, the host's entries and
// the methods of objects the system hands us. 32-bit standard call: arguments
// pushed right to left, the callee removes them.
#pragma once

#define ZONTE_STDCALL __attribute__((stdcall))
