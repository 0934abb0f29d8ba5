// Linux stand-in for the shell's special folders and their registry values.
#include <map>
#include <mutex>

#include "platform/platform.h"
#include "platform/stand_in.h"

namespace zonte::platform {

namespace {

struct Folders {
  std::mutex mutex;
  bool initialised = false;
  bool shellAvailable = true;
  std::map<int, std::string> shell;
  std::map<int, std::string> registry;
};

void SetDefaults(Folders& f) {
  f.shellAvailable = true;
  f.shell.clear();
  f.registry.clear();
  std::string config = GetEnvVar("XDG_CONFIG_HOME");
  if (config.empty() && HasEnvVar("HOME")) config = GetEnvVar("HOME") + "/.config";
  if (!config.empty()) f.shell[26] = config;
  f.shell[35] = "/var/lib";
  f.initialised = true;
}

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

}  // namespace

ShellFolderResult QueryShellSpecialFolder(int folderId) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  if (!f.shellAvailable) return {false, {}};
  auto it = f.shell.find(folderId);
  return {true, it != f.shell.end() ? it->second : std::string()};
}

std::string ShellSpecialFolder(int folderId) {
  return QueryShellSpecialFolder(folderId).path;
}

std::string RegistrySpecialFolder(int folderId) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  auto it = f.registry.find(folderId);
  return it != f.registry.end() ? it->second : std::string();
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
  if (path.empty()) {
    f.shell.erase(folderId);
  } else {
    f.shell[folderId] = path;
  }
}

void SetRegistryFolder(int folderId, const std::string& path) {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  if (!f.initialised) SetDefaults(f);
  if (path.empty()) {
    f.registry.erase(folderId);
  } else {
    f.registry[folderId] = path;
  }
}

void ResetFolders() {
  Folders& f = TheFolders();
  std::lock_guard guard(f.mutex);
  SetDefaults(f);
}

}  // namespace stand_in

}  // namespace zonte::platform
