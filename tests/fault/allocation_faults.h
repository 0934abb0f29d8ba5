// Failures injected on purpose, for the fault sweeps: the allocations the
// library makes, and the calls it makes into the host's lists. The test
// program replaces operator new and the C allocation functions (malloc,
// calloc, realloc and the aligned ones); they count what is allocated while
// the library's code runs on this thread (an export called through
// TLibraryCode, minus the host's own code inside it, THostCode) and make the
// chosen ones fail: operator new throws std::bad_alloc, the nothrow forms
// and the C functions return null. The library's SysAllocString stand-in and
// the C++ runtime's work on its behalf allocate through these too.
//
// The dynamic loader's allocations for the library (a thread's block of its
// thread_locals, dlsym's error text) come through here too. Not seen:
// allocations of other threads (the library starts none), what is allocated
// while the library is loaded (the sweeps begin after), stack growth, memory
// taken with mmap, and functions that AddressSanitizer's runtime answers
// without calling malloc (strdup and the like; the library calls none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zonte::fault {

// Which counted events fail: none (counting only), the k-th alone, or every
// one from the k-th on (k counts from 1).
enum class TMode { kCount, kFailOne, kFailFrom };

// What failed first since the last Arm: its number, what it was ('n' operator
// new, 'm' the C functions, 'h' a host call), and the return addresses of the
// call chain at that moment, innermost first.
struct TInjection {
  static constexpr int kMaxFrames = 24;
  long number = 0;
  char kind = 0;
  int frames = 0;
  void* frame[kMaxFrames] = {};
};

class TCounter {
 public:
  void Arm(TMode mode, long k);
  long Count() const { return count_; }
  bool Injected() const { return injection_.number != 0; }
  const TInjection& First() const { return injection_; }
  // Counts one event of the given kind; true when it is to fail.
  bool Next(char kind);
  // Where a line is written the moment the first failure is injected
  // (before the program can die of it): "I <kind> <number> <frames...>".
  int reportFd = -1;

 private:
  TMode mode_ = TMode::kCount;
  long k_ = 0;
  long count_ = 0;
  TInjection injection_;
};

// The library's allocations, and the host calls of the host-call sweep.
TCounter& Allocations();
TCounter& HostCalls();

// While one lives on this thread, the library's allocations are counted.
class TLibraryCode {
 public:
  TLibraryCode();
  ~TLibraryCode();
  TLibraryCode(const TLibraryCode&) = delete;
  TLibraryCode& operator=(const TLibraryCode&) = delete;
};

// The host's code inside a call of the library: its allocations are its own.
class THostCode {
 public:
  THostCode();
  ~THostCode();
  THostCode(const THostCode&) = delete;
  THostCode& operator=(const THostCode&) = delete;

 private:
  int saved_;
};

// The same without a scope: what Enter returns goes back to Leave.
int EnterHostCode();
void LeaveHostCode(int saved);

// True while the library's code runs on this thread.
bool InLibraryCode();

// The return addresses of the current call chain, innermost first; the
// unwinder is made ready before the first failure needs it.
int CallChain(void** frames, int max);

}  // namespace zonte::fault
