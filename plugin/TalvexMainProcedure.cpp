// One whole layout run: preprocessing, the main cycle with its cooling and refreshes, node
// growth, and the write-back of the bends.
#include "Talvex.h"

#include <tulip/DataSet.h>
#include <tulip/PluginProgress.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

double secondsBetween(std::clock_t from, std::clock_t to) {
  return static_cast<double>(to - from) / CLOCKS_PER_SEC;
}

} // namespace

FreshNodeSizes::FreshNodeSizes(tlp::Graph* graph, tlp::SizeProperty* sizes)
    : graph(graph), sizes(sizes) {
  graph->addListener(this);
}

FreshNodeSizes::~FreshNodeSizes() {
  graph->removeListener(this);
}

void FreshNodeSizes::treatEvent(const tlp::Event& event) {
  const auto* graphEvent = dynamic_cast<const tlp::GraphEvent*>(&event);
  if (graphEvent == nullptr)
    return;
  if (graphEvent->getType() == tlp::GraphEvent::TLP_ADD_NODE) {
    sizes->setNodeValue(graphEvent->getNode(), sizes->getNodeDefaultValue());
  } else if (graphEvent->getType() == tlp::GraphEvent::TLP_ADD_NODES) {
    for (tlp::node n : graphEvent->getNodes())
      sizes->setNodeValue(n, sizes->getNodeDefaultValue());
  }
}

bool Talvex::mainProcedure(tlp::Graph* graph, tlp::LayoutProperty* layout, tlp::SizeProperty* size,
                           double delta, double gamma, unsigned int iterations,
                           tlp::BooleanProperty* crossable, tlp::BooleanProperty* flexible,
                           tlp::DoubleProperty* strength) {
  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: preprocessing.");
  const std::clock_t timeStart = std::clock();

  TalvexData data(graph, layout, size, delta, gamma, crossable, flexible, strength);
  // Declared after the working model, so destroyed before it.
  std::unique_ptr<tlp::SizeProperty> sSize(new tlp::SizeProperty(data.sGraph, ""));
  sSize->setAllNodeValue(initialSize);
  const FreshNodeSizes freshBendSizes(data.sGraph, sSize.get());
  refreshGravCentre(data);

  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: starting main cycle.");
  const std::clock_t timePreproc = std::clock();
  int fitSizeAttempts = 0;

  for (unsigned int i = 0; i < iterations; ++i) {
    data.setTemperature(static_cast<int>(i), static_cast<int>(iterations));
    calculateForces(data, sSize.get());
    calculateMaxMovements(data, sSize.get());
    moveNodes(data);

    if (i != 0 && i % refreshInterval == 0) {
      returnCurrentLayout(data);
      refreshFlexibleEdges(data);
      refreshGravCentre(data);
      const bool grown = expandNodes(data, sSize.get());
      if (grown || fitSizeAttempts >= maxFitSizeAttempts) {
        fitSizeAttempts = 0;
      } else {
        // The nodes could not make room to grow: run the last block again, hotter.
        ++fitSizeAttempts;
        i -= refreshInterval;
      }
      if (pluginProgress != nullptr)
        pluginProgress->setComment("Talvex: iteration " + std::to_string(i) + " of " +
                                   std::to_string(iterations));
    }

    if (pluginProgress != nullptr &&
        pluginProgress->progress(static_cast<int>(i), static_cast<int>(iterations)) !=
            tlp::TLP_CONTINUE)
      return pluginProgress->state() != tlp::TLP_CANCEL;
  }

  const std::clock_t timeEnd = std::clock();
  if (pluginProgress != nullptr)
    pluginProgress->progress(static_cast<int>(iterations), static_cast<int>(iterations));

  if (dataSet != nullptr) {
    dataSet->set("PreprocTime", secondsBetween(timeStart, timePreproc));
    dataSet->set("MainCycleTime", secondsBetween(timePreproc, timeEnd));
    dataSet->set("TotalTime", secondsBetween(timeStart, timeEnd));
  }
  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: layout calculated. (" + std::to_string(iterations) +
                               " iterations)");
  returnCurrentLayout(data);
  return true;
}

void Talvex::refreshGravCentre(TalvexData& data) {
  tlp::Coord sum(0.0f, 0.0f, 0.0f);
  for (tlp::node n : data.sGraph->nodes())
    sum += data.sLayout->getNodeValue(n);
  const unsigned int count = data.sGraph->numberOfNodes();
  // Without a node there is no centre to move towards; the origin stands in.
  data.gravCentre = count == 0 ? sum : sum / static_cast<float>(count);
}

void Talvex::returnCurrentLayout(TalvexData& data) {
  std::vector<tlp::Coord> bendCoords;
  for (const OEdgeData* oEdge : data.oEdges) {
    bendCoords.clear();
    for (tlp::node bend : oEdge->bends) {
      const tlp::Coord& position = data.sLayout->getNodeValue(bend);
      bendCoords.emplace_back(position.getX(), position.getY(), 0.0f);
    }
    data.oLayout->setEdgeValue(oEdge->theEdge, bendCoords);
  }
}

bool Talvex::expandNodes(TalvexData& data, tlp::SizeProperty* sSize) {
  data.reset();
  calculateMaxMovements(data, sSize);

  bool allNodesMatchedMilestone = true;
  const double t = data.temperature;
  for (const SNodeData* record : data.sNodes) {
    const double maxRadiusIncrease =
        *std::min_element(record->zoneRadius, record->zoneRadius + numberOfSectors);
    const tlp::Size& currentSize = sSize->getNodeValue(record->theNode);
    const tlp::Size finalSize = data.finalSize(record->theNode);
    const double currentDiam = std::min(currentSize.getW(), currentSize.getH());
    const double finalDiam = std::max(finalSize.getW(), finalSize.getH());
    const double minMilestoneRadius = (1.0 - t) * finalDiam;
    const double maxMilestoneRadius = 1.2 - t > 1.0 ? finalDiam : finalDiam * (1.2 - t);
    const double nextRadius = std::min(maxMilestoneRadius, maxRadiusIncrease * 1.9 + currentDiam);
    sSize->setNodeValue(record->theNode, tlp::Size(nextRadius, nextRadius, 1.0f));
    if (minMilestoneRadius > nextRadius)
      allNodesMatchedMilestone = false;
  }
  return allNodesMatchedMilestone;
}
