// Start-up of the plug-in's own unit: registers the encoder plug-in as the
// class of every new instance. Runs after the framework has started.
#pragma once

namespace zonte::plugin {

void PluginUnitStartup();

}  // namespace zonte::plugin
