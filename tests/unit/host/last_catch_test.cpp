// The entry points' last catch: what the host's own code raises through its
// list interface (a library exception, or anything else) reaches the host as
// -3, and wherever the instance is known its log says what was not done.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/entry_points.h"
#include "support/host_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

// What a host passes where Params takes an interface: the reference, then
// bytes that keep the library's signature check at +16 readable.
struct TIntfVariable {
  void* intf;
  uint32_t filler[5] = {};
};

// A list interface whose AddRef raises: the call fails before the handler.
uint32_t ZONTE_STDCALL RaisingAddRef(IUnknownIntf*) {
  throw 42;
}
uint32_t ZONTE_STDCALL NoRelease(IUnknownIntf*) {
  return 1;
}
// Only the first slots are reached; the rest stay null.
const ItovParamsList_Vtbl kRaisingVtbl = [] {
  ItovParamsList_Vtbl table{};
  table.unknown.AddRef = RaisingAddRef;
  table.unknown.Release = NoRelease;
  return table;
}();

// Raises what the case names: a library exception or an int.
[[noreturn]] void Raise(bool standard) {
  if (standard) throw std::runtime_error("the host failed");
  throw 42;
}

class LastCatchTest : public TestPluginInstance {
 protected:
  // The command with these items in a host list whose GetValue of the item
  // named failing raises.
  int32_t Command(std::initializer_list<std::pair<std::string, std::string>> items,
                  const std::string& failing, bool standard) {
    HostList list;
    for (const auto& [name, text] : items) list.PutText(name, text);
    list.hook = [&](const std::string& method, const std::string& name) {
      if (method == "GetValue" && name == failing) Raise(standard);
    };
    TIntfVariable variable{list.A()};
    TPluginCallRecord record = MakeRecord(&variable, handle);
    return host::ExecutePluginCommand(&record);
  }
  // The lines this instance logged, as "level text".
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const TLoggedLine& line : TakeLog())
      if (line.plugin == plugin) lines.push_back(std::to_string(line.level) + " " + line.text);
    return lines;
  }
};

TEST_F(LastCatchTest, ACommandWhoseNameCannotBeReadIsLogged) {
  EXPECT_EQ(Command({{"COMMAND", "EVENTS-SUPPORT"}}, "COMMAND", false), -3);
  EXPECT_EQ(Lines(),
            std::vector<std::string>({"1 {CMD?} The command was not completed: unknown failure"}));
  EXPECT_EQ(Command({{"COMMAND", "EVENTS-SUPPORT"}}, "COMMAND", true), -3);
  EXPECT_EQ(Lines(), std::vector<std::string>({"0 {CMD?} the host failed"}));
}

TEST_F(LastCatchTest, AnUnloadThatFailsIsLogged) {
  const struct {
    bool standard;
    const char* line;
  } kCases[] = {
      {true, "1 {UNLOAD} The unload was not completed: the host failed"},
      {false, "1 {UNLOAD} The unload was not completed: unknown failure"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Command({{"COMMAND", "LOAD"}}, "", true), 0);
    TakeLog();
    // The INI file named at UNLOAD is read after the handlers had their turn.
    EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}, "INI-FILE", c.standard), -3);
    EXPECT_EQ(Lines(), std::vector<std::string>({c.line}));
    // It stayed loaded: an UNLOAD that can read its arguments ends the load.
    EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}, "", true), 0);
    TakeLog();
  }
}

TEST_F(LastCatchTest, AProcessDataThatFailsOutsideItsHandlerIsLogged) {
  const ItovParamsList_ raising{&kRaisingVtbl};
  TIntfVariable variable{const_cast<ItovParamsList_*>(&raising)};
  TPluginCallRecord record = MakeRecord(&variable, handle);
  record.ModuleTypes = 0x20;
  EXPECT_EQ(host::ProcessData(&record), -3);
  EXPECT_EQ(Lines(),
            std::vector<std::string>({"1 {PROCESS} The call was not completed: unknown failure"}));
  EXPECT_TRUE(plugin->fired.empty()) << "the handler never ran";
}

}  // namespace
}  // namespace zonte::testing
