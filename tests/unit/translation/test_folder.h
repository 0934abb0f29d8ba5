// A scratch folder per test and whole-file helpers for the translation tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zonte::testing {

// Gives each test its own empty folder under the gtest temporary directory, named after the suite
// and the test, and removes it when the object is destroyed. The folder is wiped before it is
// created, so files left from an earlier run of the same test never show up. WriteFile, ReadFile
// and Exists act on whole files by path.
class TScratchFolder {
 public:
  TScratchFolder() {
    // current_test_info is set only while a test runs, so build the folder inside a test body or
    // fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("zonte-lng-") + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TScratchFolder() { std::filesystem::remove_all(path_); }

  // Only joins the name to the folder; no file is created.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode keeps bytes unchanged, with no newline translation on Windows.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace zonte::testing
