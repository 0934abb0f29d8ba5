// Special folders from the shell (loaded at run time, it may be missing) and
// from the "Shell Folders" registry values.
#include <windows.h>

#include "platform/platform.h"

namespace zonte::platform {

namespace {

using GetFolderPathProc = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

// Frees the library on every way out.
class LibraryGuard {
 public:
  // LoadLibraryA gives null when shell32 is missing; the destructor frees only a module that was
  // loaded.
  explicit LibraryGuard(const char* name) : module_(LoadLibraryA(name)) {}
  ~LibraryGuard() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LibraryGuard(const LibraryGuard&) = delete;
  LibraryGuard& operator=(const LibraryGuard&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

ShellFolderResult QueryShellSpecialFolder(int folderId) {
  LibraryGuard shell("shell32.dll");
  // The first field tells whether the shell loaded: a missing export or a failed call below still
  // reports it available, with an empty path.
  if (shell.get() == nullptr) return {false, {}};
  auto proc = reinterpret_cast<GetFolderPathProc>(
      reinterpret_cast<void*>(GetProcAddress(shell.get(), "SHGetSpecialFolderPathA")));
  if (proc == nullptr) return {true, {}};
  char path[MAX_PATH + 1] = {};
  // FALSE asks the shell not to create a missing folder.
  if (!proc(nullptr, path, folderId, FALSE)) return {true, {}};
  return {true, path};
}

std::string ShellSpecialFolder(int folderId) {
  return QueryShellSpecialFolder(folderId).path;
}

std::string RegistrySpecialFolder(int folderId) {
  HKEY root;
  const char* valueName;
  // Only 26 and 35 have a registry fallback; any other id gives an empty string.
  if (folderId == 26) {
    root = HKEY_CURRENT_USER;
    valueName = "AppData";
  } else if (folderId == 35) {
    root = HKEY_LOCAL_MACHINE;
    valueName = "Common AppData";
  } else {
    return {};
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                    0, KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  std::string value;
  DWORD type = 0;
  DWORD size = 0;
  // The first query, without a buffer, gives the size in bytes; only string types with some data
  // are read.
  if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    value.resize(size);
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) == ERROR_SUCCESS) {
      // The size from the second read may differ from the first; trailing zeros, the stored
      // terminator included, are then stripped.
      value.resize(size);
      while (!value.empty() && value.back() == '\0') value.pop_back();
    } else {
      value.clear();
    }
  }
  // Reached on every path after a successful open, so the key is always closed.
  RegCloseKey(key);
  return value;
}

}  // namespace zonte::platform
