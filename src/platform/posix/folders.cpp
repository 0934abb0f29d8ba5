// Linux stand-in for the shell's special folders; their registry values live
// in the stand-in registry, where Windows keeps them.
#include <map>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/stand_in_state.h"
#include "platform/registry.h"
#include "platform/stand_in.h"

namespace zonte::platform {

namespace {

// The key under which RegistrySpecialFolder reads, and SetRegistryFolder writes, the two folder
// values.
constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Where the registry fallback looks for a folder: false for other folders.
bool RegistryPlace(int folderId, RegistryHive& hive, const char*& valueName) {
  // Only folder ids 26 and 35 have a registry place; every other id makes both registry functions
  // do nothing.
  if (folderId == 26) {
    hive = RegistryHive::kCurrentUser;
    valueName = "AppData";
    return true;
  }
  if (folderId == 35) {
    hive = RegistryHive::kLocalMachine;
    valueName = "Common AppData";
    return true;
  }
  return false;
}

// Process-wide shell folder state, guarded by mutex and filled by SetDefaults on the first call of
// any entry point that finds initialised false.
struct Folders {
  std::mutex mutex;
  bool initialised = false;
  // While false, QueryShellSpecialFolder reports failure whatever the map holds.
  bool shellAvailable = true;
  std::map<int, std::string> shell;
};

void SetDefaults(Folders& f) {
  f.shellAvailable = true;
  f.shell.clear();
  // Folder 26 comes from XDG_CONFIG_HOME, else from HOME plus /.config; with neither it stays
  // absent.
  std::string config = GetEnvVar("XDG_CONFIG_HOME");
  if (config.empty() && HasEnvVar("HOME")) config = GetEnvVar("HOME") + "/.config";
  if (!config.empty()) f.shell[26] = config;
  f.shell[35] = "/var/lib";
  f.initialised = true;
}

Folders& TheFolders() {
  return posix::StandInState<Folders>();
}

}  // namespace

ShellFolderResult QueryShellSpecialFolder(int folderId) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  if (!f.shellAvailable) return {false, {}};
  auto it = f.shell.find(folderId);
  // An id with no entry still reports success, with an empty path; only shellAvailable false
  // reports failure.
  return {true, it != f.shell.end() ? it->second : std::string()};
}

std::string ShellSpecialFolder(int folderId) {
  return QueryShellSpecialFolder(folderId).path;
}

std::string RegistrySpecialFolder(int folderId) {
  RegistryHive hive;
  const char* valueName;
  if (!RegistryPlace(folderId, hive, valueName)) return {};
  const auto key = RegistryKey::Open(hive, kShellFoldersKey, false);
  RegistryValue value;
  if (key == nullptr || !key->ReadValue(valueName, value)) return {};
  // Only string types are accepted; any other type reads as no folder.
  if (value.type != kRegSz && value.type != kRegExpandSz) return {};
  std::string text(value.data.begin(), value.data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

namespace stand_in {

void SetShellAvailable(bool shellAvailable) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  f.shellAvailable = shellAvailable;
}

void SetShellFolder(int folderId, const std::string& path) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  // An empty path removes the entry, so the folder then reads as an empty path.
  if (path.empty()) {
    f.shell.erase(folderId);
  } else {
    f.shell[folderId] = path;
  }
}

void SetRegistryFolder(int folderId, const std::string& path) {
  RegistryHive hive;
  const char* valueName;
  if (!RegistryPlace(folderId, hive, valueName)) return;
  const auto key = RegistryKey::Open(hive, kShellFoldersKey, true);
  if (key == nullptr) return;
  if (path.empty()) {
    key->DeleteValue(valueName);
  } else {
    key->WriteValue(valueName, kRegSz, path.c_str(), static_cast<uint32_t>(path.size() + 1));
  }
}

void ResetFolders() {
  {
    Folders& f = TheFolders();
    std::lock_guard guard(f.mutex);
    SetDefaults(f);
  }
  // These run after the folder lock is released; they take the registry's own lock instead.
  SetRegistryFolder(26, "");
  SetRegistryFolder(35, "");
}

}  // namespace stand_in

}  // namespace zonte::platform
