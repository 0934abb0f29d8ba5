// The host scenario of the fault sweeps and what is seen of it. One run
// drives one instance of the library through its exports as a host does:
// create, LOAD with an INI file, three ProcessData calls of mixed packets,
// GetLogEx, a GET-MODULE-PARAMETER command, a settings reload into another
// format, one more packet, UNLOAD, a packet after it, the log, free. The run
// takes place in a child process (fault_sweep_test.cpp) and writes what it
// sees as lines to a pipe, so that a run that dies still tells how far it
// came.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host_driver/plugin_library.h"

namespace zonte::fault {

enum class TSweep {
  kReference,        // nothing fails: the texts, results and log every run is held to
  kAllocationAlone,  // the k-th allocation of the library fails, memory is back after it
  kAllocationsFrom,  // every allocation of the library from the k-th on fails
  kHostCallAlone,    // the k-th call into the host's objects fails
  kHostCallsFrom,    // every call into the host's objects from the k-th on fails
};

// What one step (one export call) answered and produced.
struct TStep {
  std::string name;       // "LOAD"; a step tried again is "LOAD again"
  int32_t result = 0;     // what the export answered
  bool injected = false;  // the first failure happened during this step
  long allocations = 0;   // allocations of the library during the step
  long hostCalls = 0;     // calls into the host's objects during the step
  std::string output;     // the host's lists, the sent bytes, a command's RESULT
};

struct TObservation {
  std::vector<TStep> steps;
  std::vector<std::string> log;       // every log line taken, in order, level byte first
  std::vector<std::string> problems;  // exceptions out of exports, failed host checks, leaks
  char kind = 0;                      // what failed first: 'n', 'm' or 'h'; 0 = nothing
  std::vector<void*> frames;          // its call chain, innermost first
  std::string hostMethod;             // the host method that failed first
  bool ended = false;                 // the run reached its end
  // Filled in by the parent.
  int exitStatus = 0;  // as waitpid gives it
  bool hung = false;
  std::string errors;  // what the run wrote to stderr

  const TStep* Find(const std::string& name) const;
};

// Runs the scenario in this process and writes what it sees to fd; the
// reference (of a run where nothing failed) tells the run which answers are
// failures, so that a failed step is tried again once memory is back.
void RunScenario(const host_driver::TPluginLibrary& library, TSweep sweep, long k,
                 const TObservation* reference, int fd);

// Reads the lines a run wrote.
void ParseObservation(const std::string& text, TObservation& observation);

// The folder of the scenario's INI file (the program's own, set up once).
void SetScenarioFolder(const std::string& folder);

}  // namespace zonte::fault
