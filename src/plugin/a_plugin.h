// TaPlugin, the encoder plug-in: every instance the host creates is one. It
// turns the stored settings into the runtime state processing reads, and for
// every ProcessData call encodes each packet into one text that it stores in
// an output item and sends to other data sources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/thread_containers.h"
#include "encoding/export_variable.h"
#include "framework/text_resources.h"
#include "framework/tov_plugin.h"
#include "settings/proxy_object.h"
#include "settings/str_holder.h"

namespace zonte {

class TtovParamsList;

class TaPlugin : public TtovPlugin, public TSettingsOwner {
 public:
  TaPlugin(TPluginCallRecord* record, uint32_t moduleHandle);
  ~TaPlugin() override;
  std::string ClassName() const override { return "TaPlugin"; }

  // The handlers the creation handler installs into the event slots.
  void tovPluginCreate(TtovPlugin* sender);
  void tovPluginShowOptionsDialog(TtovPlugin* sender, TPluginCallRecord* record, bool& result);
  void tovPluginLoad(TtovPlugin* sender, TPluginCallRecord* record, int32_t& result);
  void tovPluginUnload(TtovPlugin* sender, TPluginCallRecord* record, int32_t& result);
  void tovPluginSaveSettingsNow(TtovPlugin* sender);
  void tovPluginLoadSettingsNow(TtovPlugin* sender);
  void tovPluginProcessData(TtovPlugin* sender, TPluginCallRecord* record, int32_t& result);

  // TSettingsOwner.
  bool SettingsOperation(int operation, std::vector<std::string>* map, TComponent* root,
                         const std::string* iniFile) override;
  std::vector<std::string> SettingsMap() const override;
  void ApplySettings(TDataSourceCfg& settings) override;
  // With no settings object: the runtime state is only cleared.
  void ApplySettingsFrom(TDataSourceCfg* settings);

  // Runtime state, as last applied.
  TtovStrHolder* Properties = nullptr;  // owned as component
  TDataSourceCfg* Settings = nullptr;   // owned as component while loaded
  TThreadStringList DataSources;        // name, identifier as the object
  encoding::TVarExportList ExportVars;
  std::string OutputItemName;
  std::string TrailingText;
  TTextResources* TextResources = nullptr;  // owned as component, translated once

 private:
  // The settings processing reads, copied under the exclusive lock.
  struct TRunSettings {
    int32_t formatIndex = 0;
    bool compact = true;
    bool addTrailing = true;
    bool setItem = true;
    bool sendDataSource = false;
  };
  void ProcessPackets(TtovParamsList& list);
  void FreeSettings();

  TRunSettings run_;
};

// Registers TaPlugin as the class of new instances (library start-up).
void RegisterZontePlugin();

}  // namespace zonte
