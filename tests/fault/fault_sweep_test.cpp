// The fault sweeps: the host scenario of fault_scenario.h run once as it
// should go, then once for every k with the k-th allocation of the library
// failing, with every allocation from the k-th on failing, and the same for
// the library's calls into the host's lists and items. Each run is a child
// process, so that a run that crashes, aborts or hangs is one finding among
// others. What every run must show:
//   - no crash, no sanitizer report, no hang, no exception out of an export,
//     every export answering one of its documented codes, no leak (natively);
//   - when one thing fails and the next works again: the step that met the
//     failure either does its whole work or answers a failure; a failure
//     leaves a log line that says what was lost (where the instance is
//     known); the step tried again works, and every later step gives the
//     reference's answer and texts;
//   - when everything fails from some point on: no packet answered as done
//     with a text other than the reference's, and once memory is back a new
//     instance does its work as in the reference.
// Any finding fails the test; every finding is printed with its step and the
// library function where the failure struck.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "code_names.h"
#include "fault_scenario.h"
#include "support/abi_host.h"

namespace zonte::fault {
namespace {

// A run that takes longer has hung (a run takes well under a second
// natively, and seconds under emulation).
constexpr auto kRunBound = std::chrono::seconds(120);

// ---- The library and the runs.

const host_driver::TPluginLibrary& Library() {
  static const host_driver::TPluginLibrary library(testing::LibraryBesideProgram(),
                                                   testing::HighPlacement());
  return library;
}

const char* SweepName(TSweep sweep) {
  switch (sweep) {
    case TSweep::kReference:
      return "reference";
    case TSweep::kAllocationAlone:
      return "allocation alone";
    case TSweep::kAllocationsFrom:
      return "allocations from k on";
    case TSweep::kHostCallAlone:
      return "host call alone";
    case TSweep::kHostCallsFrom:
      return "host calls from k on";
  }
  return "?";
}

// One run in a child process: what it writes to the pipe and to stderr.
struct TChild {
  long k = 0;
  pid_t pid = -1;
  int fds[2] = {-1, -1};  // the pipe, stderr
  std::string text, errors;
  std::chrono::steady_clock::time_point deadline;
  bool hung = false;
};

TChild StartChild(TSweep sweep, long k, const TObservation* reference) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    dup2(err[1], 2);
    RunScenario(Library(), sweep, k, reference, out[1]);
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  TChild child;
  child.k = k;
  child.pid = pid;
  child.fds[0] = out[0];
  child.fds[1] = err[0];
  child.deadline = std::chrono::steady_clock::now() + kRunBound;
  return child;
}

TObservation Finish(TChild& child) {
  for (int& fd : child.fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  TObservation observation;
  waitpid(child.pid, &observation.exitStatus, 0);
  observation.hung = child.hung;
  observation.errors = child.errors;
  ParseObservation(child.text, observation);
  return observation;
}

// Runs k = first .. last, a few at a time (the machine's cores shared with
// whatever else runs), and hands back what each run showed, in order.
std::vector<TObservation> RunChildren(TSweep sweep, long first, long last,
                                      const TObservation* reference) {
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const size_t atOnce = std::min<size_t>(4, cores / 2);
  std::vector<TObservation> results(static_cast<size_t>(last - first + 1));
  std::vector<TChild> running;
  long next = first;
  while (next <= last || !running.empty()) {
    while (next <= last && running.size() < atOnce)
      running.push_back(StartChild(sweep, next++, reference));
    std::vector<pollfd> fds;
    for (const TChild& child : running)
      for (int fd : child.fds)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 100);
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < running.size();) {
      TChild& child = running[i];
      for (int stream = 0; stream < 2; ++stream) {
        int& fd = child.fds[stream];
        if (fd < 0) continue;
        pollfd probe{fd, POLLIN, 0};
        if (poll(&probe, 1, 0) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
          (stream == 0 ? child.text : child.errors).append(buffer, static_cast<size_t>(n));
        } else {
          close(fd);
          fd = -1;
        }
      }
      if (child.fds[0] >= 0 || child.fds[1] >= 0) {
        if (now < child.deadline) {
          ++i;
          continue;
        }
        child.hung = true;
        kill(child.pid, SIGKILL);
      }
      results[static_cast<size_t>(child.k - first)] = Finish(child);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return results;
}

TObservation RunChild(TSweep sweep, long k, const TObservation* reference) {
  return std::move(RunChildren(sweep, k, k, reference).front());
}

// The scenario's folder for the program's runs.
class TFolder {
 public:
  TFolder() {
    path_ = testing::TempFilePath("zonte-fault", "");
    std::filesystem::create_directories(path_);
    SetScenarioFolder(path_);
  }
  ~TFolder() { std::filesystem::remove_all(path_); }

 private:
  std::string path_;
};

const TObservation& Reference() {
  // Loaded here, before the first run: every run starts from the library
  // as it is right after loading, and its code is named from here.
  if (!Library()) ADD_FAILURE() << Library().Error();
  static TFolder folder;
  static const TObservation reference = RunChild(TSweep::kReference, 0, nullptr);
  return reference;
}

// ---- Judging a run.

enum class TExport { kCreate, kFree, kProcess, kCommand, kLog, kModuleInfo, kOptionsDialog };

TExport ExportOf(const std::string& step) {
  if (step.find("MODULE INFO") != std::string::npos) return TExport::kModuleInfo;
  if (step.find("OPTIONS DIALOG") != std::string::npos) return TExport::kOptionsDialog;
  if (step.find("CREATE") != std::string::npos) return TExport::kCreate;
  if (step.find("FREE") != std::string::npos) return TExport::kFree;
  if (step.find("PROCESS") != std::string::npos) return TExport::kProcess;
  if (step.find("LOG") != std::string::npos) return TExport::kLog;
  return TExport::kCommand;
}

bool Documented(TExport kind, int32_t result) {
  switch (kind) {
    case TExport::kCreate:
    case TExport::kFree:
      return result == 0 || result == -1;
    case TExport::kProcess:
      return result == 0 || result == -1 || result == -3;
    case TExport::kCommand:
      return result >= -3 && result <= 1;
    case TExport::kLog:
      return result >= 0;
    case TExport::kModuleInfo:
      return result == 0 || result == 1;
    case TExport::kOptionsDialog:
      return result >= 0;  // the bytes delivered, or a status
  }
  return false;
}

std::string BaseName(const std::string& step) {
  const std::string again = " again";
  if (step.size() > again.size() &&
      step.compare(step.size() - again.size(), again.size(), again) == 0)
    return step.substr(0, step.size() - again.size());
  return step;
}

struct TFinding {
  long k = 0;
  std::string step;     // where the failure struck
  std::string site;     // the library function (and the host method) where it struck
  std::string outcome;  // empty: the run is sound
  std::string detail;
};

std::string DeathOf(const TObservation& run) {
  if (run.hung) return "hang";
  const std::string& e = run.errors;
  if (e.find("runtime error:") != std::string::npos) return "sanitizer report (UBSan)";
  if (e.find("LeakSanitizer") != std::string::npos) return "leak";
  if (e.find("ERROR: AddressSanitizer") != std::string::npos) return "sanitizer report (ASan)";
  if (e.find("terminate called") != std::string::npos) return "terminate";
  if (e.find("Fatal glibc error") != std::string::npos ||
      e.find("cannot allocate memory") != std::string::npos)
    return "abort in the C library";
  if (WIFSIGNALED(run.exitStatus))
    return "crash (signal " + std::to_string(WTERMSIG(run.exitStatus)) + ")";
  if (!WIFEXITED(run.exitStatus) || WEXITSTATUS(run.exitStatus) != 0)
    return "exit status " + std::to_string(WEXITSTATUS(run.exitStatus));
  if (!run.ended) return "the run ended early";
  return {};
}

// The first lines of what a run wrote to stderr about its death.
std::string ErrorExcerpt(const std::string& errors) {
  std::string excerpt;
  std::istringstream in(errors);
  std::string line;
  int lines = 0;
  bool started = false;
  while (std::getline(in, line) && lines < 8) {
    if (!started && line.find("ERROR") == std::string::npos &&
        line.find("runtime error") == std::string::npos &&
        line.find("terminate") == std::string::npos && line.find("Fatal") == std::string::npos)
      continue;
    started = true;
    excerpt += "\n      " + line;
    ++lines;
  }
  return excerpt;
}

std::string SiteOf(const TObservation& run, TCodeNames& names) {
  std::string site;
  int shown = 0;
  for (void* frame : run.frames) {
    const TCodeNames::TPlace place = names.ReturnAddress(frame);
    if (place.module.find("libzonte") == std::string::npos) continue;
    // The library's own functions; the standard library's inside it
    // (templates made in it) say less about where.
    const std::string function = WithoutParameters(place.function);
    if (function.rfind("zonte::", 0) != 0) continue;
    site += (shown == 0 ? "" : " <- ") + function;
    if (++shown == 3) break;
  }
  if (site.empty()) {
    site = "(not in the library:";
    for (void* frame : run.frames) {
      const TCodeNames::TPlace place = names.ReturnAddress(frame);
      site += " " + place.module + "!" + WithoutParameters(place.function);
    }
    site += ")";
  }
  if (!run.hostMethod.empty()) site = run.hostMethod + " from " + site;
  return site;
}

std::multiset<std::string> AsSet(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

// Everything a run shows, whatever the sweep: a finding's outcome, or empty.
std::string Unsound(const TObservation& run, std::string& detail) {
  const std::string death = DeathOf(run);
  if (!death.empty()) {
    detail = ErrorExcerpt(run.errors);
    return death;
  }
  for (const std::string& problem : run.problems) {
    detail = problem;
    if (problem.find("exception left") != std::string::npos) return "exception out of an export";
    if (problem.find("LeakSanitizer") != std::string::npos) return "leak";
    return "host check";
  }
  for (const TStep& step : run.steps) {
    if (!Documented(ExportOf(step.name), step.result)) {
      detail = step.name + " answered " + std::to_string(step.result);
      return "undocumented code";
    }
  }
  return {};
}

// The log's length differs with every line a failure adds: the lines
// themselves are judged on their own.
bool SameWork(const TStep& a, const TStep& b) {
  return ExportOf(a.name) == TExport::kLog || (a.result == b.result && a.output == b.output);
}

// One thing failed, then everything worked again.
std::string JudgeAlone(const TObservation& reference, const TObservation& run,
                       std::string& detail) {
  std::string unsound = Unsound(run, detail);
  if (!unsound.empty()) return unsound;
  auto failed =
      std::find_if(run.steps.begin(), run.steps.end(), [](const TStep& s) { return s.injected; });
  if (failed == run.steps.end()) return {};  // nothing failed in this run
  const TStep* expected = reference.Find(failed->name);
  if (expected == nullptr) return {};
  const TExport kind = ExportOf(failed->name);
  const bool answeredFailure = failed->result != expected->result;
  // The lines of the run that the reference does not have.
  const std::multiset<std::string> referenceLines = AsSet(reference.log);
  bool newLine = false;
  for (const std::string& line : run.log)
    if (referenceLines.count(line) == 0) newLine = true;

  if (!answeredFailure && kind != TExport::kLog && failed->output != expected->output) {
    detail = failed->name + " gave\n      " + failed->output + "\n    instead of\n      " +
             expected->output;
    return "success answered, result wrong";
  }
  // A failed GetLogEx keeps its lines for the next one: judged by the lines.
  if (answeredFailure && !newLine && kind != TExport::kCreate && kind != TExport::kFree &&
      kind != TExport::kLog) {
    detail = failed->name + " answered " + std::to_string(failed->result);
    return "failure not logged";
  }
  // Everything after the failed step, the step tried again included.
  for (auto step = failed + 1; step != run.steps.end(); ++step) {
    const bool again = step->name != BaseName(step->name);
    const TStep* want = reference.Find(BaseName(step->name));
    if (want == nullptr || SameWork(*step, *want)) continue;
    if (again && step->result == want->result) continue;  // its texts were the failed step's
    detail = step->name + " answered " + std::to_string(step->result) + " and gave\n      " +
             step->output + "\n    instead of " + std::to_string(want->result) + " and\n      " +
             want->output;
    return answeredFailure ? "not recovered" : "success answered, a later result wrong";
  }
  // No log line may go missing without a line that says so.
  std::multiset<std::string> lines = AsSet(run.log);
  for (const std::string& line : reference.log) {
    auto found = lines.find(line);
    if (found != lines.end()) {
      lines.erase(found);
    } else if (!newLine) {
      detail = "missing: " + line;
      return "log line lost silently";
    }
  }
  return {};
}

// Everything failed from some point on; memory came back at the end.
std::string JudgeFrom(const TObservation& reference, const TObservation& run, std::string& detail) {
  std::string unsound = Unsound(run, detail);
  if (!unsound.empty()) return unsound;
  for (const TStep& step : run.steps) {
    const std::string name = step.name.rfind("NEW ", 0) == 0
                                 ? (step.name == "NEW PROCESS" ? "PROCESS 1" : step.name.substr(4))
                                 : step.name;
    const TStep* want = reference.Find(name);
    if (want == nullptr) {
      if (step.result != 0) {
        detail = step.name + " answered " + std::to_string(step.result);
        return "not recovered";
      }
      continue;
    }
    const bool fresh = step.name.rfind("NEW ", 0) == 0;
    if (fresh && !SameWork(step, *want)) {
      detail = step.name + " answered " + std::to_string(step.result) + " and gave\n      " +
               step.output + "\n    instead of\n      " + want->output;
      return "not recovered";
    }
    if (!fresh && ExportOf(step.name) == TExport::kProcess && step.result == want->result &&
        step.output != want->output) {
      detail =
          step.name + " gave\n      " + step.output + "\n    instead of\n      " + want->output;
      return "success answered, result wrong";
    }
  }
  return {};
}

// Runs one sweep over k = 1 .. the reference's count, prints every finding
// with what the run showed, and fails the test on any.
void Sweep(TSweep sweep) {
  const TObservation& reference = Reference();
  ASSERT_TRUE(reference.ended && reference.problems.empty() && DeathOf(reference).empty())
      << "the reference run itself failed" << ErrorExcerpt(reference.errors);
  const bool allocations = sweep == TSweep::kAllocationAlone || sweep == TSweep::kAllocationsFrom;
  long total = 0;
  for (const TStep& step : reference.steps)
    total += allocations ? step.allocations : step.hostCalls;
  ASSERT_GT(total, 0);

  TCodeNames names;
  std::vector<TFinding> findings;
  std::map<std::string, int> outcomes;
  const auto started = std::chrono::steady_clock::now();
  // ZONTE_FAULT_K=k runs only that k and shows what the run wrote to stderr.
  long first = 1, last = total;
  bool one = false;
  if (const char* only = std::getenv("ZONTE_FAULT_K"); only != nullptr && *only != 0) {
    first = last = std::atol(only);
    one = true;
  }
  const std::vector<TObservation> runs = RunChildren(sweep, first, last, &reference);
  for (long k = first; k <= last; ++k) {
    const TObservation& run = runs[static_cast<size_t>(k - first)];
    if (one) std::printf("stderr of the run:\n%s\n", run.errors.c_str());
    TFinding finding;
    finding.k = k;
    for (const TStep& step : run.steps)
      if (step.injected && finding.step.empty()) finding.step = step.name;
    if (finding.step.empty())
      finding.step = run.kind != 0 ? "(unfinished step)" : "(nothing failed)";
    finding.site = SiteOf(run, names);
    const bool alone = sweep == TSweep::kAllocationAlone || sweep == TSweep::kHostCallAlone;
    finding.outcome = alone ? JudgeAlone(reference, run, finding.detail)
                            : JudgeFrom(reference, run, finding.detail);
    ++outcomes[finding.outcome.empty() ? "sound" : finding.outcome];
    if (finding.outcome.empty()) continue;
    std::printf("k=%ld [%s] at %s: %s\n    %s\n", k, finding.step.c_str(), finding.site.c_str(),
                finding.outcome.c_str(), finding.detail.c_str());
    findings.push_back(finding);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %ld runs in %.1f s\n", SweepName(sweep), total, seconds);
  for (const auto& [outcome, count] : outcomes) std::printf("  %4d  %s\n", count, outcome.c_str());
  std::fflush(stdout);
  EXPECT_TRUE(findings.empty()) << findings.size() << " runs of the " << SweepName(sweep)
                                << " sweep show faults (above)";
}

// The scenario does its work when nothing fails: every answer, the texts of
// the packets and the blocks sent.
TEST(FaultSweep, TheReferenceRunDoesTheScenariosWork) {
  const TObservation& reference = Reference();
  ASSERT_TRUE(reference.ended) << reference.errors;
  for (const std::string& problem : reference.problems)
    ADD_FAILURE() << problem << "\n" << reference.errors;
  // A settings reload answers "not handled", as the commands without a
  // result do; a packet after UNLOAD is refused; GetLogEx answers its length,
  // GetModuleInfo true, GetOptionsDialog (in OutSlot) the bytes it delivered.
  const std::map<std::string, int32_t> answers = {{"RELOAD", -2}, {"PROCESS AFTER UNLOAD", -1}};
  for (const TStep& step : reference.steps) {
    SCOPED_TRACE(step.name);
    if (ExportOf(step.name) == TExport::kLog) {
      EXPECT_GE(step.result, step.name == "LOG" ? 1 : 0);
    } else if (ExportOf(step.name) == TExport::kModuleInfo) {
      EXPECT_EQ(step.result, 1);  // the record filled
    } else if (ExportOf(step.name) == TExport::kOptionsDialog) {
      EXPECT_GT(step.result, 24);  // the bytes of the blob, past its 24-byte header
    } else {
      EXPECT_EQ(step.result, answers.count(step.name) ? answers.at(step.name) : 0);
    }
  }
  const TStep* first = reference.Find("PROCESS 1");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->output.find("FULL_DATA_PACKET={\"T\":21.5,\"N\":7,"), std::string::npos)
      << first->output;
  EXPECT_NE(first->output.find(" sent:"), std::string::npos) << first->output;
  const TStep* reloaded = reference.Find("PROCESS 4");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_NE(reloaded->output.find("<methodCall>"), std::string::npos) << reloaded->output;
  EXPECT_FALSE(reference.log.empty());
  long allocations = 0, hostCalls = 0;
  for (const TStep& step : reference.steps) {
    std::printf("  %-22s answers %3d after %4ld allocations and %4ld host calls\n",
                step.name.c_str(), step.result, step.allocations, step.hostCalls);
    allocations += step.allocations;
    hostCalls += step.hostCalls;
  }
  std::printf("  the library's allocations: %ld; its calls into the host that can fail: %ld\n",
              allocations, hostCalls);
  EXPECT_GT(allocations, 0);
  EXPECT_GT(hostCalls, 0);
}

TEST(FaultSweep, EachAllocationOfTheLibraryFailingAlone) {
  Sweep(TSweep::kAllocationAlone);
}

TEST(FaultSweep, EveryAllocationOfTheLibraryFromTheKthOnFailing) {
  Sweep(TSweep::kAllocationsFrom);
}

TEST(FaultSweep, EachCallIntoTheHostsListsFailingAlone) {
  Sweep(TSweep::kHostCallAlone);
}

TEST(FaultSweep, EveryCallIntoTheHostsListsFromTheKthOnFailing) {
  Sweep(TSweep::kHostCallsFrom);
}

}  // namespace
}  // namespace zonte::fault
