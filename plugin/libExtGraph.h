// Id-preserving cloning of graphs with their properties and sub-graphs, and small navigation
// operations around nodes of degree one and two.
#ifndef TALVEX_LIBEXTGRAPH_H
#define TALVEX_LIBEXTGRAPH_H

#include <tulip/Graph.h>

#include <algorithm>
#include <string>
#include <vector>

class ExtGraph {
public:
  static tlp::Graph* cloneGraph(tlp::Graph* oGraph);
  static void cloneSubGraphs(tlp::Graph* oGraph, tlp::Graph* cGraph);
  static tlp::Graph* cloneSubGraph(tlp::Graph* oSubGraph, tlp::Graph* cGraph, std::string cName);
  // Both return false when cGraph has a local property of a name to copy but of another class:
  // its values are then left as they were. A property of a class they do not copy is skipped.
  static bool cloneProperties(tlp::Graph* oGraph, tlp::Graph* cGraph, bool onlyLocalProp);
  static bool cloneProperty(tlp::Graph* oGraph, tlp::Graph* cGraph, std::string oName,
                            std::string cName);

  static tlp::Graph* getSubGraph(tlp::Graph* graph, std::string graphName);
  static tlp::Graph* lowerGraphLevel(tlp::Graph* graph, std::string graphName);
  static tlp::edge getOtherEdge(tlp::Graph* graph, tlp::node theNode, tlp::edge theEdge);
  static tlp::edge getOutEdge(tlp::Graph* graph, tlp::node theNode);
  static tlp::node getOutNode(tlp::Graph* graph, tlp::node theNode);
  static tlp::edge getInEdge(tlp::Graph* graph, tlp::node theNode);
  static tlp::node getInNode(tlp::Graph* graph, tlp::node theNode);
  static tlp::edge getSharedEdge(tlp::Graph* graph, tlp::node nodeA, tlp::node nodeB);
  static tlp::node getSharedNode(tlp::Graph* graph, tlp::edge edgeA, tlp::edge edgeB);
  static bool areNodesAdjacent(tlp::Graph* graph, tlp::node nodeA, tlp::node nodeB);
  static bool areEdgesAdjacent(tlp::Graph* graph, tlp::edge edgeA, tlp::edge edgeB);
  static bool isEdgeInNonBranchingPath(tlp::Graph* graph, tlp::edge pathEdge,
                                       std::vector<tlp::node>& pathNodes,
                                       std::vector<tlp::edge>& pathEdges, bool oriented);

  // One more than the largest id of `elements` (0 for none): the size of an array indexed by
  // their ids, which a working graph's ids outgrow once elements have come and gone.
  template <typename Element> static unsigned int idLimit(const std::vector<Element>& elements) {
    unsigned int limit = 0;
    for (Element e : elements)
      limit = std::max(limit, e.id + 1);
    return limit;
  }
};

#endif
