// Placeholder bodies until the unit is written.
#include "libExtGraph.h"

tlp::Graph* ExtGraph::cloneGraph(tlp::Graph*) { return {}; }
void ExtGraph::cloneSubGraphs(tlp::Graph*, tlp::Graph*) { }
tlp::Graph* ExtGraph::cloneSubGraph(tlp::Graph*, tlp::Graph*, std::string) { return {}; }
void ExtGraph::cloneProperties(tlp::Graph*, tlp::Graph*, bool) { }
void ExtGraph::cloneProperty(tlp::Graph*, tlp::Graph*, std::string, std::string) { }
tlp::Graph* ExtGraph::getSubGraph(tlp::Graph*, std::string) { return {}; }
tlp::Graph* ExtGraph::lowerGraphLevel(tlp::Graph*, std::string) { return {}; }
tlp::edge ExtGraph::getOtherEdge(tlp::Graph*, tlp::node, tlp::edge) { return {}; }
tlp::edge ExtGraph::getOutEdge(tlp::Graph*, tlp::node) { return {}; }
tlp::node ExtGraph::getOutNode(tlp::Graph*, tlp::node) { return {}; }
tlp::edge ExtGraph::getInEdge(tlp::Graph*, tlp::node) { return {}; }
tlp::node ExtGraph::getInNode(tlp::Graph*, tlp::node) { return {}; }
tlp::edge ExtGraph::getSharedEdge(tlp::Graph*, tlp::node, tlp::node) { return {}; }
tlp::node ExtGraph::getSharedNode(tlp::Graph*, tlp::edge, tlp::edge) { return {}; }
bool ExtGraph::areNodesAdjacent(tlp::Graph*, tlp::node, tlp::node) { return false; }
bool ExtGraph::areEdgesAdjacent(tlp::Graph*, tlp::edge, tlp::edge) { return false; }
bool ExtGraph::isEdgeInNonBranchingPath(tlp::Graph*, tlp::edge, std::vector<tlp::node>&, std::vector<tlp::edge>&, bool) { return false; }
