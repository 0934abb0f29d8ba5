/*
 * Start-up hook that registers the encoder plug-in through RegisterZontePlugin.
 */
#include "plugin/plugin_unit.h"

#include "plugin/a_plugin.h"

namespace zonte::plugin {

void PluginUnitStartup() {
  RegisterZontePlugin();
}

}  // namespace zonte::plugin
