/*
 * Checks that "Talvex" is registered once the host has loaded.
 */
#include "Host.h"

#include <tulip/PluginLister.h>

#include <gtest/gtest.h>

TEST(Host, LoadsTheBuiltPlugin) {
  talvex_test::loadHost();
  EXPECT_TRUE(tlp::PluginLister::pluginExists("Talvex"));
}
