/*
 * Reads, tests and replaces whole files with POSIX calls. ReplaceFileContent writes the new
 * content to a fresh temporary file beside the target, syncs it, gives it the target's permission
 * bits and renames it over the target, so a reader sees either the old or the new content. On any
 * failure the temporary is unlinked and the target is left as it was.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zonte::platform {

bool FileExists(std::string_view path) {
  struct stat st {};
  // stat follows symbolic links, and only a regular file counts, so a directory gives false.
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(std::string_view path, std::string& content) {
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read cut short by a signal is retried, not reported as a failure.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buffer, size_t(n));
  }
  ::close(fd);
  // The caller's string is replaced only after the whole file was read, so a failure leaves it
  // unchanged.
  content = std::move(data);
  return true;
}

bool ReplaceFileContent(std::string_view path, std::string_view content) {
  std::string target(path);
  // mkstemp fills in the six X's in place, so temp then holds the real name; the same folder keeps
  // the rename on one file system.
  std::string temp = target + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  // The data must be on disk before the rename makes it the settings file.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (ok) {
    // With no existing target the file gets 0644 in place of mkstemp's 0600.
    struct stat st {};
    // Keep the permissions of the file being replaced.
    ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  }
  // close can report a deferred write error, which fails the replacement like a failed write.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace zonte::platform
