/*
 * Exclusive lock named by a file in TMPDIR, or in /tmp when TMPDIR is unset or empty, held with
 * flock. Acquire opens the file, tries a non-blocking lock spinCount times and then waits; Release
 * unlocks and closes the file, and the destructor calls it. Acquire on an object that already
 * holds the lock returns at once, so acquiring is not counted.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zonte::platform {

// flock locks belong to the open file description, so each NamedLock opens
// the file itself: threads of one process exclude each other as processes do.
struct NamedLock::Impl {
  std::string path;
  int spinCount = 0;
  int fd = -1;
};

NamedLock::NamedLock(std::string_view name, int spinCount) : impl_(std::make_unique<Impl>()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  impl_->path = folder + "/zonte-lock-" + std::string(name);
  impl_->spinCount = spinCount;
}

NamedLock::~NamedLock() {
  Release();
}

void NamedLock::Acquire() {
  if (impl_->fd >= 0) return;
  int fd = ::open(impl_->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    throw std::system_error(int(unsigned(errno)), std::system_category(),
                            "Cannot create the lock " + impl_->path);
  // The tries do not sleep; a spinCount of zero or less goes straight to the blocking wait.
  for (int i = 0; i < impl_->spinCount; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      impl_->fd = fd;
      return;
    }
  }
  while (::flock(fd, LOCK_EX) != 0) {
    // Only an interruption by a signal is retried; any other error closes the file and throws.
    if (errno != EINTR) {
      int code = errno;
      ::close(fd);
      throw std::system_error(int(unsigned(code)), std::system_category(),
                              "Cannot take the lock " + impl_->path);
    }
  }
  impl_->fd = fd;
}

void NamedLock::Release() {
  if (impl_->fd < 0) return;
  ::flock(impl_->fd, LOCK_UN);
  ::close(impl_->fd);
  impl_->fd = -1;
}

}  // namespace zonte::platform
