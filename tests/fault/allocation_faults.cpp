// The replaced allocation functions and the counters of the fault sweeps
// (allocation_faults.h). Each replacement hands the work on to the
// allocator underneath: AddressSanitizer's in the sanitizer build (its
// interceptors under their own names), glibc's otherwise.
#include "allocation_faults.h"

#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// In the sanitizer build the replacements reach the real allocator through AddressSanitizer's
// interceptor names, so calling them never re-enters the malloc defined below.
#define ZONTE_REAL(name) __interceptor_##name
#define ZONTE_LSAN 1
#else
// Outside the sanitizer, glibc's __libc_ entry points are used, because calling plain malloc from
// the replacement would call the replacement again.
#define ZONTE_REAL(name) __libc_##name
#endif

extern "C" {
// Only malloc, calloc, realloc, free and memalign are taken from underneath; aligned_alloc,
// posix_memalign and the aligned forms of new all go through memalign.
void* ZONTE_REAL(malloc)(size_t size);
void* ZONTE_REAL(calloc)(size_t count, size_t size);
void* ZONTE_REAL(realloc)(void* block, size_t size);
void ZONTE_REAL(free)(void* block);
void* ZONTE_REAL(memalign)(size_t alignment, size_t size);
}

namespace zonte::fault {

namespace {

// Static TLS of the program itself: reading it never allocates.
thread_local int tLibraryDepth = 0;

// Writes value as lowercase hex, with no prefix or leading zeros, and returns the position after
// it. Digits are collected lowest first and copied back in reverse, so 0x1a0 gives "1a0"; the
// do-while runs at least once, so zero gives "0".
char* PutHex(char* at, uintptr_t value) {
  char digits[2 * sizeof value];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

// The line about the first failure, written without allocating.
void ReportInjection(int fd, const TInjection& injection) {
  if (fd < 0) return;
  char line[32 + TInjection::kMaxFrames * 10];
  char* at = line;
  *at++ = 'I';
  *at++ = ' ';
  *at++ = injection.kind;
  *at++ = ' ';
  at = PutHex(at, static_cast<uintptr_t>(injection.number));
  for (int i = 0; i < injection.frames; ++i) {
    *at++ = ' ';
    at = PutHex(at, reinterpret_cast<uintptr_t>(injection.frame[i]));
  }
  *at++ = '\n';
  // write may take only part of the line, so the loop resumes where it stopped; an error or a
  // zero-byte write ends the report silently.
  for (const char* p = line; p < at;) {
    const ssize_t written = write(fd, p, static_cast<size_t>(at - p));
    if (written <= 0) return;
    p += written;
  }
}

// Next is called only while library code runs on this thread, because of the short-circuit, so the
// counter's numbers advance only for the library's allocations.
bool FailAllocation(char kind) {
  return tLibraryDepth > 0 && Allocations().Next(kind);
}

// The dynamic loader's code: LeakSanitizer leaves alone what the loader
// allocates (thread-local blocks and the like), but knows it by the caller
// of its malloc, which is now this file. Found before main.
uintptr_t gLoaderStart = 0, gLoaderEnd = 0;

// Priority 101 is the earliest one open to programs, so the loader's range is known before most
// static initialisers run.
__attribute__((constructor(101))) void FindLoader() {
  // The callback returns 1 at the first object whose name contains "/ld-linux", which ends the
  // walk, and 0 to go on. Each executable PT_LOAD segment's run-time range is stored, so if there
  // are several, the last one wins.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name == nullptr) return 0;
        std::string_view path(name);
        if (path.find("/ld-linux") == std::string_view::npos) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          gLoaderStart = info->dlpi_addr + segment.p_vaddr;
          gLoaderEnd = gLoaderStart + segment.p_memsz;
        }
        return 1;
      },
      nullptr);
}

// Returns block unchanged. In the LeakSanitizer build, a non-null block whose caller lies inside
// the loader's code is marked ignored. Before FindLoader runs, both bounds are 0 and no caller
// matches.
void* FromLoader(void* block, void* caller) {
#ifdef ZONTE_LSAN
  const auto at = reinterpret_cast<uintptr_t>(caller);
  if (block != nullptr && at >= gLoaderStart && at < gLoaderEnd) __lsan_ignore_object(block);
#else
  (void)caller;
#endif
  return block;
}

// An injected failure returns null without touching the real allocator, so nothing has to be
// undone.
void* Allocate(size_t size, char kind) {
  if (FailAllocation(kind)) return nullptr;
  return ZONTE_REAL(malloc)(size);
}

void* AllocateAligned(size_t alignment, size_t size, char kind) {
  if (FailAllocation(kind)) return nullptr;
  return ZONTE_REAL(memalign)(alignment, size);
}

// A size of 0 becomes one byte, so a successful new of 0 still yields a distinct pointer. A null
// from Allocate, injected or real, becomes std::bad_alloc.
void* NewBlock(size_t size) {
  void* block = Allocate(size == 0 ? 1 : size, 'n');
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* NewAlignedBlock(size_t size, std::align_val_t alignment) {
  void* block = AllocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size, 'n');
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void TCounter::Arm(TMode mode, long k) {
  // The unwinder is loaded on its first use, which allocates: not in the
  // middle of a failure.
  void* warm[2];
  backtrace(warm, 2);
  // Resetting the count and the recorded injection restarts the numbering at 1, so the next
  // failure is noted and reported afresh.
  mode_ = mode;
  k_ = k;
  count_ = 0;
  injection_ = TInjection();
}

bool TCounter::Next(char kind) {
  // With kFailOne and k=3, only the third call returns true; with kFailFrom and k=3, calls 3, 4, 5
  // and on all return true; kCount never fails. Only the first failure since Arm is recorded,
  // because injection_.number is 0 only until then.
  const long number = ++count_;
  bool fail = false;
  if (mode_ == TMode::kFailOne) fail = number == k_;
  if (mode_ == TMode::kFailFrom) fail = number >= k_;
  if (fail && injection_.number == 0) {
    // Noted with the library's code set aside: the unwinder's work is ours.
    const int saved = tLibraryDepth;
    // With the depth at 0, allocations made by backtrace or the report pass straight to the real
    // allocator: they are not counted and cannot fail or re-enter Next.
    tLibraryDepth = 0;
    injection_.number = number;
    injection_.kind = kind;
    injection_.frames = CallChain(injection_.frame, TInjection::kMaxFrames);
    ReportInjection(reportFd, injection_);
    tLibraryDepth = saved;
  }
  return fail;
}

// A function-local static is built on first use, so the counter exists even for allocations made
// during static initialisation.
TCounter& Allocations() {
  static TCounter counter;
  return counter;
}

TCounter& HostCalls() {
  static TCounter counter;
  return counter;
}

TLibraryCode::TLibraryCode() {
  // A depth rather than a flag, so nested scopes keep counting until the outermost one ends.
  ++tLibraryDepth;
}
TLibraryCode::~TLibraryCode() {
  --tLibraryDepth;
}

// Clears the depth for the host's code and restores it on destruction, so an enclosing
// TLibraryCode resumes counting where it left off.
THostCode::THostCode() : saved_(EnterHostCode()) {}
THostCode::~THostCode() {
  LeaveHostCode(saved_);
}

// Must be paired on the same thread with LeaveHostCode and the value returned here; otherwise the
// depth stays 0 and the library's later allocations go uncounted.
int EnterHostCode() {
  const int saved = tLibraryDepth;
  tLibraryDepth = 0;
  return saved;
}
void LeaveHostCode(int saved) {
  tLibraryDepth = saved;
}

bool InLibraryCode() {
  return tLibraryDepth > 0;
}

int CallChain(void** frames, int max) {
  // The first two are this function and the counter.
  void* chain[TInjection::kMaxFrames + 2];
  // The request is clamped to the local buffer: max 24 asks for 26 frames, and max 40 still asks
  // for 26, so at most kMaxFrames addresses are returned. The result may be 0.
  const int limit = max + 2 < TInjection::kMaxFrames + 2 ? max + 2 : TInjection::kMaxFrames + 2;
  const int n = backtrace(chain, limit);
  int out = 0;
  for (int i = 2; i < n && out < max; ++i) frames[out++] = chain[i];
  return out;
}

}  // namespace zonte::fault

// ---- The replacements, seen by every module of the process (the library's
// calls bind to them). Sizes of 0 are counted like any other.
#define FAULT_REPLACED __attribute__((visibility("default")))

extern "C" {

FAULT_REPLACED void* malloc(size_t size) {
  void* block = zonte::fault::Allocate(size, 'm');
  // A null result, injected or real, sets errno to ENOMEM. FromLoader receives this function's
  // return address, which is the caller of malloc.
  if (block == nullptr) errno = ENOMEM;
  return zonte::fault::FromLoader(block, __builtin_return_address(0));
}

FAULT_REPLACED void* calloc(size_t count, size_t size) {
  // The check comes before the real calloc, so a failure allocates nothing; an overflowing count
  // times size is left to the real calloc.
  if (zonte::fault::FailAllocation('m')) {
    errno = ENOMEM;
    return nullptr;
  }
  return zonte::fault::FromLoader(ZONTE_REAL(calloc)(count, size), __builtin_return_address(0));
}

FAULT_REPLACED void* realloc(void* block, size_t size) {
  // realloc(block, 0) frees the block: nothing is allocated.
  if (!(block != nullptr && size == 0) && zonte::fault::FailAllocation('m')) {
    errno = ENOMEM;
    return nullptr;
  }
  return zonte::fault::FromLoader(ZONTE_REAL(realloc)(block, size), __builtin_return_address(0));
}

FAULT_REPLACED void free(void* block) {
  // Frees are never counted or failed.
  ZONTE_REAL(free)(block);
}

FAULT_REPLACED void* memalign(size_t alignment, size_t size) {
  return zonte::fault::FromLoader(zonte::fault::AllocateAligned(alignment, size, 'm'),
                                  __builtin_return_address(0));
}

FAULT_REPLACED void* aligned_alloc(size_t alignment, size_t size) {
  // Unlike memalign, this sets no errno on failure and does not pass the result through
  // FromLoader.
  return zonte::fault::AllocateAligned(alignment, size, 'm');
}

FAULT_REPLACED int posix_memalign(void** result, size_t alignment, size_t size) {
  // The alignment must be a power of two and at least a pointer's size; 24, for example, is
  // rejected. EINVAL is returned before anything is counted, errors are returned rather than put
  // in errno, and *result is untouched on failure.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = zonte::fault::AllocateAligned(alignment, size, 'm');
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

}  // extern "C"

FAULT_REPLACED void* operator new(size_t size) {
  return zonte::fault::NewBlock(size);
}
FAULT_REPLACED void* operator new[](size_t size) {
  return zonte::fault::NewBlock(size);
}
// The nothrow forms return null instead of throwing, but still turn a size of 0 into one byte.
FAULT_REPLACED void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return zonte::fault::Allocate(size == 0 ? 1 : size, 'n');
}
FAULT_REPLACED void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return zonte::fault::Allocate(size == 0 ? 1 : size, 'n');
}
FAULT_REPLACED void* operator new(size_t size, std::align_val_t alignment) {
  return zonte::fault::NewAlignedBlock(size, alignment);
}
FAULT_REPLACED void* operator new[](size_t size, std::align_val_t alignment) {
  return zonte::fault::NewAlignedBlock(size, alignment);
}
FAULT_REPLACED void* operator new(size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept {
  return zonte::fault::AllocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size, 'n');
}
FAULT_REPLACED void* operator new[](size_t size, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
  return zonte::fault::AllocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size, 'n');
}

// Every delete form ignores size and alignment and passes the block to the real free. This matches
// the new forms above, each of which allocates through the real malloc or memalign.
FAULT_REPLACED void operator delete(void* block) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete(void* block, size_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block, size_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete(void* block, const std::nothrow_t&) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block, const std::nothrow_t&) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete(void* block, std::align_val_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block, std::align_val_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete(void* block, size_t, std::align_val_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  ZONTE_REAL(free)(block);
}
FAULT_REPLACED void operator delete[](void* block, std::align_val_t,
                                      const std::nothrow_t&) noexcept {
  ZONTE_REAL(free)(block);
}
