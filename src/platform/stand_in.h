// Controls of the Linux stand-in for tests and tools: replace the tick source,
// set what the shell and the registry know of special folders, and read what
// was written to the debugger output. Not available in the Windows build.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zonte::platform::stand_in {

// Replaces the tick source. With has64BitTick false the stand-in behaves like
// a system without GetTickCount64: TickCount64 and TickCount32 both give the
// low 32 bits of what the source returns.
void OverrideTicks(bool has64BitTick, std::function<uint64_t()> source);
// Back to the monotonic clock with a 64-bit tick.
void RestoreTicks();

// Special folders as the shell reports them (no entry: the call fails).
// With shellAvailable false, "shell32.dll" cannot be loaded.
void SetShellAvailable(bool shellAvailable);
void SetShellFolder(int folderId, const std::string& path);
// Writes (empty path: deletes) the "Shell Folders" value of the stand-in
// registry that the fallback reads: "AppData" of the current user for 26,
// "Common AppData" of the local machine for 35.
void SetRegistryFolder(int folderId, const std::string& path);
// Forgets every folder set above (the two registry values included) and makes
// the shell available again with the defaults (26 the user's configuration
// folder, 35 /var/lib).
void ResetFolders();

// Lines written by DebugOutput since the last call, oldest first.
std::vector<std::string> TakeDebugOutput();

// Gives back the stand-in's process-wide state (message sink, timers,
// registry, resources, ticks, debugger output). Called once by the library's
// destructor function, after its close-down: nothing of the stand-in may be
// used after it.
void ReleaseStandInState();

}  // namespace zonte::platform::stand_in
