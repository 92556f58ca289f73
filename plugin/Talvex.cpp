// The plug-in shell: information, parameter declarations and the run entry.
#include "Talvex.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/PluginLister.h>
#include <tulip/TulipRelease.h>
#include <tulip/WithParameter.h>

namespace {

const char* const initialLayoutName = "initial layout";
const char* const sizeName = "size";
const char* const deltaName = "delta";
const char* const gammaName = "gamma";
const char* const iterationsName = "nb iterations";
const char* const crossableName = "crossable edges";
const char* const bendableName = "bendable edges";
const char* const strengthName = "strength";

const double defaultDelta = 10.0;
const double defaultGamma = 10.0;
const unsigned int defaultIterations = 300;

std::string helpRow(const std::string& label, const std::string& value) {
  return "<tr><td><b>" + label + "</b><td class=\"b\">" + value + "</td></tr>";
}

// The HTML help of one parameter; parameters without a default value get no "default" row.
std::string helpText(const std::string& typeLabel, const std::string& defaultValue,
                     const std::string& sentence) {
  std::string html = HTML_HELP_OPEN();
  html += helpRow("type", typeLabel);
  if (!defaultValue.empty())
    html += helpRow("default", defaultValue);
  html += HTML_HELP_BODY();
  html += sentence;
  html += HTML_HELP_CLOSE();
  return html;
}

} // namespace

Talvex::~Talvex() = default;

std::string Talvex::name() const {
  return "Talvex";
}
std::string Talvex::group() const {
  return "Force Directed";
}
std::string Talvex::author() const {
  return "Talvex developers";
}
std::string Talvex::date() const {
  return "08/10/2010";
}
std::string Talvex::info() const {
  return "Alpha";
}
std::string Talvex::release() const {
  return "1.1";
}
// The framework release this library is built against, so that the loader accepts it.
std::string Talvex::tulipRelease() const {
  return TULIP_VERSION;
}

Talvex::Talvex(const tlp::PluginContext* context) : tlp::LayoutAlgorithm(context) {
  addInParameter<tlp::LayoutProperty>(
      initialLayoutName,
      helpText("LayoutProperty", "", "The initial position of the graph elements."), "viewLayout",
      true);
  addInParameter<tlp::SizeProperty>(
      sizeName, helpText("SizeProperty", "", "The size of the graph elements."), "viewSize", true);
  addInParameter<double>(deltaName, helpText("double", "10", "Define the optimal edge length."),
                         "10", true);
  addInParameter<double>(gammaName,
                         helpText("double", "10",
                                  "Define the minimal optimal distance between edges and nodes, "
                                  "as couples node-edge closer than gamma generate repulsion."),
                         "10", true);
  addInParameter<unsigned int>(
      iterationsName, helpText("unsigned int", "300", "Number of times Talvex is iterated. "),
      "300", true);
  addInParameter<tlp::BooleanProperty>(
      crossableName, helpText("BooleanProperty", "", "Define the selection of crossable edges."),
      "", false);
  addInParameter<tlp::BooleanProperty>(
      bendableName, helpText("BooleanProperty", "", "Define the selection of bendable edges."), "",
      false);
  addInParameter<tlp::DoubleProperty>(
      strengthName, helpText("DoubleProperty", "", "Define the strength of nodes and edges."), "",
      false);
  addDependency("Planar Augmentation", "1.1");
}

bool Talvex::run() {
  // The host always hands a result property over; without one there is nowhere to write.
  if (result == nullptr)
    return false;

  tlp::LayoutProperty* initialLayout = nullptr;
  tlp::SizeProperty* size = nullptr;
  double delta = defaultDelta;
  double gamma = defaultGamma;
  unsigned int iterations = defaultIterations;
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* flexible = nullptr;
  tlp::DoubleProperty* strength = nullptr;

  if (dataSet != nullptr) {
    dataSet->get(initialLayoutName, initialLayout);
    dataSet->get(sizeName, size);
    dataSet->get(deltaName, delta);
    dataSet->get(gammaName, gamma);
    dataSet->get(iterationsName, iterations);
    dataSet->get(crossableName, crossable);
    dataSet->get(bendableName, flexible);
    dataSet->get(strengthName, strength);
  }
  if (initialLayout == nullptr)
    initialLayout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  if (size == nullptr)
    size = graph->getProperty<tlp::SizeProperty>("viewSize");
  // A property of another type under a standard name leaves nothing to read the drawing from.
  if (initialLayout == nullptr || size == nullptr)
    return false;

  if (initialLayout != result)
    *result = *initialLayout;

  return mainProcedure(graph, result, size, delta, gamma, iterations, crossable, flexible,
                       strength);
}

TalvexFactory::TalvexFactory() {
  tlp::PluginLister::registerPlugin(this);
}

tlp::Plugin* TalvexFactory::createPluginObject(tlp::PluginContext* context) {
  return new Talvex(context);
}
