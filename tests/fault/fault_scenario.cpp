// The host scenario of the fault sweeps (fault_scenario.h).
#include "fault_scenario.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>

#include "allocation_faults.h"
#include "framework/call_record.h"
#include "framework/call_result.h"
#include "ole/variant.h"
#include "platform/module_lookup.h"
#include "support/abi_host.h"
#include "support/host_list.h"
#include "tools/host_driver/plugin_instance.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Defined only in AddressSanitizer builds, where the LeakSanitizer interface exists; Finish runs
// its leak check only when this is set.
#define ZONTE_LEAK_CHECK 1
#endif

// C linkage keeps the name unmangled, default visibility puts it in the dynamic symbol table, and
// "used" keeps the compiler from dropping a function nothing in the program calls, so the library
// can find it by name.
#define FAULT_HOST_EXPORT extern "C" __attribute__((stdcall, visibility("default"), used))

namespace zonte::fault {

namespace {

using testing::HostList;
using testing::TIntfVariable;

// What an export answers when an exception left it (no documented code).
constexpr int32_t kEscaped = std::numeric_limits<int32_t>::min();

// The folder of the run's INI file, replaced by SetScenarioFolder; every child run derives its own
// file name from it.
std::string gFolder = ".";
// Step clears this before each body and appends it to the step's output; ZozoRedave_SendDataEx
// appends to it, once per send.
std::string gSent;  // what the host's send entry was handed during the current step

// ---- Lines: fields separated by tabs, each escaped.

std::string Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Reverses Escape: "\\" gives one backslash, and "\xHH" gives the byte read as two hex digits. A
// backslash that is the last character is kept as it is.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
    } else if (text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    }
  }
  return out;
}

// Splits at every tab and always returns at least one field: an empty line gives {""}, and
// "a<TAB>" gives {"a", ""}. When no tab is left, substr's length runs past the end and is clamped
// to the rest of the line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The host's side of every call into the host's objects: their work is the
// host's (its allocations are not the library's), and in the host-call
// sweeps the chosen calls fail.
class THostCalls : public testing::THostCallObserver {
 public:
  // A call counts only if it can fail and is made while library code runs. The host/library state
  // is saved for each nesting level below 16; deeper levels still move depth_ but save nothing.
  // Only the first injected failure of a run writes an "M" line with the method's name.
  bool Enter(const char* method, bool canFail) override {
    const bool counted = canFail && InLibraryCode();
    if (depth_ < kMaxDepth) saved_[depth_] = EnterHostCode();
    ++depth_;
    if (!counted) return false;
    const bool first = !HostCalls().Injected();
    const bool fail = HostCalls().Next('h');
    if (fail && first && HostCalls().reportFd >= 0) {
      const std::string line = "M\t" + std::string(method) + "\n";
      [[maybe_unused]] ssize_t n = write(HostCalls().reportFd, line.data(), line.size());
    }
    return fail;
  }
  // Must pair with Enter: it restores the state saved at the same depth, so host code nested
  // inside library code switches back to library counting.
  void Leave() override {
    --depth_;
    if (depth_ < kMaxDepth) LeaveHostCode(saved_[depth_]);
  }

 private:
  static constexpr int kMaxDepth = 16;
  int saved_[kMaxDepth] = {};
  int depth_ = 0;
};

// A row marker is shown as "|". Any other item is shown as "name=text;", and a value with no ANSI
// text is shown by its variant type number, so the output stays comparable with the reference run.
std::string ItemText(const testing::HostItem& item) {
  if (item.paramType == kRowMarkerParamType) return "|";
  std::string text;
  if (!ole::ToAnsi(item.value, text)) text = "<vt " + std::to_string(item.value.vt) + ">";
  return item.name + "=" + text + ";";
}

std::string ListText(const HostList& list) {
  std::string text;
  for (const testing::HostItem& item : list.items) text += ItemText(item);
  return text;
}

// One run of the scenario over one instance. It keeps every call record alive until Finish, and
// remembers whether the instance exists and has been freed, for AfterExhaustion.
class TRun {
 public:
  TRun(const host_driver::TPluginLibrary& library, TSweep sweep, const TObservation* reference,
       int fd)
      : library_(library), sweep_(sweep), reference_(reference), fd_(fd) {}

  void Scenario();
  void AfterExhaustion();
  void Finish();

 private:
  // One export call, with the library's allocations counted and any
  // exception that leaves it caught and noted.
  template <class F>
  int32_t Export(const std::string& step, F call) {
    // The TLibraryCode guard lives only for the export call, so allocations are counted as the
    // library's until it returns or throws. The sentinel kEscaped is returned only after the
    // exception has been reported.
    try {
      TLibraryCode library;
      return call();
    } catch (const std::exception& e) {
      Problem("an exception left the export in " + step + ": " + e.what());
    } catch (...) {
      Problem("an exception left the export in " + step);
    }
    return kEscaped;
  }

  // Runs a step, notes what it did; in the sweeps where memory comes back,
  // a step that failed is tried again once.
  void Step(const std::string& name, const std::function<int32_t(std::string&)>& body,
            bool retry = true);
  bool AnyInjected() const { return Allocations().Injected() || HostCalls().Injected(); }

  // Loops because a pipe write may take only part of the text. On an error or a zero-length write
  // the rest of the line is dropped without notice.
  void Write(const std::string& line) {
    const std::string text = line + "\n";
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(fd_, text.data() + at, text.size() - at);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
  void Problem(const std::string& text) { Write("X\t" + Escape(text)); }

  // Records are owned by records_ so they outlive the export call in case the library still uses
  // them; Finish frees them all at once.
  TPluginCallRecord* NewRecord(uint32_t params = 0) {
    records_.push_back(testing::MakeHigh<TPluginCallRecord>(host_.Record(params, instance_)));
    return records_.back().get();
  }
  int32_t Create(const std::string& step);
  int32_t Command(const std::string& step,
                  std::initializer_list<std::pair<std::string, std::string>> items,
                  std::string* result = nullptr);
  int32_t Process(const std::string& step, const std::function<void(HostList&)>& packets,
                  std::string& output);
  int32_t TakeLog(const std::string& step);
  int32_t ModuleInfo(const std::string& step, std::string& output);
  int32_t OptionsDialog(const std::string& step, std::string& output);
  int32_t Free(const std::string& step);
  void WriteIni(bool reloaded);

  const host_driver::TPluginLibrary& library_;
  // Initialized from library_, which works only because library_ is declared first and so is
  // initialized before it.
  testing::TAbiHost host_{library_};
  TSweep sweep_;
  const TObservation* reference_;
  int fd_;
  uint32_t instance_ = 0;
  bool freed_ = false;
  std::string ini_;
  std::vector<testing::HighPtr<TPluginCallRecord>> records_;
};

// The "S" line's fields are name, result, injected, allocation delta, host-call delta and output.
// injected is 1 only when the run's first failure happened inside this body. A retry happens only
// in the two "alone" sweeps and only when the answer differs from the reference's. The retry
// passes retry=false, so "LOAD" can be followed by at most one "LOAD again".
void TRun::Step(const std::string& name, const std::function<int32_t(std::string&)>& body,
                bool retry) {
  const long allocations = Allocations().Count(), hostCalls = HostCalls().Count();
  const bool before = AnyInjected();
  gSent.clear();
  std::string output;
  const int32_t result = body(output);
  if (!gSent.empty()) output += " sent:" + gSent;
  const bool injected = !before && AnyInjected();
  Write("S\t" + Escape(name) + "\t" + std::to_string(result) + "\t" + (injected ? "1" : "0") +
        "\t" + std::to_string(Allocations().Count() - allocations) + "\t" +
        std::to_string(HostCalls().Count() - hostCalls) + "\t" + Escape(output));
  const bool memoryBack = sweep_ == TSweep::kAllocationAlone || sweep_ == TSweep::kHostCallAlone;
  const TStep* expected = reference_ != nullptr ? reference_->Find(name) : nullptr;
  if (retry && memoryBack && injected && expected != nullptr && result != expected->result)
    Step(name + " again", body, false);
}

// Truncates and rewrites the file with CRLF line ends. The first form sets Format=0 with a data
// source; the reloaded form sets Format=1 without one. Both share the trailing leading-bytes and
// parser-item settings.
void TRun::WriteIni(bool reloaded) {
  std::ofstream ini(ini_, std::ios::binary);
  ini << "[Common]\r\n";
  if (!reloaded) {
    ini << "Format=0\r\nCompact=True\r\nSend data source=True\r\nData source=COM1\r\n";
  } else {
    ini << "Format=1\r\nCompact=False\r\nSend data source=False\r\n";
  }
  ini << "Add leading=True\r\nLeading=#0D#0A\r\nSet item=True\r\nParser item=FULL_DATA_PACKET\r\n";
}

// instance_ is taken only on crDone, so a failed create leaves the previous value. freed_ is reset
// so that AfterExhaustion frees a new instance.
int32_t TRun::Create(const std::string& step) {
  TPluginCallRecord* record = NewRecord();
  record->Instance = 0;
  const int32_t result = Export(step, [&] { return library_.CreatePluginInstance(record); });
  if (result == crDone) {
    instance_ = record->Instance;
    freed_ = false;
  }
  return result;
}

// Each pair becomes a text item of one host list, passed to the library through a variable. RESULT
// is read back from the list whatever the export answered.
int32_t TRun::Command(const std::string& step,
                      std::initializer_list<std::pair<std::string, std::string>> items,
                      std::string* result) {
  HostList list;
  for (const auto& [name, value] : items) list.PutText(name, value);
  TIntfVariable variable{list.A()};
  TPluginCallRecord* record = NewRecord(host_driver::Address(&variable));
  const int32_t answer = Export(step, [&] { return library_.ExecutePluginCommand(record); });
  if (result != nullptr) *result = "RESULT=" + list.TextOf("RESULT");
  return answer;
}

// params travels as the record's main argument, while in and out go through the two slots as
// interfaces. The out list is rendered into output even when the call fails, so partial output is
// visible.
int32_t TRun::Process(const std::string& step, const std::function<void(HostList&)>& packets,
                      std::string& output) {
  HostList params, in, out;
  packets(in);
  TIntfVariable paramsVariable{params.A()}, inVariable{in.A()}, outVariable{out.A()};
  TPluginCallRecord* record = NewRecord(host_driver::Address(&paramsVariable));
  record->ModuleTypes = host_driver::kProcessingModuleTypes;
  record->InSlot.Kind = skParamsIntf;
  record->InSlot.Value = host_driver::Address(&inVariable);
  record->OutSlot.Kind = skParamsIntf;
  record->OutSlot.Value = host_driver::Address(&outVariable);
  const int32_t result = Export(step, [&] { return library_.ProcessData(record); });
  output = ListText(out);
  return result;
}

// A 256 KiB (1 << 18) buffer is handed over. A non-positive answer gives no lines. The text is
// split at CRLF into "L" lines, and a trailing CRLF adds no empty line because at then equals the
// size.
int32_t TRun::TakeLog(const std::string& step) {
  testing::HighBuffer buffer(1 << 18);
  TPluginCallRecord* record = NewRecord();
  record->InSlot.Value = host_driver::Address(buffer.data());
  record->InSlot.Size = static_cast<uint32_t>(buffer.size());
  const int32_t copied = Export(step, [&] { return library_.GetLogEx(record); });
  const std::string text(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    Write("L\t" + Escape(text.substr(at, end - at)));
    at = end + 2;
  }
  return copied;
}

// The size the record needs (asked with a buffer too small for it, whose
// first 4 bytes give its size), then the record; what GetModuleInfo answers.
int32_t TRun::ModuleInfo(const std::string& step, std::string& output) {
  TPluginCallRecord* record = NewRecord();
  // The buffer's first 4 bytes carry its own size. Only the low byte of the answer is kept, which
  // reduces it to the 0/1 the sweep's judge expects.
  auto ask = [&](testing::HighBuffer& buffer, uint32_t& needed) {
    const auto size = static_cast<uint32_t>(buffer.size());
    std::memcpy(buffer.data(), &size, 4);
    return Export(step, [&] {
      return int32_t(library_.GetModuleInfo(record, buffer.data(), &needed) & 0xFF);
    });
  };
  testing::HighBuffer small(8);
  uint32_t needed = 0;
  const int32_t first = ask(small, needed);
  // The record is fetched only when the small probe answered 0 and reported a size in (8, 65536].
  // For example, needed = 300 leads to a second call with a 300-byte buffer; any other first
  // answer is returned as the step's result.
  if (first != 0 || needed <= 8 || needed > (1u << 16)) return first;
  testing::HighBuffer buffer(needed);
  const int32_t filled = ask(buffer, needed);
  output = "needed " + std::to_string(needed);
  return filled;
}

// The size of the dialog's blob, then the blob: the bytes delivered (the
// status when none were), and a sum of them.
int32_t TRun::OptionsDialog(const std::string& step, std::string& output) {
  // The first call has no buffer, so it only reports the blob's size in OutSlot.Size. A size of 0,
  // or one over 1 MiB, ends the step with OutSlot.Value as the status.
  TPluginCallRecord* record = NewRecord();
  if (Export(step, [&] {
        library_.GetOptionsDialog(record);
        return 0;
      }) != 0)
    return kEscaped;
  const uint32_t needed = record->OutSlot.Size;
  if (needed == 0 || needed > (1u << 20)) return static_cast<int32_t>(record->OutSlot.Value);
  testing::HighBuffer buffer(needed);
  record->InSlot.Value = host_driver::Address(buffer.data());
  record->InSlot.Size = needed;
  if (Export(step, [&] {
        library_.GetOptionsDialog(record);
        return 0;
      }) != 0)
    return kEscaped;
  // FNV-1a over the delivered bytes, with the standard 32-bit offset basis and prime, so a changed
  // blob shows up as a different sum in the output.
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < needed; ++i)
    sum = (sum ^ static_cast<uint8_t>(buffer.data()[i])) * 16777619u;
  output = "kind " + std::to_string(record->OutSlot.Kind) + " sum " + std::to_string(sum);
  return static_cast<int32_t>(record->OutSlot.Value);
}

int32_t TRun::Free(const std::string& step) {
  TPluginCallRecord* record = NewRecord();
  const int32_t result = Export(step, [&] { return library_.FreePluginInstance(record); });
  if (result == crDone) freed_ = true;
  return result;
}

// Mixes the value types the host sends: '/' in names, quotes in text, Latin-1 bytes and a null
// value. It ends both rows with a marker. -9007199254740993 is one past -2^53, so a double cannot
// hold it exactly.
void AddMixedPackets(HostList& in) {
  in.Put("T", ole::Variant::FromDouble(21.5));
  in.Put("N", ole::Variant::FromInt32(7));
  in.PutText("S", "He said \"hi\"/ok");
  in.Put("B", ole::Variant::FromBool(true));
  in.Put("D", ole::Variant::FromDate(45293.128));
  in.Put("pos/x", ole::Variant::FromInt32(1));
  in.Put("pos/y", ole::Variant::FromInt32(2));
  in.Put("$NEW_ROW$", ole::Variant::Null(), kRowMarkerParamType);
  in.PutText("Caf\xE9", "cr\xE8me");
  in.Put("Big", ole::Variant::FromInt64(-9007199254740993LL));
  in.Put("Nothing", ole::Variant::Null());
  in.Put("$NEW_ROW$", ole::Variant::Null(), kRowMarkerParamType);
}

// The INI name includes the pid so that child runs in parallel never share a file. Every step runs
// whatever earlier steps answered, so a failure's effect on later steps shows in their lines.
// HANDLE names the program module, where the library looks up ZozoRedave_SendDataEx.
void TRun::Scenario() {
  ini_ = gFolder + "/run-" + std::to_string(getpid()) + ".ini";
  WriteIni(false);
  const std::string window = std::to_string(0xC0005A01u);
  const std::string module = std::to_string(platform::MainProgramModule());

  Step("CREATE", [&](std::string&) { return Create("CREATE"); });
  Step("LOAD", [&](std::string&) {
    return Command(
        "LOAD",
        {{"COMMAND", "LOAD"}, {"INI-FILE", ini_}, {"HANDLE", module}, {"MSG-PROC-HANDLE", window}});
  });
  Step("PROCESS 1", [&](std::string& out) { return Process("PROCESS 1", AddMixedPackets, out); });
  Step("PROCESS 2", [&](std::string& out) {
    return Process(
        "PROCESS 2",
        [](HostList& in) {
          in.PutText("FULL_DATA_PACKET", "old");
          in.Put("C", ole::Variant::FromCurrency(123456));
          in.Put("U", ole::Variant::FromUInt64(4000000000u));
        },
        out);
  });
  Step("PROCESS 3", [&](std::string& out) {
    return Process(
        "PROCESS 3",
        [](HostList& in) {
          for (int i = 0; i < 12; ++i)
            in.Put("group/v" + std::to_string(i), ole::Variant::FromInt32(i * 11));
          in.Put("$NEW_ROW$", ole::Variant::Null(), kRowMarkerParamType);
        },
        out);
  });
  Step("LOG", [&](std::string&) { return TakeLog("LOG"); });
  Step("GET-MODULE-PARAMETER", [&](std::string& out) {
    return Command("GET-MODULE-PARAMETER",
                   {{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}, {"RESULT", ""}},
                   &out);
  });
  Step("MODULE INFO", [&](std::string& out) { return ModuleInfo("MODULE INFO", out); });
  Step("OPTIONS DIALOG", [&](std::string& out) { return OptionsDialog("OPTIONS DIALOG", out); });
  // Rewritten before RELOAD so that LOAD-SETTINGS-NOW reads the Format=1 settings, which PROCESS 4
  // then uses.
  WriteIni(true);
  Step("RELOAD", [&](std::string&) {
    return Command("RELOAD",
                   {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", ini_}, {"NO-SAVE", "1"}});
  });
  Step("PROCESS 4", [&](std::string& out) { return Process("PROCESS 4", AddMixedPackets, out); });
  Step("UNLOAD", [&](std::string&) {
    return Command("UNLOAD", {{"COMMAND", "UNLOAD"}, {"INI-FILE", ini_}});
  });
  // Runs on an instance after UNLOAD; the reference test expects the answer -1 here.
  Step("PROCESS AFTER UNLOAD", [&](std::string& out) {
    return Process(
        "PROCESS AFTER UNLOAD", [](HostList& in) { in.Put("A", ole::Variant::FromInt32(1)); }, out);
  });
  Step("LOG AT END", [&](std::string&) { return TakeLog("LOG AT END"); });
  Step("FREE", [&](std::string&) { return Free("FREE"); });
}

// Memory is back after a run in which it ran out: the instance goes if it
// is still there, and a new one does its work as in the reference.
void TRun::AfterExhaustion() {
  // Both counters are switched to counting first, so nothing fails from here on. An instance that
  // was created and not yet freed is freed before a new one is created.
  Allocations().Arm(TMode::kCount, 0);
  HostCalls().Arm(TMode::kCount, 0);
  if (instance_ != 0 && !freed_)
    Step("FREE when memory is back",
         [&](std::string&) { return Free("FREE when memory is back"); });
  instance_ = 0;
  WriteIni(false);
  const std::string module = std::to_string(platform::MainProgramModule());
  Step("NEW CREATE", [&](std::string&) { return Create("NEW CREATE"); });
  Step("NEW LOAD", [&](std::string&) {
    return Command("NEW LOAD", {{"COMMAND", "LOAD"}, {"INI-FILE", ini_}, {"HANDLE", module}});
  });
  Step("NEW PROCESS",
       [&](std::string& out) { return Process("NEW PROCESS", AddMixedPackets, out); });
  Step("NEW UNLOAD", [&](std::string&) {
    return Command("NEW UNLOAD", {{"COMMAND", "UNLOAD"}, {"INI-FILE", ini_}});
  });
  Step("NEW FREE", [&](std::string&) { return Free("NEW FREE"); });
}

// Records are released before the leak check, so memory still reachable only through them is freed
// by then. The leak check runs only when ZONTE_MACHINE is "native". "E" is written last and marks
// a run that reached its end.
void TRun::Finish() {
  records_.clear();
  std::remove(ini_.c_str());
#ifdef ZONTE_LEAK_CHECK
  if (const char* machine = std::getenv("ZONTE_MACHINE"); machine != nullptr &&
                                                          std::string(machine) == "native" &&
                                                          __lsan_do_recoverable_leak_check() != 0)
    Problem("LeakSanitizer found memory that nothing refers to any more (its report is on stderr)");
#endif
  Write("E");
}

// The single observer of host calls in the process; RunScenario installs it for a run and removes
// it afterwards.
THostCalls gHostCalls;

}  // namespace

// Returns the first step with that name, or nullptr. Retried steps carry " again" in their name,
// so they never match the base name.
const TStep* TObservation::Find(const std::string& name) const {
  for (const TStep& step : steps)
    if (step.name == name) return &step;
  return nullptr;
}

void SetScenarioFolder(const std::string& folder) {
  gFolder = folder;
}

// Both counters report to the run's pipe. In the reference sweep both only count. In the other
// sweeps the swept counter fails the k-th call, or every call from the k-th on, while the other
// counter only counts. Injection is turned off before the collected host checks are written, and
// those "X" lines go out before Finish, so "E" stays last.
void RunScenario(const host_driver::TPluginLibrary& library, TSweep sweep, long k,
                 const TObservation* reference, int fd) {
  Allocations().reportFd = fd;
  HostCalls().reportFd = fd;
  testing::SetHostCallObserver(&gHostCalls);
  ::testing::TestPartResultArray failures;
  {
    // The host's own checks (references kept, calls it does not expect)
    // become problems of the run.
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    TRun run(library, sweep, reference, fd);
    const bool allocations = sweep == TSweep::kAllocationAlone || sweep == TSweep::kAllocationsFrom;
    const bool from = sweep == TSweep::kAllocationsFrom || sweep == TSweep::kHostCallsFrom;
    const TMode mode = sweep == TSweep::kReference ? TMode::kCount
                       : from                      ? TMode::kFailFrom
                                                   : TMode::kFailOne;
    Allocations().Arm(allocations ? mode : TMode::kCount, k);
    HostCalls().Arm(allocations ? TMode::kCount : mode, k);
    run.Scenario();
    if (from) run.AfterExhaustion();
    Allocations().Arm(TMode::kCount, 0);
    HostCalls().Arm(TMode::kCount, 0);
    for (int i = 0; i < failures.size(); ++i) {
      const std::string text =
          "host check: " + std::string(failures.GetTestPartResult(i).message());
      const std::string line = "X\t" + Escape(text) + "\n";
      [[maybe_unused]] ssize_t n = write(fd, line.data(), line.size());
    }
    run.Finish();
  }
  testing::SetHostCallObserver(nullptr);
}

// Only complete lines are read. Fields always returns at least one field, so f[0] is always there,
// and lines of unknown form or with the wrong field count are skipped.
void ParseObservation(const std::string& text, TObservation& observation) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by the run's end
    const std::vector<std::string> f = Fields(text.substr(at, end - at));
    at = end + 1;
    if (f[0] == "S" && f.size() == 7) {
      TStep step;
      step.name = Unescape(f[1]);
      step.result = static_cast<int32_t>(std::stol(f[2]));
      step.injected = f[3] == "1";
      step.allocations = std::stol(f[4]);
      step.hostCalls = std::stol(f[5]);
      step.output = Unescape(f[6]);
      observation.steps.push_back(step);
    } else if (f[0] == "L" && f.size() == 2) {
      observation.log.push_back(Unescape(f[1]));
    } else if (f[0] == "X" && f.size() == 2) {
      observation.problems.push_back(Unescape(f[1]));
    } else if (f[0] == "M" && f.size() == 2) {
      // Enter writes this line unescaped, so it is taken as it is; Enter writes it at most once
      // per run.
      observation.hostMethod = f[1];
    } else if (f[0].rfind("I ", 0) == 0 && observation.kind == 0) {
      // "I kind number frames..." in hexadecimal, separated by spaces.
      std::vector<std::string> words;
      size_t w = 0;
      const std::string& line = f[0];
      while (w < line.size()) {
        size_t space = line.find(' ', w);
        if (space == std::string::npos) space = line.size();
        words.push_back(line.substr(w, space - w));
        w = space + 1;
      }
      if (words.size() >= 3 && !words[1].empty()) {
        observation.kind = words[1][0];
        for (size_t i = 3; i < words.size(); ++i)
          observation.frames.push_back(
              reinterpret_cast<void*>(static_cast<uintptr_t>(std::stoul(words[i], nullptr, 16))));
      }
    } else if (f[0] == "E") {
      // Without this line the parent's DeathOf reports that the run ended early.
      observation.ended = true;
    }
  }
}

}  // namespace zonte::fault

// The host's send entry, looked up by the library in the module that HANDLE
// names: it keeps what it is handed for the step's output.
FAULT_HOST_EXPORT int32_t ZozoRedave_SendDataEx(uint32_t, uint32_t dataSourceId, uint32_t, uint32_t,
                                                uint32_t, uint32_t data, uint32_t size) {
  // The guard marks this as host code, so its allocations are not counted as the library's. Each
  // send appends "[id]" and then size raw bytes read from the 32-bit address data; for example, id
  // 3 with "AB" appends "[3]AB".
  zonte::fault::THostCode host;
  zonte::fault::gSent += "[" + std::to_string(dataSourceId) + "]";
  zonte::fault::gSent.append(reinterpret_cast<const char*>(static_cast<uintptr_t>(data)), size);
  return 0;
}
