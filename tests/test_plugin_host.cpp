// The plug-in as the host sees it after loading the built library: registration, information,
// declared parameters with their help texts, and the declared dependency.
#include "Host.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DoubleProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLister.h>
#include <tulip/PropertyAlgorithm.h>
#include <tulip/SizeProperty.h>
#include <tulip/TulipRelease.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Loading happens once, before the first test of this suite, so the tests share one loaded host.
// They only read the plug-in registry, which keeps them independent of the order in which they
// run.
class PluginHost : public ::testing::Test {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

// The opening of a help text, up to and including the start tag of the parameter table. The tests
// compare help texts as whole strings, so each blank and each repeated font name here counts.
const std::string helpHead =
    "<!DOCTYPE html><html><head><style type=\"text/css\">.body { font-family: \"Segoe UI\", "
    "Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", \"Bitstream Vera Sans\", \"Trebuchet "
    "MS\", Verdana, \"Verdana Ref\", sans-serif; }    .paramtable { width: 100%; border: 0px; "
    "border-bottom: 1px solid #C9C9C9; padding: 5px; }    .help { font-style: italic; "
    "font-size: 90%; }    .b { padding-left: 5px; }</style></head><body><table border=\"0\" "
    "class=\"paramtable\">";

// One line of the parameter table. Its text follows helpHead directly, and rows are joined without
// a separator, the type row before the default row.
std::string row(const std::string& label, const std::string& value) {
  return "<tr><td><b>" + label + "</b><td class=\"b\">" + value + "</td></tr>";
}

struct ExpectedParameter {
  std::string name;
  std::string typeName;
  std::string defaultValue;
  bool mandatory;
  std::string help;
};

// The parameters in declaration order, since the test compares them by index. Type names are taken
// from typeid because their spelling depends on the compiler: double may appear as "d" on one and
// as "double" on another.
std::vector<ExpectedParameter> expectedParameters() {
  const std::string tail = "</p></body></html>";
  const std::string body = "</table><p class=\"help\">";
  // Two things vary between entries. The numeric parameters repeat their default in a help row,
  // while "initial layout" and "size" have a default value but no such row. The last three are
  // optional and have an empty default.
  return {
      {"initial layout", typeid(tlp::LayoutProperty).name(), "viewLayout", true,
       helpHead + row("type", "LayoutProperty") + body +
           "The initial position of the graph elements." + tail},
      {"size", typeid(tlp::SizeProperty).name(), "viewSize", true,
       helpHead + row("type", "SizeProperty") + body + "The size of the graph elements." + tail},
      {"delta", typeid(double).name(), "10", true,
       helpHead + row("type", "double") + row("default", "10") + body +
           "Define the optimal edge length." + tail},
      {"gamma", typeid(double).name(), "10", true,
       helpHead + row("type", "double") + row("default", "10") + body +
           "Define the minimal optimal distance between edges and nodes, as couples node-edge "
           "closer than gamma generate repulsion." +
           tail},
      {"nb iterations", typeid(unsigned int).name(), "300", true,
       helpHead + row("type", "unsigned int") + row("default", "300") + body +
           "Number of times Talvex is iterated. " + tail},
      {"crossable edges", typeid(tlp::BooleanProperty).name(), "", false,
       helpHead + row("type", "BooleanProperty") + body +
           "Define the selection of crossable edges." + tail},
      {"bendable edges", typeid(tlp::BooleanProperty).name(), "", false,
       helpHead + row("type", "BooleanProperty") + body +
           "Define the selection of bendable edges." + tail},
      {"strength", typeid(tlp::DoubleProperty).name(), "", false,
       helpHead + row("type", "DoubleProperty") + body + "Define the strength of nodes and edges." +
           tail},
  };
}

} // namespace

TEST_F(PluginHost, RegistersTalvexAsForceDirectedLayout) {
  // Fatal on failure, because everything below asks the registry about this name and means nothing
  // if it is not registered.
  ASSERT_TRUE(tlp::PluginLister::pluginExists("Talvex"));
  const tlp::Plugin& info = tlp::PluginLister::pluginInformation("Talvex");
  EXPECT_EQ(info.name(), "Talvex");
  EXPECT_EQ(info.group(), "Force Directed");
  EXPECT_EQ(info.category(), tlp::LAYOUT_ALGORITHM_CATEGORY);
  EXPECT_EQ(info.release(), "1.1");
  // TULIP_VERSION comes from the headers this test is compiled with, so the plug-in has to report
  // that same release.
  EXPECT_EQ(info.tulipRelease(), TULIP_VERSION);
  EXPECT_EQ(info.date(), "08/10/2010");
  EXPECT_EQ(info.info(), "Alpha");
  EXPECT_FALSE(info.author().empty());

  // The category above is only a string; this lookup goes by type and shows that the plug-in is
  // listed among the layout algorithms.
  std::list<std::string> layouts = tlp::PluginLister::availablePlugins<tlp::LayoutAlgorithm>();
  EXPECT_NE(std::find(layouts.begin(), layouts.end(), "Talvex"), layouts.end());
}

TEST_F(PluginHost, DeclaresEightParametersInOrderBesideTheResult) {
  const tlp::ParameterDescriptionList& declared = tlp::PluginLister::getPluginParameters("Talvex");
  std::vector<tlp::ParameterDescription> ours;
  for (const tlp::ParameterDescription& p : declared.getParameters()) {
    // "result" is an output and has no entry in expectedParameters(). Keeping it out of the list
    // lets index i mean the same parameter on both sides, wherever "result" stands among the
    // declared ones.
    if (p.getName() == "result")
      EXPECT_EQ(p.getDirection(), tlp::OUT_PARAM);
    else
      ours.push_back(p);
  }
  const std::vector<ExpectedParameter> expected = expectedParameters();
  // Must be fatal: the loop runs to expected.size() and would read past the end of a shorter list.
  ASSERT_EQ(ours.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Names the parameter in each failure message, as the checks below are the same for all of
    // them.
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(ours[i].getName(), expected[i].name);
    EXPECT_EQ(ours[i].getTypeName(), expected[i].typeName);
    EXPECT_EQ(ours[i].getDefaultValue(), expected[i].defaultValue);
    EXPECT_EQ(ours[i].isMandatory(), expected[i].mandatory);
    EXPECT_EQ(ours[i].getDirection(), tlp::IN_PARAM);
    EXPECT_EQ(ours[i].getHelp(), expected[i].help);
  }
}

TEST_F(PluginHost, DependsOnPlanarAugmentation) {
  const std::list<tlp::Dependency>& deps = tlp::PluginLister::getPluginDependencies("Talvex");
  // Must be fatal, since front() on an empty list is undefined.
  ASSERT_EQ(deps.size(), 1u);
  EXPECT_EQ(deps.front().pluginName, "Planar Augmentation");
  EXPECT_EQ(deps.front().pluginRelease, "1.1");
}
