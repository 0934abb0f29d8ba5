// What the ABI and end-to-end tests add to the host driver: memory above
// 2 GB for every record, list and buffer handed to the library, a host
// window, the host's own lists passed as interface variables, and the edit
// of a saved settings file that turns sending on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/call_record.h"
#include "support/high_memory.h"
#include "support/host_list.h"
#include "tools/host_driver/plugin_library.h"

namespace zonte::testing {

using host_driver::LibraryBesideProgram;
using host_driver::TPluginLibrary;

// Blocks from HighAlloc; records elsewhere are copied above 2 GB for a call.
const host_driver::TPlacement& HighPlacement();

// A hidden window of the test thread that stands for the host's window:
// message-only on Windows; on Linux any handle reaches the message sink.
class THostWindow {
 public:
  THostWindow();
  ~THostWindow();
  THostWindow(const THostWindow&) = delete;
  THostWindow& operator=(const THostWindow&) = delete;
  uint32_t Handle() const { return handle_; }
#ifdef _WIN32
  struct TMessage {
    uintptr_t wParam;
    intptr_t lParam;
  };
  // The messages of this number waiting for the window, taken from the queue.
  std::vector<TMessage> TakeMessages(uint32_t message) const;
#endif

 private:
  uint32_t handle_ = 0;
};

// The variable a host passes where a record field takes an interface: the
// reference, then bytes that keep the library's signature check at +16
// inside readable memory.
struct TIntfVariable {
  void* intf;
  uint32_t filler[5] = {};
};

// Name and text of each command item, in order.
using TTextItems = std::initializer_list<std::pair<std::string, std::string>>;

// A test program's calls on the library with the host's own lists; every
// record carries the module index given here.
class TAbiHost {
 public:
  explicit TAbiHost(const TPluginLibrary& library, uint32_t moduleIndex = 0)
      : library_(library), moduleIndex_(moduleIndex) {}

  TPluginCallRecord Record(uint32_t params = 0, uint32_t instance = 0) const;
  // A new instance; a refused creation fails the test.
  uint32_t NewInstance() const;
  // ExecutePluginCommand with the list, as an interface variable of one
  // flavour, in the record's Params.
  int32_t Command(HostList& list, TPluginCallRecord record, bool wide = false) const;
  // The items as texts in a fresh list, or in keep where given.
  int32_t Command(uint32_t instance, TTextItems items, HostList* keep = nullptr) const;
  // One packet with the item A = 1 through ProcessData for module type 5.
  int32_t ProcessPacket(uint32_t instance) const;
  // ProcessData on empty input of module type 2: logs "No data for processing".
  int32_t LogNoData(uint32_t instance) const;

 private:
  const TPluginLibrary& library_;
  uint32_t moduleIndex_;
};

// One library loaded from beside the test program, above 2 GB, for each test.
class TAbiTest : public ::testing::Test {
 protected:
  explicit TAbiTest(uint32_t moduleIndex = 0) : host(library, moduleIndex) {}
  void SetUp() override { ASSERT_TRUE(library) << library.Error(); }

  TPluginLibrary library{LibraryBesideProgram(), HighPlacement()};
  TAbiHost host;
};

// A file name in the temporary folder that no other test process uses at
// the same time: the stem, this process's id, the extension.
std::string TempFilePath(const std::string& stem, const std::string& extension);

// Sending turned on in an INI file the plug-in saved: the sending switch
// gets the stored text of a switch that is on by default. That text, or
// empty when the file had no sending switch to change.
std::string TurnSendingOn(const std::string& ini);

}  // namespace zonte::testing
