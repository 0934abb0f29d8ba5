// zonte-soak: days of packets, compressed into a run of a given length. The
// library is loaded and driven through its exports as a host drives it (the
// host driver), from four host threads at once: one processes packets of
// mixed types, one reloads the settings (switching among the four formats,
// and now and then UNLOAD and LOAD), one sends commands, one reads the log.
// They share instance A; instance B is processed and commanded too, but its
// log is never read, so its buffer must stay at its bound.
//
// At every checkpoint the program prints the process's resident memory, its
// open files (Linux) or handles, GDI and USER objects (Windows), and the size
// of B's log buffer, taken while every host thread waits between two calls:
// a figure counts what stays, not what a call holds while it runs. After the
// warm-up each must stay within 2% of its value at the first checkpoint after
// the warm-up; the last line says pass or fail, and so does the exit status.
// A result that no host should get (a refused or failed call where none is
// due, a packet of B without its text) fails the run too.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "process_figures.h"
#include "tools/host_driver/host_entry.h"
#include "tools/host_driver/plugin_instance.h"
#include "tools/host_driver/plugin_library.h"

namespace {

using namespace zonte;
using host_driver::TItems;
using host_driver::TPluginInstance;
using host_driver::TPluginLibrary;
using Clock = std::chrono::steady_clock;

constexpr double kTolerance = 0.02;
constexpr int kFormats = 4;
const char* const kOutputItem = "FULL_DATA_PACKET";

const char* kUsage =
    "Usage: zonte-soak [--checkpoint SECONDS] [--warmup SECONDS] [--per-call N] SECONDS\n"
    "Runs the plug-in beside this program for SECONDS from four host threads and\n"
    "prints its figures every checkpoint (default: a twentieth of the run); after\n"
    "the warm-up (default: a tenth of the run) each must stay within 2%.\n";

struct TOptions {
  double seconds = 0;
  double checkpoint = 0;
  double warmup = 0;
  int perCall = 10;
};

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--checkpoint" && hasValue) {
      options.checkpoint = std::atof(argv[++i]);
    } else if (arg == "--warmup" && hasValue) {
      options.warmup = std::atof(argv[++i]);
    } else if (arg == "--per-call" && hasValue) {
      options.perCall = std::atoi(argv[++i]);
    } else if (options.seconds == 0 && !arg.empty() && arg[0] != '-') {
      options.seconds = std::atof(arg.c_str());
    } else {
      return false;
    }
  }
  if (options.seconds <= 0 || options.perCall <= 0) return false;
  if (options.checkpoint <= 0) options.checkpoint = options.seconds / 20;
  if (options.warmup <= 0) options.warmup = options.seconds / 10;
  return options.checkpoint > 0 && options.warmup < options.seconds;
}

// What the threads count, and the first result no host should get.
struct TTally {
  std::atomic<uint64_t> packets{0}, calls{0}, commands{0}, reloads{0}, logBytesRead{0};
  std::atomic<uint64_t> refusedWhileUnloaded{0}, textlessWhileLoading{0}, unexpected{0};
  std::mutex mutex;
  std::string firstUnexpected;

  void Unexpected(const std::string& what) {
    if (unexpected.fetch_add(1) > 0) return;
    std::lock_guard guard(mutex);
    firstUnexpected = what;
  }
};

// Where the host threads wait while a checkpoint is taken.
class TCheckpointGate {
 public:
  explicit TCheckpointGate(int threads) : threads_(threads) {}
  // A host thread between two calls: returns at once unless a checkpoint is
  // being taken, else when it has been.
  void Pass() {
    if (!closed_) return;
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !closed_; });
    --waiting_;
  }
  // Returns once every host thread waits.
  void Close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.wait(lock, [this] { return waiting_ == threads_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      closed_ = false;
    }
    changed_.notify_all();
  }

 private:
  const int threads_;
  std::atomic<bool> closed_{false};
  int waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// What every host thread shares.
struct THostThreads {
  const std::atomic<bool>& stop;
  TCheckpointGate& gate;
  TTally& tally;
  // True when there is a next round, after any checkpoint that is due.
  bool Next() const {
    gate.Pass();
    return !stop;
  }
};

// One settings file per format: sending on to COM1 and COM2, so that every
// packet writes two log lines that differ from their neighbours (the log
// folds only identical lines in a row), and the text in the output item.
std::vector<std::string> WriteSettingsFiles() {
  std::vector<std::string> files;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string stem = "zonte-soak-" + std::to_string(platform::CurrentThreadId());
  for (int format = 0; format < kFormats; ++format) {
    const std::filesystem::path file = folder / (stem + "-" + std::to_string(format) + ".ini");
    std::ofstream(file, std::ios::binary)
        << "[Common]\r\nFormat=" << format << "\r\nCompact=" << (format % 2 ? "False" : "True")
        << "\r\nAdd leading=True\r\nLeading=#0D#0A\r\nSet item=True\r\n"
           "Parser item=FULL_DATA_PACKET\r\nSend data source=True\r\nData source=COM1;COM2\r\n";
    files.push_back(file.string());
  }
  return files;
}

// Packets of mixed types whose texts change length from call to call.
void AddPackets(TtovParamsList& list, uint64_t first, int count) {
  for (int p = 0; p < count; ++p) {
    const uint64_t n = first + uint64_t(p);
    list.Add("T", ole::Variant::FromDouble(double(n % 1000) / 8));
    list.Add("N", ole::Variant::FromInt32(int32_t(n % 100000)));
    list.Add("Big", ole::Variant::FromInt64(int64_t(n) * 1000003));
    list.Add("Price", ole::Variant::FromCurrency(int64_t(n % 7919) * 125));
    list.Add("On", ole::Variant::FromBool(n % 2 == 0));
    list.Add("When", ole::Variant::FromDate(45000.25 + double(n % 365)));
    list.Add("Label", ole::Variant::FromAnsi("Boiler " + std::to_string(n % 97) + " \"ok\""));
    list.Add("Missing", ole::Variant::Null());
    list.AddRowMarker();
  }
}

int CountTexts(const TtovParamsList& list) {
  int texts = 0;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Items(i)->Name() == kOutputItem) ++texts;
  return texts;
}

// The size of an instance's log text, asked for with a buffer of one byte:
// too small, so the lines stay where they are.
uint32_t LogBytes(const TPluginLibrary& library, uint32_t instance) {
  char byte = 0;
  TPluginCallRecord record = host_driver::NewRecord(0, instance);
  record.InSlot.Value = host_driver::Address(&byte);
  record.InSlot.Size = 1;
  library.GetLogEx(&record);
  return record.OutSlot.Value;
}

TItems LoadItems(const std::string& iniFile) {
  return {{"COMMAND", "LOAD"},
          {"INI-FILE", iniFile},
          {"REGISTRY-PATH", "Software\\Zonte soak"},
          {"HANDLE", std::to_string(static_cast<int32_t>(platform::MainProgramModule()))}};
}

void Pause(std::chrono::microseconds length) {
  std::this_thread::sleep_for(length);
}

// ---- The four host threads.

void ProcessPackets(const TPluginInstance& a, const TPluginInstance& b, int perCall,
                    const THostThreads& host) {
  TTally& tally = host.tally;
  uint64_t next = 0;
  while (host.Next()) {
    for (const TPluginInstance* instance : {&a, &b}) {
      TtovParamsList in, out;
      AddPackets(in, next, perCall);
      next += uint64_t(perCall);
      const int32_t result = instance->Process(in, out);
      tally.calls.fetch_add(1);
      const bool isA = instance == &a;
      if (result == 0) {
        tally.packets.fetch_add(uint64_t(perCall));
        if (CountTexts(out) == perCall) continue;
        // A packet may pass while A's LOAD has not yet applied its settings.
        if (isA)
          tally.textlessWhileLoading.fetch_add(1);
        else
          tally.Unexpected("a packet of B came back without its text");
      } else if (result == -1 && isA) {
        tally.refusedWhileUnloaded.fetch_add(1);  // between UNLOAD and LOAD
      } else {
        tally.Unexpected("ProcessData answered " + std::to_string(result));
      }
    }
    host_driver::ClearSentBlocks();
    Pause(std::chrono::microseconds(100));
  }
}

void ReloadSettings(const TPluginInstance& a, const std::vector<std::string>& files,
                    const THostThreads& host) {
  TTally& tally = host.tally;
  for (uint64_t round = 1; host.Next(); ++round) {
    const std::string& file = files[round % files.size()];
    if (round % 50 == 0) {
      if (a.Command({{"COMMAND", "UNLOAD"}}) != 0) tally.Unexpected("UNLOAD failed");
      if (a.Command(LoadItems(file)) != 0) tally.Unexpected("LOAD failed");
    } else if (a.Command(
                   {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", file}, {"NO-SAVE", "1"}}) !=
               -2) {
      tally.Unexpected("LOAD-SETTINGS-NOW did not answer -2");
    }
    tally.reloads.fetch_add(1);
    Pause(std::chrono::milliseconds(5));
  }
}

void SendCommands(const TPluginInstance& a, const TPluginInstance& b, const THostThreads& host) {
  TTally& tally = host.tally;
  const TItems commands[] = {
      {{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}, {"RESULT", ""}},
      {{"COMMAND", "SET-MODULE-PARAMETER"}, {"PARAM", "LogTitle"}, {"VALUE", "Soak"}},
      {{"COMMAND", "EVENTS-SUPPORT"}, {"RESULT", ""}},
      {{"COMMAND", "ITEMS"}, {"RESULT", ""}},
      {{"COMMAND", "SET-STATE"}, {"RESULT", "1"}},
  };
  while (host.Next()) {
    for (const TPluginInstance* instance : {&a, &b}) {
      for (const TItems& command : commands) {
        if (instance->Command(command) != 0)
          tally.Unexpected(command[0].second + " did not answer 0");
        tally.commands.fetch_add(1);
      }
    }
    Pause(std::chrono::milliseconds(2));
  }
}

void ReadLog(const TPluginInstance& a, const THostThreads& host) {
  while (host.Next()) {
    host.tally.logBytesRead.fetch_add(a.TakeLog().size());
    Pause(std::chrono::milliseconds(2));
  }
}

// ---- Checkpoints and the verdict.

struct TCheckpoint {
  double seconds;
  std::vector<soak::TFigure> figures;  // the watched ones
};

// The watched figures and, for the eye only, how much work was done.
TCheckpoint Take(double seconds, const TPluginLibrary& library, const TPluginInstance& b) {
  TCheckpoint checkpoint{seconds, soak::ReadProcessFigures()};
  checkpoint.figures.push_back({"log_b_bytes", LogBytes(library, b.Handle())});
  return checkpoint;
}

void PrintHeader(const TCheckpoint& checkpoint) {
  std::printf("%8s %12s %10s", "seconds", "packets", "commands");
  for (const soak::TFigure& figure : checkpoint.figures) std::printf(" %12s", figure.name.c_str());
  std::printf("\n");
}

void PrintRow(const TCheckpoint& checkpoint, const TTally& tally) {
  std::printf("%8.0f %12" PRIu64 " %10" PRIu64, checkpoint.seconds, tally.packets.load(),
              tally.commands.load());
  for (const soak::TFigure& figure : checkpoint.figures) std::printf(" %12" PRIu64, figure.value);
  std::printf("\n");
  std::fflush(stdout);
}

// Empty when every figure after the warm-up stays within the tolerance of
// its value at the first checkpoint after the warm-up.
std::string Verdict(const std::vector<TCheckpoint>& checkpoints, double warmup) {
  const TCheckpoint* base = nullptr;
  int compared = 0;
  std::string failures;
  for (const TCheckpoint& checkpoint : checkpoints) {
    if (checkpoint.seconds < warmup) continue;
    if (base == nullptr) {
      base = &checkpoint;
      continue;
    }
    ++compared;
    for (size_t i = 0; i < checkpoint.figures.size(); ++i) {
      const double was = double(base->figures[i].value);
      const double now = double(checkpoint.figures[i].value);
      const double change = was == 0 ? (now == 0 ? 0 : 1) : (now - was) / was;
      if (change > kTolerance || change < -kTolerance) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %.0f -> %.0f (%+.1f%%) at %.0f s; ",
                      checkpoint.figures[i].name.c_str(), was, now, 100 * change,
                      checkpoint.seconds);
        failures += line;
      }
    }
  }
  if (compared == 0) return "no checkpoint after the first one past the warm-up";
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TPluginLibrary library(host_driver::LibraryBesideProgram());
  if (!library) {
    std::fprintf(stderr, "zonte-soak: %s\n", library.Error().c_str());
    return 1;
  }
  const std::vector<std::string> files = WriteSettingsFiles();
  host_driver::AnswerSendsWithTheirSize();
  std::printf(
      "zonte-soak: %.0f s, a checkpoint every %.0f s, warm-up %.0f s, %d packets per call\n"
      "instance A: processing, reloads (%d formats), commands, log read; "
      "instance B: processing, commands, log never read\n",
      options.seconds, options.checkpoint, options.warmup, options.perCall, kFormats);

  int status = 1;
  {
    TPluginInstance a(library), b(library);
    if (a.Create() != 0 || b.Create() != 0 || a.Command(LoadItems(files[0])) != 0 ||
        b.Command(LoadItems(files[0])) != 0) {
      std::fprintf(stderr, "zonte-soak: the instances could not be created and loaded\n");
      return 1;
    }
    TTally tally;
    std::atomic<bool> stop{false};
    TCheckpointGate gate(4);
    const THostThreads host{stop, gate, tally};
    std::vector<std::thread> threads;
    threads.emplace_back(ProcessPackets, std::cref(a), std::cref(b), options.perCall,
                         std::cref(host));
    threads.emplace_back(ReloadSettings, std::cref(a), std::cref(files), std::cref(host));
    threads.emplace_back(SendCommands, std::cref(a), std::cref(b), std::cref(host));
    threads.emplace_back(ReadLog, std::cref(a), std::cref(host));

    const Clock::time_point start = Clock::now();
    std::vector<TCheckpoint> checkpoints;
    for (int n = 1;; ++n) {
      const double at = std::min(options.seconds, n * options.checkpoint);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
      gate.Close();
      checkpoints.push_back(Take(at, library, b));
      if (at >= options.seconds) stop = true;
      gate.Open();
      if (n == 1) PrintHeader(checkpoints.back());
      PrintRow(checkpoints.back(), tally);
      if (stop) break;
    }
    for (std::thread& thread : threads) thread.join();

    std::printf("calls %" PRIu64 ", packets %" PRIu64 ", reloads %" PRIu64 ", commands %" PRIu64
                ", log bytes read from A %" PRIu64
                "\n"
                "A between UNLOAD and LOAD: %" PRIu64 " calls refused, %" PRIu64
                " calls with packets left without text while LOAD applied the settings\n",
                tally.calls.load(), tally.packets.load(), tally.reloads.load(),
                tally.commands.load(), tally.logBytesRead.load(), tally.refusedWhileUnloaded.load(),
                tally.textlessWhileLoading.load());
    std::string failures = Verdict(checkpoints, options.warmup);
    if (tally.unexpected > 0)
      failures += std::to_string(tally.unexpected.load()) +
                  " unexpected results, the first: " + tally.firstUnexpected;
    if (failures.empty()) {
      std::printf("zonte-soak: pass (every figure within 2%% after the warm-up)\n");
      status = 0;
    } else {
      std::printf("zonte-soak: fail: %s\n", failures.c_str());
    }
  }
  for (const std::string& file : files) std::filesystem::remove(file);
  return status;
}
