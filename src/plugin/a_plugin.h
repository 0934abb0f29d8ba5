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

#include "encoding/export_variable.h"
#include "encoding/zonter.h"
#include "framework/text_resources.h"
#include "framework/tov_plugin.h"
#include "settings/proxy_object.h"
#include "settings/str_holder.h"

namespace zonte {

class TPacketTable;

// Every setting of settings/setting_list.h as a plain value, one field per
// setting with its default: what the settings object held when a snapshot
// was made. A new setting is here without a line of its own.
struct TSettingValues {
#define ZONTE_VALUE_Integer(property, value) int32_t property = value;
#define ZONTE_VALUE_Boolean(property, value) bool property = value;
#define ZONTE_VALUE_Text(property, value) std::string property = value;
#define ZONTE_VALUE_Lines(property, value) std::vector<std::string> property = value;
#define ZONTE_VALUE(kind, property, value, path, stored) ZONTE_VALUE_##kind(property, value)
#define ZONTE_NO_VALUE(text)
  ZONTE_SETTINGS(ZONTE_VALUE, ZONTE_NO_VALUE)
#undef ZONTE_NO_VALUE
#undef ZONTE_VALUE
#undef ZONTE_VALUE_Lines
#undef ZONTE_VALUE_Text
#undef ZONTE_VALUE_Boolean
#undef ZONTE_VALUE_Integer

  // The values of a settings object.
  static TSettingValues Of(const TDataSourceCfg& settings);
};

// What processing reads: the snapshot of an instance (TtovPlugin), made
// whole at LOAD, UNLOAD, every reload and every translation, and never
// changed after. Besides the setting values it holds what processing derives
// from them, worked out once here instead of in every call.
struct TRunSettings final : TProcessingSnapshot {
  // An instance without settings (not loaded) has the defaults here and
  // nothing to do: no output item, no data source.
  bool loaded = false;
  TSettingValues values;

  encoding::TOutputFormat format = encoding::kZonterJson;
  std::string trailing;    // decoded, empty when none is appended
  std::string outputItem;  // empty: the text goes into no item
  std::string outputKey;   // outputItem's search key, its lower-case form
  struct TDataSource {
    std::string name;
    uint32_t id;
  };
  std::vector<TDataSource> dataSources;  // empty: nothing is sent
  std::vector<std::unique_ptr<const encoding::TVarExportItem>> exportVars;  // empty: every value
  std::string redirectingBytes;  // the log line of a send, translated
};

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
  void tovPluginProcessData(TtovPlugin* sender, TPluginCallRecord* record,
                            const TProcessingSnapshot& snapshot, int32_t& result);

  // TSettingsOwner.
  bool SettingsOperation(TSettingsOperation operation, std::vector<std::string>* map,
                         const std::string* iniFile, TComponent* root) override;
  std::vector<std::string> SettingsMap() const override;
  // Publishes a snapshot made from these settings.
  void ApplySettings(TDataSourceCfg& settings) override;

  // Guarded by the command lock (host/entry_points.h), like every setting.
  // The control map: the component named "Properties" (a C++ member of that
  // name would hide TPersistent::Properties()).
  TtovStrHolder* ControlMap = nullptr;      // owned as component
  TDataSourceCfg* Settings = nullptr;       // owned as component while loaded
  TTextResources* TextResources = nullptr;  // owned as component, translated once

 protected:
  std::shared_ptr<TProcessingSnapshot> BuildSnapshot() const override;

 private:
  // What one ProcessData call works with: its packet table, its encoder and
  // its texts. A call takes it whole from the instance's spare and gives it
  // back whole, so that a call like the last allocates little; a call on
  // another thread, or nested in this one through the host's send entry
  // (which may also reload the settings), gets its own and changes nothing
  // this call still reads.
  struct TCallWork;
  class TWorkForCall;

  // A snapshot from these settings, or the empty one of an unloaded instance.
  std::shared_ptr<TRunSettings> MakeRunSettings(const TDataSourceCfg* settings) const;

  // The packet path of a call: each packet of the table encoded, its text
  // placed in the output item and sent to the data sources.
  void ProcessPackets(const TRunSettings& run, TCallWork& work);
  // The values of packet start .. last, encoded; the text lives until the
  // next packet.
  std::string_view EncodePacket(const TRunSettings& run, TCallWork& work, int32_t start,
                                int32_t last, encoding::TZonter* zonter);
  // The text as the value of the packet's output item (at; -1 for none), made
  // in front of the packet's last item when the packet has none.
  void PlaceText(const TRunSettings& run, TPacketTable& table, int32_t last, int32_t at,
                 std::string_view text);
  // The log line and the bytes for every data source.
  void SendText(const TRunSettings& run, TCallWork& work, std::string_view text);
  // The work's encoder for the settings of this call, empty; made anew only
  // when the format or the compact setting changed.
  encoding::TZonter* EncoderForCall(const TRunSettings& run, TCallWork& work);

  std::atomic<TCallWork*> spareWork_{nullptr};
};

// Registers TaPlugin as the class of new instances (library start-up).
void RegisterZontePlugin();

}  // namespace zonte
