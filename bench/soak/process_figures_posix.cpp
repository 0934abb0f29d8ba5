// The process figures on Linux: resident memory from /proc/self/statm and
// the open file descriptors listed in /proc/self/fd.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "process_figures.h"

namespace zonte::soak {

namespace {

uint64_t ResidentKilobytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE)) / 1024;
}

// The descriptor that reads the folder is not counted.
uint64_t OpenFiles() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  uint64_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count > 0 ? count - 1 : 0;
}

}  // namespace

std::vector<TFigure> ReadProcessFigures() {
  return {{"rss_kb", ResidentKilobytes()}, {"open_files", OpenFiles()}};
}

}  // namespace zonte::soak
