// Registry keys and values for the settings store: the real registry on
// Windows (advapi32, ANSI names), on Linux an in-memory registry with the
// same semantics whose roots can be made to refuse access, for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zonte::platform {

enum class RegistryHive { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// Value types with their Win32 numbers.
enum : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;  // texts include their terminating zero
};

// An open key with all access rights; closed when destroyed.
class RegistryKey {
 public:
  // Opens path under the hive (a leading "\" is ignored); with create, missing
  // keys are created. nullptr when the key is missing or access is refused.
  static std::unique_ptr<RegistryKey> Open(RegistryHive hive, std::string_view path, bool create);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool ValueExists(std::string_view name) const;
  bool ReadValue(std::string_view name, RegistryValue& value) const;
  bool WriteValue(std::string_view name, uint32_t type, const void* data, uint32_t size);
  bool DeleteValue(std::string_view name);
  std::vector<std::string> SubKeyNames() const;
  std::vector<std::string> ValueNames() const;
  bool HasSubKey(std::string_view name) const;
  // Deletes the named sub-key with all its values and sub-keys.
  bool DeleteSubKeyTree(std::string_view name);

 private:
  struct Impl;
  explicit RegistryKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Deletes the key at path when it has neither values nor sub-keys.
bool DeleteEmptyRegistryKey(RegistryHive hive, std::string_view path);

// Stand-in controls (Linux only; on Windows they do nothing): empty every
// hive, refuse or allow opening keys under one hive, and let keys under one
// hive open but refuse every value written to them.
void ResetRegistryStandIn();
void SetRegistryAccessDenied(RegistryHive hive, bool denied);
void SetRegistryWritesRefused(RegistryHive hive, bool refused);

}  // namespace zonte::platform
