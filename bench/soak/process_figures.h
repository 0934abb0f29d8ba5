// What the soak program watches of its own process: resident memory and the
// operating system's objects it holds (open files on Linux; handles, GDI and
// USER objects on Windows), read the way each system counts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zonte::soak {

struct TFigure {
  std::string name;  // a column title, such as "rss_kb"
  uint64_t value;
};

// The figures of this process now, in a fixed order per system.
std::vector<TFigure> ReadProcessFigures();

}  // namespace zonte::soak
