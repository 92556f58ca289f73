// Placeholder until the plug-in is written.
#include <tulip/TulipPluginHeaders.h>
