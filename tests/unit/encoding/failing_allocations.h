// Allocations that fail on purpose, for the encoding memory test: while
// armed, this program's operator new and realloc (the growth of the text
// buffers) count their calls and fail from a chosen one on, or that one
// only. The other allocators (the C library's malloc behind std::string's
// own code, the OLE stand-in) are not seen.
#pragma once

#include <cstddef>

namespace zonte::encoding::testing {

class TFailingAllocations {
 public:
  // Fails the failAt-th allocation from now (1 the next), and every later
  // one unless onlyOne.
  static void Arm(long failAt, bool onlyOne);
  // Stops failing; the number of allocations counted since Arm.
  static long Disarm();
  // Whether the allocation being made is to fail (counted when armed).
  static bool Fails();
};

}  // namespace zonte::encoding::testing
