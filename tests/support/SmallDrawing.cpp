/*
 * Builds test drawings in two layers: SmallGraph owns the graph and its drawing, SmallDrawing adds
 * selections, the model and working sizes. Nodes and edges come first, then build(), then the
 * working sizes, which are written to a property on the model's graph and handed over with
 * takeWorkingSizes.
 */
#include "SmallDrawing.h"

#include "Host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace talvex_test {

SmallGraph::SmallGraph() {
  loadHost();
  graph = tlp::newGraph();
  layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  size = graph->getProperty<tlp::SizeProperty>("viewSize");
}

SmallGraph::~SmallGraph() {
  // The graph's properties go with it. A SmallDrawing's model is already gone by now, since
  // derived members are destroyed before this destructor runs.
  delete graph;
}

tlp::node SmallGraph::addNode(const tlp::Coord& position, const tlp::Size& nodeSize) {
  const tlp::node n = graph->addNode();
  layout->setNodeValue(n, position);
  size->setNodeValue(n, nodeSize);
  return n;
}

tlp::edge SmallGraph::addEdge(tlp::node source, tlp::node target,
                              const std::vector<tlp::Coord>& bends) {
  const tlp::edge e = graph->addEdge(source, target);
  layout->setEdgeValue(e, bends);
  return e;
}

SmallDrawing::SmallDrawing(unsigned int selections) {
  if (selections & crossableEdges)
    crossable = graph->getProperty<tlp::BooleanProperty>("crossable");
  if (selections & bendableEdges)
    bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  if (selections & strengths)
    strength = graph->getProperty<tlp::DoubleProperty>("strength");
}

tlp::edge SmallDrawing::addBendableEdge(tlp::node source, tlp::node target,
                                        const std::vector<tlp::Coord>& bends) {
  const tlp::edge e = addEdge(source, target, bends);
  // Misuse fails the test without ending it; the edge stays in the graph, unselected.
  if (bendable == nullptr)
    ADD_FAILURE() << "a bendable edge in a drawing without the bendable selection";
  else
    bendable->setEdgeValue(e, true);
  return e;
}

void SmallDrawing::build(double delta, double gamma, tlp::Graph* input) {
  // The sizes go before the model whose graph they refer to. The model is then dropped explicitly,
  // because the reset below would construct the new one while the old still existed.
  sSize.reset();
  data.reset();
  data.reset(new TalvexData(input != nullptr ? input : graph, layout, size, delta, gamma, crossable,
                            bendable, strength));
}

// Needs a model, so build() must have been called.
tlp::SizeProperty& SmallDrawing::workingSizes() {
  if (!sSize)
    sSize.reset(new tlp::SizeProperty(data->sGraph));
  return *sSize;
}

void SmallDrawing::setWorkingSides(float side) {
  workingSizes().setAllNodeValue(tlp::Size(side, side, 1));
  data->takeWorkingSizes(workingSizes());
}

void SmallDrawing::setFullWorkingSides() {
  for (SNodeData* record : data->sNodes) {
    // A node of 3 by 2 gets side 3.
    const tlp::Size full = record->isONode ? size->getNodeValue(record->theNode) : finalBendSize;
    setWorkingSide(record->theNode, std::max(full.getW(), full.getH()));
  }
}

void SmallDrawing::setWorkingSide(tlp::node n, float side) {
  workingSizes().setNodeValue(n, tlp::Size(side, side, 1));
  data->takeWorkingSizes(workingSizes());
}

} // namespace talvex_test
