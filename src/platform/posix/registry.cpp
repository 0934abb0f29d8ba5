/*
 * In-memory registry: one tree of Nodes per hive, with key and value names compared without regard
 * to ASCII case, all behind one process-wide mutex. RegistryKey::Open splits the backslash path,
 * can create the missing keys, and returns a handle that holds only the hive and the path parts;
 * every method finds the key again from the hive's root under the lock. Per-hive flags make Open
 * fail (denied) or make writes fail (denied or writesRefused), and ResetRegistryStandIn empties
 * every hive and clears both flags.
 */
#include "platform/registry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/ascii.h"
#include "platform/posix/stand_in_state.h"

namespace zonte::platform {

namespace {

// Names of keys and values compare without regard to (ASCII) case, as in
// the real registry; the original spelling is kept for listing.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return LessIgnoringAsciiCase(a, b);
  }
};

struct Node {
  // The spelling used when the key was created; lookups in other case find this same node.
  std::string name;
  std::map<std::string, std::unique_ptr<Node>, CaseLess> keys;
  // Each value holds its name as first written and its data; a later write in other case keeps the
  // first spelling.
  std::map<std::string, std::pair<std::string, RegistryValue>, CaseLess> values;
};

struct StandIn {
  std::mutex mutex;
  // Indexed by int(RegistryHive); a hive's root has an empty name.
  Node hives[5];
  bool denied[5] = {};
  bool writesRefused[5] = {};
};

StandIn& Store() {
  return posix::StandInState<StandIn>();
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// A handle keeps its key's path and looks the key up on every call, so a key
// deleted under an open handle reads as missing instead of dangling.
Node* Find(RegistryHive hive, const std::vector<std::string>& parts, bool create) {
  // The caller must hold the store's mutex.
  Node* node = &Store().hives[int(hive)];
  for (const std::string& part : parts) {
    auto it = node->keys.find(part);
    if (it == node->keys.end()) {
      if (!create) return nullptr;
      auto child = std::make_unique<Node>();
      child->name = part;
      // With create, every missing step is made, so one Open can create a whole chain of keys.
      it = node->keys.emplace(part, std::move(child)).first;
    }
    node = it->second.get();
  }
  return node;
}

}  // namespace

struct RegistryKey::Impl {
  RegistryHive hive;
  std::vector<std::string> parts;
  // The key as it is now, or nullptr when it was deleted under the handle.
  Node* Resolve() const { return Find(hive, parts, false); }
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;

std::unique_ptr<RegistryKey> RegistryKey::Open(RegistryHive hive, std::string_view path,
                                               bool create) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  // A denied hive fails before any key is looked up or created.
  if (Store().denied[int(hive)]) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->hive = hive;
  impl->parts = SplitPath(path);
  // The node found here is not kept; the handle resolves the path again on each call.
  if (!Find(hive, impl->parts, create)) return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(impl)));
}

bool RegistryKey::ValueExists(std::string_view name) const {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  return node && node->values.count(std::string(name)) != 0;
}

bool RegistryKey::ReadValue(std::string_view name, RegistryValue& value) const {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  if (!node) return false;
  auto it = node->values.find(std::string(name));
  if (it == node->values.end()) return false;
  value = it->second.second;
  return true;
}

bool RegistryKey::WriteValue(std::string_view name, uint32_t type, const void* data,
                             uint32_t size) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  // The flags are checked at write time as well, so a handle opened before the hive was denied can
  // no longer write.
  if (!node || Store().denied[int(impl_->hive)] || Store().writesRefused[int(impl_->hive)])
    return false;
  RegistryValue value;
  value.type = type;
  value.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  auto it = node->values.find(std::string(name));
  if (it != node->values.end()) {
    it->second.second = std::move(value);
  } else {
    node->values.emplace(std::string(name), std::make_pair(std::string(name), std::move(value)));
  }
  return true;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  return node && node->values.erase(std::string(name)) != 0;
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
  std::lock_guard<std::mutex> guard(Store().mutex);
  std::vector<std::string> names;
  if (Node* node = impl_->Resolve()) {
    for (const auto& entry : node->keys) names.push_back(entry.second->name);
  }
  return names;
}

std::vector<std::string> RegistryKey::ValueNames() const {
  std::lock_guard<std::mutex> guard(Store().mutex);
  std::vector<std::string> names;
  if (Node* node = impl_->Resolve()) {
    for (const auto& entry : node->values) names.push_back(entry.second.first);
  }
  return names;
}

bool RegistryKey::HasSubKey(std::string_view name) const {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  return node && node->keys.count(std::string(name)) != 0;
}

bool RegistryKey::DeleteSubKeyTree(std::string_view name) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Node* node = impl_->Resolve();
  // Erasing the child frees its whole subtree; handles opened under it then resolve to nullptr.
  return node && node->keys.erase(std::string(name)) != 0;
}

bool DeleteEmptyRegistryKey(RegistryHive hive, std::string_view path) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  std::vector<std::string> parts = SplitPath(path);
  // An empty path is refused, so a hive's root can never be removed.
  if (parts.empty() || Store().denied[int(hive)]) return false;
  std::string last = parts.back();
  parts.pop_back();
  Node* parent = Find(hive, parts, false);
  if (!parent) return false;
  auto it = parent->keys.find(last);
  // Only a key with neither subkeys nor values is removed; for any other key the call returns
  // false.
  if (it == parent->keys.end() || !it->second->keys.empty() || !it->second->values.empty()) {
    return false;
  }
  parent->keys.erase(it);
  return true;
}

void ResetRegistryStandIn() {
  std::lock_guard<std::mutex> guard(Store().mutex);
  for (int i = 0; i < 5; ++i) {
    // The hive roots stay; only their contents are cleared.
    Store().hives[i].keys.clear();
    Store().hives[i].values.clear();
    Store().denied[i] = false;
    Store().writesRefused[i] = false;
  }
}

void SetRegistryAccessDenied(RegistryHive hive, bool denied) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Store().denied[int(hive)] = denied;
}

}  // namespace zonte::platform

namespace zonte::platform {

void SetRegistryWritesRefused(RegistryHive hive, bool refused) {
  std::lock_guard<std::mutex> guard(Store().mutex);
  Store().writesRefused[int(hive)] = refused;
}

}  // namespace zonte::platform
