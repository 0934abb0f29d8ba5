// The module information record the host lists plug-ins by: a packed 33-byte
// head (module types, capabilities, versions) followed by the UTF-8 title and
// custom command texts, written into the host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/call_record.h"

namespace zonte {

class TtovPlugin;

#pragma pack(push, 1)
struct TPluginModuleInfo {
  uint32_t Size;  // capacity of the buffer, set by the host
  uint16_t ModuleTypeMask;
  uint16_t CapabilityMask;
  uint16_t FrameworkVersion;
  uint16_t FrameworkRevision;
  float ModuleVersion;
  uint8_t InfoFlag;
  uint32_t TitleLength;
  uint32_t TitleText;  // absolute address inside the same buffer, or 0
  uint32_t CommandsLength;
  uint32_t CommandsText;
};
#pragma pack(pop)

inline constexpr uint32_t kModuleInfoHeadSize = 33;
inline constexpr uint16_t kFrameworkVersion = 4;
inline constexpr uint16_t kFrameworkRevision = 0;

static_assert(sizeof(TPluginModuleInfo) == kModuleInfoHeadSize);
static_assert(offsetof(TPluginModuleInfo, ModuleTypeMask) == 4);
static_assert(offsetof(TPluginModuleInfo, ModuleVersion) == 12);
static_assert(offsetof(TPluginModuleInfo, InfoFlag) == 16);
static_assert(offsetof(TPluginModuleInfo, TitleLength) == 17);
static_assert(offsetof(TPluginModuleInfo, CommandsText) == 29);

// The bits of the capability mask that carry the three capability flags; the
// others are reported as 0.
inline constexpr uint8_t kCapabilityFlags = 0x07;

// What an instance reports; the texts are already UTF-8.
struct TModuleInfoSource {
  uint8_t moduleTypes = 0;
  uint8_t capabilities = 0;  // three flags, bits 0 to 2 (kCapabilityFlags)
  float moduleVersion = 4.0f;
  uint8_t infoFlag = 1;
  std::string titleUtf8;
  std::string commandsUtf8;
};

TModuleInfoSource ModuleInfoSourceOf(TtovPlugin& plugin);

// Writes the record into info (whose first 4 bytes give its capacity) and sets
// needed to 33 + both text lengths. True only when everything was written;
// below 33 bytes nothing is written, below needed only the head.
bool WriteModuleInfo(const TModuleInfoSource& source, void* info, uint32_t* needed);

}  // namespace zonte
