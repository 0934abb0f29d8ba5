// TaPlugin, the encoder plug-in: every instance the host creates is one. It
// turns the stored settings into the runtime state processing reads, and for
// every ProcessData call encodes each packet into one text that it stores in
// an output item and sends to other data sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/thread_containers.h"
#include "encoding/export_variable.h"
#include "encoding/zonter.h"
#include "framework/text_resources.h"
#include "framework/tov_plugin.h"
#include "settings/proxy_object.h"
#include "settings/str_holder.h"

namespace zonte {

class TPacketTable;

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
  bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                         const std::string* iniFile, TComponent* root) override;
  std::vector<std::string> SettingsMap() const override;
  void ApplySettings(TDataSourceCfg& settings) override;
  // With no settings object: the runtime state is only cleared.
  void ApplySettingsFrom(TDataSourceCfg* settings);

  // Runtime state, as last applied.
  // The control map: the component named "Properties" (a C++ member of that
  // name would hide TPersistent::Properties()).
  TtovStrHolder* ControlMap = nullptr;  // owned as component
  TDataSourceCfg* Settings = nullptr;   // owned as component while loaded
  TThreadStringList DataSources;        // name, identifier as the object
  encoding::TVarExportList ExportVars;
  std::string OutputItemName;
  std::string TrailingText;
  TTextResources* TextResources = nullptr;  // owned as component, translated once

 private:
  // The settings processing reads, copied under the exclusive lock.
  struct TRunSettings {
    encoding::TOutputFormat format = encoding::kZonterJson;
    bool compact = true;
    bool addTrailing = true;
    bool setItem = true;
    bool sendDataSource = false;
    // How many export variables and data sources there are: both lists
    // change only here, under the exclusive lock that processing holds too.
    int exportVariables = 0;
    int dataSources = 0;
  };
  // What one ProcessData call works with: its packet table, its encoder and
  // its texts. A call takes it whole from the instance's spare and gives it
  // back whole, so that a call like the last allocates little; a call on
  // another thread, or nested in this one through the host's send entry
  // (which may also reload the settings), gets its own and changes nothing
  // this call still reads.
  struct TCallWork;
  class TWorkForCall;

  // The packet path of a call: each packet of the table encoded, its text
  // placed in the output item and sent to the data sources.
  void ProcessPackets(TCallWork& work);
  // The values of packet start .. last, encoded; the text lives until the
  // next packet.
  std::string_view EncodePacket(TCallWork& work, int32_t start, int32_t last,
                                encoding::TZonter* zonter);
  // The text as the value of the packet's output item, made in front of the
  // packet's last item when the packet has none.
  void PlaceText(TPacketTable& table, int32_t start, int32_t last, std::string_view text,
                 std::string_view trailing);
  // The log line and the bytes for every data source.
  void SendText(TCallWork& work, std::string_view text, std::string_view trailing);
  // The work's encoder for the settings of this call, empty; made anew only
  // when the format or the compact setting changed.
  encoding::TZonter* EncoderForCall(TCallWork& work);
  void FreeSettings();

  TRunSettings run_;
  std::string outputKey_;  // OutputItemName's search key, its lower-case form

  std::atomic<TCallWork*> spareWork_{nullptr};
};

// Registers TaPlugin as the class of new instances (library start-up).
void RegisterZontePlugin();

}  // namespace zonte
