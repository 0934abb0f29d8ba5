// The release list of the stand-in's process-wide state: a fixed array, so
// that keeping an entry never allocates and giving them back needs nothing.
#include "platform/posix/stand_in_state.h"

#include <atomic>
#include <cstdlib>

#include "platform/stand_in.h"

namespace zonte::platform {
namespace {

constexpr int kMaxStates = 16;
void (*gReleases[kMaxStates])();
std::atomic<int> gCount{0};

}  // namespace

void posix::AtStandInRelease(void (*release)()) {
  const int slot = gCount.fetch_add(1);
  if (slot >= kMaxStates) std::abort();  // a new kind of state: raise kMaxStates
  gReleases[slot] = release;
}

void stand_in::ReleaseStandInState() {
  // Newest first: state made later may point into state made before it.
  for (int slot = gCount.exchange(0) - 1; slot >= 0; --slot)
    if (slot < kMaxStates) gReleases[slot]();
}

}  // namespace zonte::platform
