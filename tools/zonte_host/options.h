// zonte-host's command line: what it reads from the options, and the
// settings options applied to a settings object. Every setting is reachable
// by its stored name (--set), so that a new setting needs nothing here; the
// friendlier options below are aliases of some of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/zonte_host/deliver.h"

namespace zonte {
class TDataSourceCfg;
}

namespace zonte::tools {

struct TOptions {
  bool help = false;
  std::string library;
  std::string iniFile;
  std::string registryPath;
  std::vector<std::string> packetFiles;
  int perCall = 1;
  // Settings given on the command line, by property name, in order; unset
  // ones keep what is stored. Each value of a list of lines is one line.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<TDeliveryTarget> deliveries;
};

// Reads the arguments after the program name. Throws std::runtime_error
// saying what is wrong, also for settings options that would have no effect:
// zonte-host writes settings into an INI file only, so with --registry and
// no --ini they are refused rather than quietly dropped.
TOptions ParseArgs(const std::vector<std::string>& args);

// Sets what the command line gives on the settings object: a Boolean is on
// for "on", "true" or "1"; a number is read as a decimal number; the lines of
// a list replace the stored ones.
void ApplySettingOptions(const TOptions& options, TDataSourceCfg& settings);

// The help of --set: the stored names it takes, from the control map.
std::string SetOptionHelp();

}  // namespace zonte::tools
