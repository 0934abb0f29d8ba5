// A scratch folder per test and small file helpers for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zonte::testing {

class ScratchFolder {
 public:
  // Gives each test a folder under the gtest temp directory named after its suite and test, and
  // empties it first; it must be built inside a running test because it reads the current test's
  // names.
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("zonte-settings-") + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // The destructor deletes the folder with everything in it.
  ~ScratchFolder() { std::filesystem::remove_all(path_); }

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  size_t EntryCount() const {
    size_t n = 0;
    // Counts direct entries only, not what lies inside subfolders.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode keeps CR LF and zero bytes as written, because tests compare files byte for byte.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zonte::testing
