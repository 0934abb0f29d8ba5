/*
 * Wraps Windows registry keys behind RegistryKey, whose Impl holds one open HKEY that is closed on
 * destruction. Open maps the hive enum to its predefined root and strips leading backslashes from
 * the path. It then opens or creates the key with full access and returns null on any failure.
 * Each member then queries, writes, enumerates or deletes through that handle and reports success
 * as a bool. Whole subtrees are removed by recursion, and an empty key can be deleted by path
 * without a RegistryKey.
 */
#include "platform/registry.h"

#include <windows.h>

namespace zonte::platform {

namespace {

HKEY HiveKey(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryHive::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryHive::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryHive::kUsers:
      return HKEY_USERS;
    case RegistryHive::kCurrentConfig:
      return HKEY_CURRENT_CONFIG;
  }
  // Reached only for a value outside the listed cases, which falls back to the current user.
  return HKEY_CURRENT_USER;
}

// Roots take paths relative to themselves: "\\Software\\X" becomes "Software\\X".
std::string RelativePath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return std::string(path);
}

}  // namespace

struct RegistryKey::Impl {
  HKEY key = nullptr;
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RegistryKey::~RegistryKey() {
  if (impl_->key) RegCloseKey(impl_->key);
}

std::unique_ptr<RegistryKey> RegistryKey::Open(RegistryHive hive, std::string_view path,
                                               bool create) {
  std::string relative = RelativePath(path);
  HKEY key = nullptr;
  LONG r;
  if (create) {
    r = RegCreateKeyExA(HiveKey(hive), relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
  } else {
    r = RegOpenKeyExA(HiveKey(hive), relative.c_str(), 0, KEY_ALL_ACCESS, &key);
  }
  // Any open or create failure, whether the key is missing or access is denied, gives null.
  if (r != ERROR_SUCCESS) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->key = key;
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(impl)));
}

bool RegistryKey::ValueExists(std::string_view name) const {
  return RegQueryValueExA(impl_->key, std::string(name).c_str(), nullptr, nullptr, nullptr,
                          nullptr) == ERROR_SUCCESS;
}

bool RegistryKey::ReadValue(std::string_view name, RegistryValue& value) const {
  std::string valueName(name);
  DWORD type = 0;
  DWORD size = 0;
  // This first query passes no buffer and only learns the type and the byte size.
  if (RegQueryValueExA(impl_->key, valueName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::vector<uint8_t> data(size);
  // The value may grow between the two calls; try again with the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD got = DWORD(data.size());
    LONG r = RegQueryValueExA(impl_->key, valueName.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &got);
    if (r == ERROR_SUCCESS) {
      // got is the size actually written, which is smaller than the buffer if the value shrank
      // meanwhile.
      data.resize(got);
      value.type = type;
      value.data = std::move(data);
      return true;
    }
    // On ERROR_MORE_DATA, got holds the size now needed; after four such races the read fails and
    // value is left untouched.
    if (r != ERROR_MORE_DATA) return false;
    data.resize(got);
  }
  return false;
}

bool RegistryKey::WriteValue(std::string_view name, uint32_t type, const void* data,
                             uint32_t size) {
  return RegSetValueExA(impl_->key, std::string(name).c_str(), 0, type,
                        static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  return RegDeleteValueA(impl_->key, std::string(name).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
  std::vector<std::string> names;
  char buffer[256];
  for (DWORD i = 0;; ++i) {
    // length is reset each round because the call overwrites it; the first non-success result,
    // normally ERROR_NO_MORE_ITEMS, ends the listing.
    DWORD length = sizeof buffer;
    LONG r = RegEnumKeyExA(impl_->key, i, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(buffer, length);
  }
  return names;
}

std::vector<std::string> RegistryKey::ValueNames() const {
  std::vector<std::string> names;
  // 16384 characters hold the longest value name the registry allows, plus its terminator.
  std::vector<char> buffer(16384);
  for (DWORD i = 0;; ++i) {
    DWORD length = DWORD(buffer.size());
    LONG r =
        RegEnumValueA(impl_->key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  return names;
}

bool RegistryKey::HasSubKey(std::string_view name) const {
  HKEY sub = nullptr;
  if (RegOpenKeyExA(impl_->key, std::string(name).c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(sub);
  return true;
}

namespace {

// RegDeleteTree needs Vista; walking the tree works everywhere.
bool DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  char buffer[256];
  for (;;) {
    DWORD length = sizeof buffer;
    // The index is always 0 because each deleted child shifts the rest down. A child that cannot
    // be removed stops the loop, and the final delete of the still non-empty key then fails.
    if (RegEnumKeyExA(key, 0, buffer, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    if (!DeleteTree(key, std::string(buffer, length))) break;
  }
  // The handle is closed first; the key is then deleted through its parent by name.
  RegCloseKey(key);
  return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS;
}

}  // namespace

bool RegistryKey::DeleteSubKeyTree(std::string_view name) {
  return DeleteTree(impl_->key, std::string(name));
}

bool DeleteEmptyRegistryKey(RegistryHive hive, std::string_view path) {
  std::string relative = RelativePath(path);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HiveKey(hive), relative.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD subKeys = 0;
  DWORD values = 0;
  LONG r = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  // Only a key with neither subkeys nor values is deleted; counting them needs read access only.
  if (r != ERROR_SUCCESS || subKeys != 0 || values != 0) return false;
  return RegDeleteKeyA(HiveKey(hive), relative.c_str()) == ERROR_SUCCESS;
}

void ResetRegistryStandIn() {}
void SetRegistryAccessDenied(RegistryHive, bool) {}
void SetRegistryWritesRefused(RegistryHive, bool) {}

}  // namespace zonte::platform
