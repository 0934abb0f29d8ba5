// A lock shared by every thread and process that uses the same name, for the
// INI file that several host processes may read and write: a named mutex on
// Windows, a lock on a file in the temporary folder on Linux.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zonte::platform {

class NamedLock {
 public:
  // The name holds only "0"-"9", "a"-"z" and "_" when it comes from
  // NamedLockNameForPath; other names are used as given.
  explicit NamedLock(std::string_view name, int spinCount = 4000);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  void Acquire();  // throws std::system_error when the lock cannot be created or taken
  void Release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class NamedLockGuard {
 public:
  explicit NamedLockGuard(NamedLock& lock) : lock_(lock) { lock_.Acquire(); }
  ~NamedLockGuard() { lock_.Release(); }
  NamedLockGuard(const NamedLockGuard&) = delete;
  NamedLockGuard& operator=(const NamedLockGuard&) = delete;

 private:
  NamedLock& lock_;
};

// The lock name of a file: the path in lower case with every character other
// than "0"-"9" and "a"-"z" replaced by "_".
std::string NamedLockNameForPath(std::string_view path);

}  // namespace zonte::platform
