#include "Host.h"

#include <tulip/PluginLibraryLoader.h>
#include <tulip/PluginLoaderTxt.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

namespace talvex_test {

void loadHost() {
  static bool loaded = false;
  if (loaded)
    return;
  loaded = true;
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  // Like the desktop application: the framework's own plug-ins first, then ours.
  tlp::PluginLibraryLoader::loadPlugins();
  tlp::PluginLoaderTxt loader;
  tlp::PluginLibraryLoader::loadPluginsFromDir(TALVEX_BUILD_PLUGIN_DIR, &loader);
}

} // namespace talvex_test
