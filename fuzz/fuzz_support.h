// What the fuzz targets share: taking an input apart, a check that stops the
// run with a message the fuzzer keeps beside the input, and a scratch folder
// of the process for targets that must go through files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// A broken expectation is a finding like a crash: abort, so that libFuzzer
// saves the input and the replay test fails.
#define FUZZ_CHECK(condition, what)                                                \
  do {                                                                             \
    if (!(condition)) ::zonte::fuzz::Fail(__FILE__, __LINE__, #condition, (what)); \
  } while (0)

namespace zonte::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              std::string_view what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %.*s\n", file, line, condition,
               int(what.size()), what.data());
  std::abort();
}

// Visible form of bytes for messages: control and high bytes as \xHH.
inline std::string Shown(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Reads an input front to back; past the end every value is 0 or empty, so a
// short input is still a valid one.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  uint8_t Byte() {
    if (text_.empty()) return 0;
    const uint8_t b = uint8_t(text_.front());
    text_.remove_prefix(1);
    return b;
  }
  // The text up to the next occurrence of separator (dropped), or the rest.
  std::string_view Until(std::string_view separator) {
    const size_t at = text_.find(separator);
    std::string_view piece = text_.substr(0, at);
    text_.remove_prefix(at == std::string_view::npos ? text_.size() : at + separator.size());
    return piece;
  }
  std::string_view Rest() {
    std::string_view rest = text_;
    text_ = {};
    return rest;
  }
  bool Empty() const { return text_.empty(); }

 private:
  std::string_view text_;
};

// The lines of a text, split at LF with a CR before it dropped.
std::vector<std::string> Lines(std::string_view text);

// A folder of this process under the temporary folder, created on first use
// and removed at exit; parallel fuzzing jobs and tests each have their own.
const std::string& ScratchFolder();
void WriteFileBytes(const std::string& path, std::string_view content);
std::string ReadFileBytes(const std::string& path);
void RemoveFile(const std::string& path);

}  // namespace zonte::fuzz
