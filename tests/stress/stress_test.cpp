// The library under a host that races: a table of scenarios in which host
// threads process packets and run commands on shared instances while others
// load, unload, reload settings and free them, also from inside the host's
// own send entry. Every step that must happen while another thread is at a
// given point waits for that thread's progress (counters, no sleeps that
// hope); every wait has a time bound, and a bound that runs out ends the
// program with a deadlock report. The threads are made once and reused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/call_record.h"
#include "platform/module_lookup.h"
#include "support/abi_host.h"
#include "support/host_list.h"

#ifdef _WIN32
#define STRESS_HOST_EXPORT extern "C" __declspec(dllexport) __attribute__((stdcall))
#else
#define STRESS_HOST_EXPORT extern "C" __attribute__((stdcall, visibility("default"), used))
#endif

namespace zonte::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepBound = std::chrono::seconds(60);  // a wait longer than this is a deadlock
constexpr int kWorkers = 5;

// What the host's send entry does on the thread whose ProcessData sent, and
// where it keeps the bytes it was handed (when set).
thread_local std::function<void()> tOnSend;
thread_local std::vector<std::string>* tSent = nullptr;

std::string gScenario;  // for deadlock reports
std::atomic<int> gRound{0};

[[noreturn]] void Deadlock(const std::string& what) {
  std::fprintf(stderr, "DEADLOCK in scenario %s, round %d: %s did not happen within %d s\n",
               gScenario.c_str(), gRound.load(), what.c_str(),
               int(std::chrono::duration_cast<std::chrono::seconds>(kStepBound).count()));
  std::fflush(stderr);
  std::_Exit(3);
}

// A counter that threads raise and wait for.
class TProgress {
 public:
  void Raise() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++value_;
    changed_.notify_all();
  }
  int Value() {
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
  }
  // Waits until the counter reaches target; a deadlock otherwise.
  void Await(int target, const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, kStepBound, [&] { return value_ >= target; })) {
      lock.unlock();
      Deadlock(what);
    }
  }
  // Waits until the counter reaches target or the delay passes; true when it did.
  bool AwaitFor(int target, std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, delay, [&] { return value_ >= target; });
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    value_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// Threads made once: ASan under emulation stops after a few hundred thread
// creations. Run hands task i to worker i and returns when all are done.
class TWorkers {
 public:
  TWorkers() {
    for (int i = 0; i < kWorkers; ++i) threads_.emplace_back([this, i] { Loop(i); });
  }
  ~TWorkers() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void Run(std::vector<std::function<void()>> tasks) {
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_ = std::move(tasks);
    tasks_.resize(kWorkers);
    pending_ = kWorkers;
    ++generation_;
    wake_.notify_all();
    if (!done_.wait_for(lock, kStepBound * 2, [this] { return pending_ == 0; })) {
      lock.unlock();
      Deadlock("the end of every thread's part");
    }
  }

 private:
  void Loop(int index) {
    uint64_t seen = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stop_) return;
        task = std::move(tasks_[size_t(index)]);
      }
      if (task) task();
      std::lock_guard<std::mutex> guard(mutex_);
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool stop_ = false;
};

// Failures seen on any thread, reported on the test's own thread.
class TFailures {
 public:
  void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard<std::mutex> guard(mutex_);
    texts_.push_back("round " + std::to_string(gRound.load()) + ": " + what);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(texts_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// A copy of the library in a scratch folder of this process, named zonte.*
// on both systems, with the German language file beside it: the instances
// translate their texts when they are made, at LOAD and in the options
// dialog, as a host's do where the file is installed. The folder goes once
// the library is unloaded.
class TLibraryCopy {
 public:
  TLibraryCopy() : folder_(TempFilePath("zonte-stress-library", "")) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::filesystem::path original(LibraryBesideProgram());
    path_ = (folder_ / ("zonte" + original.extension().string())).string();
    std::filesystem::copy_file(original, path_);
    std::filesystem::copy_file(ZONTE_SAMPLE_LANGUAGE_FILE, folder_ / "zonte.lng");
  }
  ~TLibraryCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TLibraryCopy(const TLibraryCopy&) = delete;
  TLibraryCopy& operator=(const TLibraryCopy&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

class TStress {
 public:
  TStress()
      : ini_(TempFilePath("zonte-stress", ".ini")),
        dialogIni_(TempFilePath("zonte-stress-dialog", ".ini")) {
    std::ofstream(ini_, std::ios::binary)
        << "[Common]\r\nFormat=0\r\nSend data source=True\r\nData source=COM1; COM2\r\n";
    std::ofstream(dialogIni_, std::ios::binary)
        << "[Common]\r\nFormat=0\r\nParser item=" << kDialogItem << "\r\n";
  }
  ~TStress() {
    std::remove(ini_.c_str());
    std::remove(dialogIni_.c_str());
  }

  static constexpr const char* kDialogItem = "ZONTE_OUT";
  TLibraryCopy libraryCopy;
  TPluginLibrary library{libraryCopy.Path(), HighPlacement()};
  TWorkers workers;
  TFailures failures;

  uint32_t NewLoadedInstance() {
    TPluginCallRecord record = host_driver::NewRecord();
    failures.Check(library.CreatePluginInstance(&record) == 0, "CreatePluginInstance");
    failures.Check(Command(record.Instance, {{"COMMAND", "LOAD"}}) == 0, "LOAD");
    return record.Instance;
  }
  int32_t Command(uint32_t instance, TTextItems items, HostList* keep = nullptr) {
    HostList local;
    HostList& params = keep != nullptr ? *keep : local;
    for (const auto& [name, value] : items) params.PutText(name, value);
    if (items.size() > 0 && items.begin()->second == "LOAD") {
      if (!params.Find("INI-FILE")) params.PutText("INI-FILE", ini_);
      params.PutText("HANDLE", std::to_string(platform::MainProgramModule()));
    }
    TIntfVariable variable{params.A()};
    TPluginCallRecord record = host_driver::NewRecord(Address(&variable), instance);
    return library.ExecutePluginCommand(&record);
  }
  int32_t SettingsCommand(uint32_t instance, const char* command) {
    return Command(instance, {{"COMMAND", command}, {"INI-FILE", ini_}});
  }
  // ShowOptionsDialog with the arguments a host passes; the status it answered.
  uint32_t ShowOptionsDialog(uint32_t instance, const std::string& ini) {
    HostList params;
    params.PutText("INI-FILE", ini);
    params.PutText("LANGUAGE", "DE");
    TIntfVariable variable{params.A()};
    TPluginCallRecord record = host_driver::NewRecord(Address(&variable), instance);
    library.ShowOptionsDialog(&record);
    return record.OutSlot.Value;
  }
  // One packet through ProcessData; the text the instance stored in it (empty
  // when none). in (when given) is the host's input list, hooks included.
  // item names the output item looked for; every other item it finds
  // (FULL_DATA_PACKET when item names another) is put in *stray.
  int32_t Process(uint32_t instance, std::string* text = nullptr, HostList* in = nullptr,
                  const std::string& item = "FULL_DATA_PACKET", std::string* stray = nullptr) {
    HostList params, local, out;
    HostList& input = in != nullptr ? *in : local;
    input.PutText("A", "1");
    input.PutText("B", "two");
    TIntfVariable paramsVariable{params.A()}, inVariable{input.A()}, outVariable{out.A()};
    TPluginCallRecord record = host_driver::NewRecord(Address(&paramsVariable), instance);
    record.ModuleTypes = 0x20;
    record.InSlot.Kind = skParamsIntf;
    record.InSlot.Value = Address(&inVariable);
    record.OutSlot.Kind = skParamsIntf;
    record.OutSlot.Value = Address(&outVariable);
    const int32_t result = library.ProcessData(&record);
    if (text != nullptr) *text = out.Find(item) ? out.TextOf(item) : "";
    if (stray != nullptr && item != "FULL_DATA_PACKET" && out.Find("FULL_DATA_PACKET"))
      *stray = out.TextOf("FULL_DATA_PACKET");
    return result;
  }
  int32_t Free(uint32_t instance) {
    TPluginCallRecord record = host_driver::NewRecord(0, instance);
    return library.FreePluginInstance(&record);
  }
  // What an instance that has been freed answers on every entry point.
  void CheckGone(uint32_t instance, const std::string& where) {
    failures.Check(Process(instance) == -1, where + ": ProcessData after the free");
    failures.Check(Command(instance, {{"COMMAND", "ITEMS"}}) == -1, where + ": a command");
    failures.Check(library.TakeLog(instance).empty(), where + ": GetLogEx");
    failures.Check(Free(instance) == -1, where + ": a second free");
  }

  const std::string expectedText = "{\"A\":\"1\",\"B\":\"two\"}\r\n";
  const std::string& Ini() const { return ini_; }
  const std::string& DialogIni() const { return dialogIni_; }

 private:
  std::string ini_;
  std::string dialogIni_;
};

TStress& Stress() {
  static TStress stress;
  return stress;
}

// ---- The scenarios. Each runs one round; the table below repeats them.

// FreePluginInstance on one thread while another is inside ProcessData (in
// the host's send entry, between the two sends of one packet).
void FreeWhileProcessing(TStress& s) {
  const uint32_t h = s.NewLoadedInstance();
  TProgress inside, freed;
  s.workers.Run({
      [&] {
        int sends = 0;
        tOnSend = [&] {
          if (++sends != 1) return;
          inside.Raise();
          freed.Await(1, "the free on the other thread");
        };
        std::string text;
        s.failures.Check(s.Process(h, &text) == 0, "the running call's result");
        s.failures.Check(text == s.expectedText, "the running call's text: " + text);
        s.failures.Check(sends == 2, "both sends of the running call");
        tOnSend = nullptr;
      },
      [&] {
        inside.Await(1, "the call inside the send entry");
        s.failures.Check(s.Free(h) == 0, "the free during the call");
        freed.Raise();
      },
  });
  s.CheckGone(h, "free while processing");
}

// Two ProcessData calls past the gate at once, UNLOAD, then a last
// ProcessData that the host frees the instance on when it answers -1: the
// last call may answer only after both running calls have ended.
void UnloadWithTwoCallsRunning(TStress& s) {
  const uint32_t h = s.NewLoadedInstance();
  TProgress aInside, bInGate, aDone, unloaded, dStarted, dReturned;
  std::atomic<bool> bHeld{true}, bHeldWhenDReturned{false};
  s.workers.Run({
      [&] {  // A: inside its send entry until B has passed the gate
        int sends = 0;
        tOnSend = [&] {
          if (++sends != 1) return;
          aInside.Raise();
          bInGate.Await(1, "the second call at the gate");
        };
        s.failures.Check(s.Process(h) == 0, "the first call's result");
        tOnSend = nullptr;
        aDone.Raise();
      },
      [&] {  // B: held at its first call into the host's list, which comes after the gate
        aInside.Await(1, "the first call inside the send entry");
        HostList in;
        bool first = true;
        in.hook = [&](const std::string& method, const std::string&) {
          if (method.find("GetCount") == std::string::npos || !first) return;
          first = false;
          bInGate.Raise();
          aDone.Await(1, "the end of the first call");
          dStarted.Await(1, "the last call");
          // Keyed to the last call's progress: it may not answer while this
          // call runs, so it gets its time to answer wrongly.
          dReturned.AwaitFor(1, std::chrono::milliseconds(300));
          bHeld = false;
        };
        const int32_t result = s.Process(h, nullptr, &in);
        s.failures.Check(result == 0, "the second call's result: " + std::to_string(result));
      },
      [&] {  // C: UNLOAD once the first call has ended
        aDone.Await(1, "the end of the first call");
        s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
        unloaded.Raise();
      },
      [&] {  // D: the last call, and the free on its -1
        unloaded.Await(1, "UNLOAD");
        dStarted.Raise();
        const int32_t result = s.Process(h);
        bHeldWhenDReturned = bHeld.load();
        s.failures.Check(result == -1, "the last call's result: " + std::to_string(result));
        s.failures.Check(s.Free(h) == 0, "the free after the last call");
        dReturned.Raise();
      },
  });
  s.failures.Check(!bHeldWhenDReturned,
                   "the terminating instance answered -1 while a call still ran on it");
  s.CheckGone(h, "unload with two calls");
}

// FreePluginInstance (after UNLOAD, or alone) from inside the host's send
// entry, on the thread of the ProcessData call that sent.
void FreeFromTheSendEntry(TStress& s, bool unloadFirst) {
  const uint32_t h = s.NewLoadedInstance();
  s.workers.Run({[&] {
    int sends = 0;
    tOnSend = [&] {
      if (++sends != 1) return;
      if (unloadFirst)
        s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD in the send entry");
      s.failures.Check(s.Free(h) == 0, "the free in the send entry");
      s.failures.Check(s.Process(h) == -1, "ProcessData after the free, in the send entry");
    };
    std::string text;
    s.failures.Check(s.Process(h, &text) == 0, "the call that sent");
    s.failures.Check(text == s.expectedText, "the text of the call that sent: " + text);
    tOnSend = nullptr;
  }});
  s.CheckGone(h, "free from the send entry");
}
void FreeFromTheSendEntryAfterUnload(TStress& s) {
  FreeFromTheSendEntry(s, true);
}
void FreeFromTheSendEntryAlone(TStress& s) {
  FreeFromTheSendEntry(s, false);
}

// Instances created, used and freed on four threads, while another thread
// runs a command on each just as it is freed: the command has found the
// instance (it is reading its arguments from the host's list) when the free
// comes.
void ChurnWithCommandsOnFreedHandles(TStress& s) {
  constexpr int kChurners = 4, kLives = 3;
  TProgress published[kChurners], inCommand[kChurners], freed[kChurners];
  std::atomic<uint32_t> handles[kChurners] = {};
  std::vector<uint32_t> freedHandles;  // written by the commanding thread only
  std::vector<std::function<void()>> tasks;
  for (int i = 0; i < kChurners; ++i) {
    tasks.push_back([&, i] {
      for (int life = 1; life <= kLives; ++life) {
        const uint32_t h = s.NewLoadedInstance();
        std::string text;
        s.failures.Check(s.Process(h, &text) == 0 && text == s.expectedText,
                         "a churned instance's text: " + text);
        handles[i] = h;
        published[i].Raise();
        inCommand[i].Await(life, "the command on a churned instance");
        s.failures.Check(s.Free(h) == 0, "the churned instance's free");
        freed[i].Raise();
      }
    });
  }
  tasks.push_back([&] {
    for (int life = 1; life <= kLives; ++life) {
      for (int i = 0; i < kChurners; ++i) {
        published[i].Await(life, "a churned instance");
        const uint32_t h = handles[i];
        HostList params;
        bool first = true;
        params.hook = [&](const std::string& method, const std::string&) {
          if (method.find("GetValue") == std::string::npos || !first) return;
          first = false;
          inCommand[i].Raise();
          freed[i].Await(life, "the free of a churned instance");
        };
        params.PutText("RESULT", "");
        const int32_t result =
            s.Command(h, {{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}}, &params);
        s.failures.Check(result == 0, "the command that found the instance before its free: " +
                                          std::to_string(result));
        freedHandles.push_back(h);
      }
    }
  });
  s.workers.Run(std::move(tasks));
  // A handle is the instance's address, and a churner on another thread may
  // be given the same address for its next instance at once: the freed
  // handles are checked once no instance lives.
  for (const uint32_t h : freedHandles) s.CheckGone(h, "a churned instance");
}

// ProcessData on the same instance from inside the host's send entry, on the
// thread of the call that sent (a host whose data source hands what it
// receives straight back to its parser): every data source gets each call's
// own text, and each call stores its own.
void ProcessDataFromTheSendEntry(TStress& s) {
  const uint32_t h = s.NewLoadedInstance();
  const std::string nestedText = "{\"C\":\"nested\",\"A\":\"1\",\"B\":\"two\"}\r\n";
  s.workers.Run({[&] {
    std::vector<std::string> sent;
    int sends = 0;
    tSent = &sent;
    tOnSend = [&] {
      if (++sends != 1) return;
      HostList in;
      in.PutText("C", "nested");
      std::string text;
      s.failures.Check(s.Process(h, &text, &in) == 0, "the nested call's result");
      s.failures.Check(text == nestedText, "the nested call's text: " + text);
    };
    std::string text;
    s.failures.Check(s.Process(h, &text) == 0, "the outer call's result");
    s.failures.Check(text == s.expectedText, "the outer call's text: " + text);
    tOnSend = nullptr;
    tSent = nullptr;
    // COM1 and COM2 for the outer call, the nested call's two sends between.
    const std::vector<std::string> expected = {s.expectedText, nestedText, nestedText,
                                               s.expectedText};
    s.failures.Check(
        sent == expected, "the bytes sent, in order: " + [&] {
          std::string all;
          for (const std::string& bytes : sent) all += "[" + bytes + "]";
          return all;
        }());
  }});
  s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
  s.failures.Check(s.Free(h) == 0, "the free");
}

// LOAD, UNLOAD and settings reloads and saves on one thread while two others
// process on the same instance: every text that comes back is exact.
void ReloadWhileProcessing(TStress& s) {
  constexpr int kCycles = 3, kCallsPerStep = 2;
  const uint32_t h = s.NewLoadedInstance();
  TProgress calls, stepsDone;
  std::atomic<int> exact{0};
  std::atomic<bool> stop{false};
  auto processor = [&] {
    while (!stop) {
      std::string text;
      const int32_t result = s.Process(h, &text);
      s.failures.Check(result == 0 || result == -1, "a result: " + std::to_string(result));
      s.failures.Check(text.empty() || text == s.expectedText, "a text: " + text);
      if (text == s.expectedText) ++exact;
      calls.Raise();
    }
  };
  s.workers.Run(
      {processor, processor, [&] {
         int target = 0;
         auto step = [&](auto action) {
           target += kCallsPerStep;
           calls.Await(target, "processing between two settings steps");
           action();
         };
         for (int cycle = 0; cycle < kCycles; ++cycle) {
           step([&] {
             s.failures.Check(s.SettingsCommand(h, "LOAD-SETTINGS-NOW") == -2, "LOAD-SETTINGS-NOW");
           });
           step([&] {
             s.failures.Check(s.SettingsCommand(h, "SAVE-SETTINGS-NOW") == -2, "SAVE-SETTINGS-NOW");
           });
           step([&] {
             s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
             s.failures.Check(s.Command(h, {{"COMMAND", "LOAD"}}) == 0, "LOAD again");
           });
         }
         calls.Await(target + kCallsPerStep, "processing after the last step");
         stop = true;
       }});
  s.failures.Check(exact > 0, "no exact text came back");
  s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "the last UNLOAD");
  s.failures.Check(s.Free(h) == 0, "the free");
}

// A command from inside the host's send entry while a settings command
// (LOAD-SETTINGS-NOW, SAVE-SETTINGS-NOW or UNLOAD, one per round in turn) runs
// on another thread and has read its arguments: both answer, and the call
// that sent keeps the settings it began with.
void CommandFromTheSendEntryWhileSettingsChange(TStress& s) {
  static const char* const kSettingsCommands[] = {"LOAD-SETTINGS-NOW", "SAVE-SETTINGS-NOW",
                                                  "UNLOAD"};
  const std::string command = kSettingsCommands[(gRound - 1) % 3];
  const uint32_t h = s.NewLoadedInstance();
  TProgress inside, argumentsRead, settingsDone;
  s.workers.Run({
      [&] {
        int sends = 0;
        tOnSend = [&] {
          if (++sends != 1) return;
          inside.Raise();
          argumentsRead.Await(1, "the settings command's arguments read");
          // Its time to reach whatever it waits for before it can finish.
          settingsDone.AwaitFor(1, std::chrono::milliseconds(300));
          HostList params;
          params.PutText("RESULT", "");
          const int32_t result =
              s.Command(h, {{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}}, &params);
          s.failures.Check(result == 0, "the command in the send entry: " + std::to_string(result));
          s.failures.Check(params.TextOf("RESULT").find("zonte") == 0,
                           "its answer: " + params.TextOf("RESULT"));
        };
        std::string text;
        s.failures.Check(s.Process(h, &text) == 0, "the call that sent");
        s.failures.Check(text == s.expectedText, "the text of the call that sent: " + text);
        tOnSend = nullptr;
      },
      [&] {
        inside.Await(1, "the call inside the send entry");
        HostList params;
        params.hook = [&](const std::string& method, const std::string& name) {
          if (method.find("GetValue") != std::string::npos && name == "INI-FILE")
            argumentsRead.Raise();
        };
        const int32_t result = s.Command(h, {{"COMMAND", command}, {"INI-FILE", s.Ini()}}, &params);
        s.failures.Check(result == (command == "UNLOAD" ? 0 : -2),
                         command + " beside the send entry: " + std::to_string(result));
        settingsDone.Raise();
      },
  });
  if (command != "UNLOAD") s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
  s.failures.Check(s.Free(h) == 0, "the free");
}

// ShowOptionsDialog (INI-FILE and LANGUAGE, as a host passes them) on one
// thread, which also unloads and loads the instance now and then, so that the
// dialog reloads it directly; settings reloads and UNLOAD with LOAD on a
// second; ProcessData on two more. Every dialog answers 1; every text that
// comes back is the configured one, in the configured item, or none.
void OptionsDialogWhileReloadingAndProcessing(TStress& s) {
  constexpr int kDialogs = 6, kCycles = 3, kCallsPerStep = 2;
  const std::string expected = s.expectedText;
  const uint32_t h = s.NewLoadedInstance();
  s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD of the fixture's settings");
  auto load = [&] {
    s.failures.Check(s.Command(h, {{"COMMAND", "LOAD"}, {"INI-FILE", s.DialogIni()}}) == 0,
                     "LOAD with the dialog's settings");
  };
  load();
  TProgress calls;
  std::atomic<int> running{2};
  auto processor = [&] {
    while (running > 0) {
      std::string text, stray;
      const int32_t result = s.Process(h, &text, nullptr, TStress::kDialogItem, &stray);
      s.failures.Check(result == 0 || result == -1, "a result: " + std::to_string(result));
      s.failures.Check(text.empty() || text == expected, "a text: " + text);
      s.failures.Check(stray.empty(), "a text in an item no settings name: " + stray);
      calls.Raise();
    }
  };
  s.workers.Run({
      processor,
      processor,
      [&] {
        for (int dialog = 1; dialog <= kDialogs; ++dialog) {
          if (dialog % 3 == 0) {
            s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD by the dialog");
            load();
          }
          const uint32_t status = s.ShowOptionsDialog(h, s.DialogIni());
          s.failures.Check(status == 1, "a dialog's status: " + std::to_string(status));
        }
        --running;
      },
      [&] {
        int target = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
          calls.Await(target += kCallsPerStep, "processing between two settings steps");
          s.failures.Check(
              s.Command(h, {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", s.DialogIni()}}) == -2,
              "LOAD-SETTINGS-NOW");
          calls.Await(target += kCallsPerStep, "processing between two settings steps");
          s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
          load();
        }
        --running;
      },
  });
  s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "the last UNLOAD");
  s.failures.Check(s.Free(h) == 0, "the free");
}

// UNLOAD and then ProcessData from inside the host's send entry, on the thread
// of the call that sent: the nested call answers -1 at once, without waiting
// at the gate for the call it is nested in. Should it wait there, the LOAD
// that another thread sends after a while lets it through, and it answers 0.
void ProcessDataAfterUnloadInTheSendEntry(TStress& s) {
  const uint32_t h = s.NewLoadedInstance();
  TProgress nestedStarted, nestedReturned;
  s.workers.Run({
      [&] {
        int sends = 0;
        tOnSend = [&] {
          if (++sends != 1) return;
          s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD in the send entry");
          nestedStarted.Raise();
          const int32_t result = s.Process(h);
          nestedReturned.Raise();
          s.failures.Check(result == -1, "ProcessData after UNLOAD, in the send entry: " +
                                             std::to_string(result));
        };
        std::string text;
        s.failures.Check(s.Process(h, &text) == 0, "the call that sent");
        s.failures.Check(text == s.expectedText, "the text of the call that sent: " + text);
        s.failures.Check(sends == 2, "both sends of the call that sent");
        tOnSend = nullptr;
      },
      [&] {
        nestedStarted.Await(1, "the nested call");
        // Far longer than an answer takes, far shorter than the gate's wait.
        if (!nestedReturned.AwaitFor(1, std::chrono::seconds(5))) {
          s.failures.Check(s.Command(h, {{"COMMAND", "LOAD"}}) == 0,
                           "the LOAD that opens the gate");
          nestedReturned.Await(1, "the nested call after the LOAD");
        }
      },
  });
  s.failures.Check(s.Command(h, {{"COMMAND", "UNLOAD"}}) == 0, "the last UNLOAD");
  s.failures.Check(s.Free(h) == 0, "the free");
}

struct TScenario {
  const char* name;
  void (*run)(TStress&);
};
// How the test's parameter reads in reports and test names.
void PrintTo(const TScenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

const TScenario kScenarios[] = {
    {"FreeWhileProcessing", FreeWhileProcessing},
    {"UnloadWithTwoCallsRunning", UnloadWithTwoCallsRunning},
    {"FreeFromTheSendEntryAfterUnload", FreeFromTheSendEntryAfterUnload},
    {"FreeFromTheSendEntryAlone", FreeFromTheSendEntryAlone},
    {"ChurnWithCommandsOnFreedHandles", ChurnWithCommandsOnFreedHandles},
    {"ProcessDataFromTheSendEntry", ProcessDataFromTheSendEntry},
    {"ReloadWhileProcessing", ReloadWhileProcessing},
    {"CommandFromTheSendEntryWhileSettingsChange", CommandFromTheSendEntryWhileSettingsChange},
    {"OptionsDialogWhileReloadingAndProcessing", OptionsDialogWhileReloadingAndProcessing},
    {"ProcessDataAfterUnloadInTheSendEntry", ProcessDataAfterUnloadInTheSendEntry},
};

// Rounds per scenario: ZONTE_STRESS_ROUNDS, 4 by default.
int Rounds() {
  const char* text = std::getenv("ZONTE_STRESS_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 4;
}

class StressTest : public ::testing::TestWithParam<TScenario> {};

TEST_P(StressTest, RunsCleanRoundAfterRound) {
  TStress& s = Stress();
  ASSERT_TRUE(s.library) << s.library.Error();
  gScenario = GetParam().name;
  for (int round = 1; round <= Rounds(); ++round) {
    gRound = round;
    GetParam().run(s);
  }
  for (const std::string& failure : s.failures.Take()) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StressTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<TScenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zonte::testing

// The host's send entry: runs what the sending thread asked for.
STRESS_HOST_EXPORT int32_t ZozoRedave_SendDataEx(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                 uint32_t data, uint32_t size) {
  if (zonte::testing::tSent != nullptr)
    zonte::testing::tSent->emplace_back(reinterpret_cast<const char*>(uintptr_t{data}), size);
  if (zonte::testing::tOnSend) zonte::testing::tOnSend();
  return 0;
}
