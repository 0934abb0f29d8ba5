/*
 * Reads and replaces whole files through the Win32 file API. ReadWholeFile reads in 64 KiB chunks
 * and hands over the content only when every read succeeds. ReplaceFileContent writes the new
 * content to a temporary file beside the target, flushes it, and moves it over the target. The
 * target is replaced by one move rather than rewritten in place.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>

namespace zonte::platform {

bool FileExists(std::string_view path) {
  DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(std::string_view path, std::string& content) {
  // The share flags let it read a file that others hold open for writing or deleting.
  HANDLE file = CreateFileA(std::string(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string data;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  CloseHandle(file);
  // On any failed read, content is left as it was.
  if (ok) content = std::move(data);
  return ok;
}

bool ReplaceFileContent(std::string_view path, std::string_view content) {
  std::string target(path);
  std::string folder = ".";
  size_t slash = target.find_last_of("\\/");
  // The folder keeps its trailing separator: "dir\a.txt" gives "dir\", and a bare name gives ".".
  if (slash != std::string::npos) folder = target.substr(0, slash + 1);
  char temp[MAX_PATH + 16];
  // With 0 as the unique number, GetTempFileNameA creates an empty file of a new name with the
  // prefix "zon", so it already exists when opened.
  if (GetTempFileNameA(folder.c_str(), "zon", 0, temp) == 0) return false;
  HANDLE file =
      CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(temp);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < content.size()) {
    DWORD n = 0;
    // Chunks of at most 1 MiB fit a DWORD; a write of 0 bytes counts as failure so the loop cannot
    // spin.
    DWORD chunk = DWORD(std::min<size_t>(content.size() - done, 1u << 20));
    if (!WriteFile(file, content.data() + done, chunk, &n, nullptr) || n == 0) ok = false;
    done += n;
  }
  if (ok && !FlushFileBuffers(file)) ok = false;
  CloseHandle(file);
  if (ok &&
      !MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
  }
  // Any failure removes the temporary file and leaves the target untouched by this call.
  if (!ok) DeleteFileA(temp);
  return ok;
}

}  // namespace zonte::platform
