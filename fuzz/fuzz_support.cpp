// Input splitting and the scratch folder of the fuzz targets.
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zonte::fuzz {

// Splits only at LF, so a final LF adds no empty line: "a\n\nb" gives "a", "", "b"; "a\n" gives
// just "a"; an empty text gives no lines.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Only one CR is dropped, so "a\r\r\n" keeps "a\r"; a CR that ends the text without an LF is
    // dropped too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = end + 1;
  }
  return lines;
}

namespace {

struct TScratch {
  std::string path;
  TScratch() {
    std::error_code error;
    // mkdtemp replaces the six X in place with a unique suffix and creates the folder, so the
    // pattern then holds the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "zonte-fuzz-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
      std::perror("zonte-fuzz: cannot create a scratch folder");
      std::abort();
    }
    path = pattern;
  }
  // Removes the folder with everything in it, and ignores any error.
  ~TScratch() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

}  // namespace

const std::string& ScratchFolder() {
  // A function-local static: built on the first call and destroyed at normal exit, but not when
  // Fail aborts.
  static TScratch scratch;
  return scratch.path;
}

void WriteFileBytes(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  // A failed open or write stops the run through Fail, which aborts.
  if (!out) Fail(__FILE__, __LINE__, "write", path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RemoveFile(const std::string& path) {
  std::error_code error;
  // The error code makes removing a missing file a no-op.
  std::filesystem::remove(path, error);
}

}  // namespace zonte::fuzz
