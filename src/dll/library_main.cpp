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

// Close-down runs under the loader lock, and what it may do there depends on
// why the library goes:
// - The process ends (reserved is not null): every other thread has been
//   stopped wherever it was, maybe inside an instance's lock, a call into the
//   host or the heap's own lock. The library only takes its registry away
//   (two atomic exchanges) and frees nothing: a destructor could wait for
//   ever on a lock whose owner is gone, and the system takes the memory back
//   anyway. Texts not yet written by the translator are lost with the process.
// - The host unloads the library and goes on (reserved is null): the
//   instances it did not free are freed, as a host that frees them would,
//   since their memory would be lost to the process for good. Their
//   translators' timer windows belong to other threads and call into this
//   library; each is destroyed by its own thread before the code goes away,
//   with a bounded wait for that thread (a window left behind would call into
//   unmapped code). Nothing else waits for another thread there.
extern "C" ZONTE_STDCALL int DllMain(void* /*module*/, unsigned long reason, void* reserved) {
  if (reason == kProcessAttach) StartUnits();
  if (reason == kProcessDetach) zonte::host::LibraryCloseDown(reserved != nullptr);
  return 1;
}

#else

__attribute__((constructor)) static void ZonteLibraryLoaded() {
  StartUnits();
}
// At dlclose and at exit alike the other threads still run: the instances
// are freed (those a call still runs on go when it leaves). At exit glibc has
// destroyed the library's function statics by then: the stand-in's state
// lives on the heap until the close-down is done, and goes after it.
__attribute__((destructor)) static void ZonteLibraryUnloaded() {
  zonte::host::LibraryCloseDown(false);
  zonte::platform::stand_in::ReleaseStandInState();
}

#endif
