// The module information record.
#include "host/module_info_record.h"

#include <cstring>

namespace zonte {

// The size comes first so a null info just reports it: a 5-byte title and 20 bytes of commands
// give 33 + 5 + 20 = 58.
bool WriteModuleInfo(const TModuleInfoSource& source, void* info, uint32_t* needed) {
  uint32_t need = kModuleInfoHeadSize + static_cast<uint32_t>(source.titleUtf8.size()) +
                  static_cast<uint32_t>(source.commandsUtf8.size());
  if (needed != nullptr) *needed = need;
  if (info == nullptr) return false;

  auto* bytes = static_cast<uint8_t*>(info);
  TPluginModuleInfo head;
  // Copying the capacity out avoids assuming the host's buffer is aligned for a uint32_t.
  std::memcpy(&head.Size, bytes, sizeof head.Size);
  if (head.Size < kModuleInfoHeadSize) return false;

  uint32_t size = head.Size;
  // Clearing the head leaves the text lengths and addresses 0 whenever the texts do not fit.
  std::memset(&head, 0, sizeof head);
  head.Size = size;
  head.ModuleTypeMask = source.moduleTypes;
  head.CapabilityMask = source.capabilities & kCapabilityFlags;
  head.FrameworkVersion = kFrameworkVersion;
  head.FrameworkRevision = kFrameworkRevision;
  head.ModuleVersion = source.moduleVersion;
  head.InfoFlag = source.infoFlag;

  // With capacity 40 and need 58, only the head is written and false is returned.
  bool complete = need <= size;
  if (complete) {
    // The head is packed: the text fields are filled through locals.
    uint32_t offset = kModuleInfoHeadSize;
    auto place = [&](const std::string& text, uint32_t& length, uint32_t& address) {
      // An empty text keeps length and address 0 and does not move the offset, so the next text
      // starts where this one would have.
      if (text.empty()) return;
      std::memcpy(bytes + offset, text.data(), text.size());
      length = static_cast<uint32_t>(text.size());
      address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes + offset));
      offset += length;
    };
    uint32_t titleLength = 0, titleText = 0, commandsLength = 0, commandsText = 0;
    place(source.titleUtf8, titleLength, titleText);
    place(source.commandsUtf8, commandsLength, commandsText);
    head.TitleLength = titleLength;
    head.TitleText = titleText;
    head.CommandsLength = commandsLength;
    head.CommandsText = commandsText;
  }
  // The head goes in last, after the texts, with Size still holding the host's capacity.
  std::memcpy(bytes, &head, sizeof head);
  return complete;
}

}  // namespace zonte
