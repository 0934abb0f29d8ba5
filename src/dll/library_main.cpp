// The module's load and unload notifications: DllMain on Windows, the shared
// object's constructor and destructor on Linux. Units start in dependency
// order inside LibraryStartup and close in reverse inside LibraryCloseDown.
#include <cstdint>

#include "host/entry_points.h"
#include "platform/calling_convention.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif
#include "plugin/plugin_unit.h"

namespace {

// The plug-in's own unit starts after the framework and registers its class.
void StartUnits() {
  zonte::host::LibraryStartup();
  zonte::plugin::PluginUnitStartup();
}

}  // namespace

#ifdef _WIN32

namespace {
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;
}  // namespace

extern "C" ZONTE_STDCALL int DllMain(void* /*module*/, unsigned long reason, void* /*reserved*/) {
  if (reason == kProcessAttach) StartUnits();
  if (reason == kProcessDetach) zonte::host::LibraryCloseDown();
  return 1;
}

#else

__attribute__((constructor)) static void ZonteLibraryLoaded() {
  StartUnits();
}
// Runs when the library is unloaded, or at process exit, after glibc has
// destroyed the library's function statics: the stand-in's state lives on the
// heap until the close-down is done.
__attribute__((destructor)) static void ZonteLibraryUnloaded() {
  zonte::host::LibraryCloseDown();
  zonte::platform::stand_in::ReleaseStandInState();
}

#endif
