#include "libExtGraph.h"

#include <tulip/BooleanProperty.h>
#include <tulip/ColorProperty.h>
#include <tulip/DoubleProperty.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/StringProperty.h>

#include <algorithm>
#include <utility>

namespace {

// The "name" attribute of a graph; `name` keeps its value when the attribute is absent.
void readGraphName(tlp::Graph* graph, std::string& name) {
  graph->getAttribute("name", name);
}

std::string nameOf(tlp::Graph* graph) {
  std::string name;
  readGraphName(graph, name);
  return name;
}

// Copies the values of property `oName` of oGraph into the property `cName` local to cGraph
// when the source property is of class PropertyClass. A sub-graph's local property may share its
// name with one it inherits, so the copy goes into a local property of cGraph, never into an
// inherited one, whose values belong to an ancestor. Returns false when the class does not
// match, and sets `clash` when cGraph already has a local property of that name but of another
// class, whose values are then left alone.
template <typename PropertyClass>
bool clonePropertyOfClass(const std::string& type, tlp::Graph* oGraph, tlp::Graph* cGraph,
                          const std::string& oName, const std::string& cName, bool& clash) {
  if (type != PropertyClass::propertyTypename)
    return false;
  if (cGraph->existLocalProperty(cName) &&
      cGraph->getProperty(cName)->getTypename() != PropertyClass::propertyTypename) {
    clash = true;
    return true;
  }
  PropertyClass* source = oGraph->getProperty<PropertyClass>(oName);
  PropertyClass* clone = cGraph->getLocalProperty<PropertyClass>(cName);
  // The assignment is declared on the framework's abstract base, which the concrete classes hide.
  typename PropertyClass::AbstractProperty& target = *clone;
  target = *source;
  return true;
}

// A new graph comes with the framework's standard properties; those that the source holds under
// the same name with another class make way for the source's.
void dropClashingProperties(tlp::Graph* oGraph, tlp::Graph* cGraph) {
  std::vector<std::string> clashing;
  for (const std::string& name : cGraph->getLocalProperties())
    if (oGraph->existProperty(name) &&
        oGraph->getProperty(name)->getTypename() != cGraph->getProperty(name)->getTypename())
      clashing.push_back(name);
  for (const std::string& name : clashing)
    cGraph->delLocalProperty(name);
}

} // namespace

tlp::Graph* ExtGraph::cloneGraph(tlp::Graph* oGraph) {
  tlp::Graph* cGraph = tlp::newGraph();
  if (oGraph->isEmpty())
    return cGraph;

  // A new graph numbers its nodes, and separately its edges, 0, 1, 2, ... in creation order:
  // creating every id up to the largest one and deleting the unused ones afterwards reproduces
  // the source ids, gaps included.
  const std::vector<tlp::node>& oNodes = oGraph->nodes();
  unsigned int maxNodeId = 0;
  for (tlp::node n : oNodes)
    maxNodeId = std::max(maxNodeId, n.id);
  std::vector<tlp::node> added;
  cGraph->addNodes(maxNodeId + 1, added);
  std::vector<tlp::node> nodesToDel;
  for (tlp::node n : added)
    if (!oGraph->isElement(n))
      nodesToDel.push_back(n);
  cGraph->delNodes(nodesToDel);

  const std::vector<tlp::edge>& oEdgeList = oGraph->edges();
  if (oEdgeList.empty())
    return cGraph;

  unsigned int maxEdgeId = 0;
  for (tlp::edge e : oEdgeList)
    maxEdgeId = std::max(maxEdgeId, e.id);
  const tlp::node placeholderEnd = cGraph->getOneNode();
  std::vector<std::pair<tlp::node, tlp::node>> ends;
  ends.reserve(maxEdgeId + 1);
  std::vector<tlp::edge> edgesToDel;
  for (unsigned int i = 0; i <= maxEdgeId; ++i) {
    const tlp::edge e(i);
    if (oGraph->isElement(e)) {
      ends.push_back(oGraph->ends(e));
    } else {
      ends.emplace_back(placeholderEnd, placeholderEnd);
      edgesToDel.push_back(e);
    }
  }
  std::vector<tlp::edge> addedEdges;
  cGraph->addEdges(ends, addedEdges);
  cGraph->delEdges(edgesToDel);

  dropClashingProperties(oGraph, cGraph);
  cloneProperties(oGraph, cGraph, false);
  cloneSubGraphs(oGraph, cGraph);
  return cGraph;
}

void ExtGraph::cloneSubGraphs(tlp::Graph* oGraph, tlp::Graph* cGraph) {
  for (tlp::Graph* subGraph : oGraph->subGraphs())
    cloneSubGraph(subGraph, cGraph, "");
}

tlp::Graph* ExtGraph::cloneSubGraph(tlp::Graph* oSubGraph, tlp::Graph* cGraph, std::string cName) {
  if (cName.empty())
    cName = nameOf(oSubGraph);
  tlp::Graph* cSubGraph = cGraph->addSubGraph(cName);
  cSubGraph->addNodes(oSubGraph->nodes());
  cSubGraph->addEdges(oSubGraph->edges());
  cloneProperties(oSubGraph, cSubGraph, true);
  cloneSubGraphs(oSubGraph, cSubGraph);
  return cSubGraph;
}

bool ExtGraph::cloneProperties(tlp::Graph* oGraph, tlp::Graph* cGraph, bool onlyLocalProp) {
  // The names are collected first: cloning into a sub-graph of the same hierarchy would
  // otherwise change the set being iterated.
  std::vector<std::string> names;
  for (const std::string& name :
       onlyLocalProp ? oGraph->getLocalProperties() : oGraph->getProperties())
    names.push_back(name);
  bool allCopied = true;
  for (const std::string& name : names)
    allCopied = cloneProperty(oGraph, cGraph, name, "") && allCopied;
  return allCopied;
}

bool ExtGraph::cloneProperty(tlp::Graph* oGraph, tlp::Graph* cGraph, std::string oName,
                             std::string cName) {
  if (cName.empty())
    cName = oName;
  tlp::PropertyInterface* prop = oGraph->getProperty(oName);
  if (prop == nullptr)
    return true;
  const std::string& type = prop->getTypename();
  bool clash = false;
  clonePropertyOfClass<tlp::IntegerProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::DoubleProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::StringProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::BooleanProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::LayoutProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::ColorProperty>(type, oGraph, cGraph, oName, cName, clash) ||
      clonePropertyOfClass<tlp::SizeProperty>(type, oGraph, cGraph, oName, cName, clash);
  return !clash;
}

tlp::Graph* ExtGraph::getSubGraph(tlp::Graph* graph, std::string graphName) {
  for (tlp::Graph* subGraph : graph->subGraphs())
    if (nameOf(subGraph) == graphName)
      return subGraph;
  return nullptr;
}

tlp::Graph* ExtGraph::lowerGraphLevel(tlp::Graph* graph, std::string graphName) {
  tlp::Graph* clone = graph->addCloneSubGraph(graphName);
  const std::vector<tlp::Graph*> formerSubGraphs = graph->subGraphs();
  std::string name;
  for (tlp::Graph* oldSubGraph : formerSubGraphs) {
    if (oldSubGraph == clone)
      continue;
    readGraphName(oldSubGraph, name);
    tlp::Graph* moved = clone->addSubGraph(name);
    moved->addNodes(oldSubGraph->nodes());
    moved->addEdges(oldSubGraph->edges());
    // Deeper levels are not carried over, but they are not lost either: they become direct
    // sub-graphs of graph.
    graph->delSubGraph(oldSubGraph);
  }
  return clone;
}

tlp::edge ExtGraph::getOtherEdge(tlp::Graph* graph, tlp::node theNode, tlp::edge theEdge) {
  tlp::edge other;
  if (graph->deg(theNode) != 2)
    return other;
  for (tlp::edge e : graph->allEdges(theNode))
    if (e != theEdge)
      other = e;
  return other;
}

tlp::edge ExtGraph::getOutEdge(tlp::Graph* graph, tlp::node theNode) {
  if (graph->outdeg(theNode) != 1)
    return tlp::edge();
  for (tlp::edge e : graph->getOutEdges(theNode))
    return e;
  return tlp::edge();
}

tlp::node ExtGraph::getOutNode(tlp::Graph* graph, tlp::node theNode) {
  const tlp::edge e = getOutEdge(graph, theNode);
  return e.isValid() ? graph->target(e) : tlp::node();
}

tlp::edge ExtGraph::getInEdge(tlp::Graph* graph, tlp::node theNode) {
  if (graph->indeg(theNode) != 1)
    return tlp::edge();
  for (tlp::edge e : graph->getInEdges(theNode))
    return e;
  return tlp::edge();
}

tlp::node ExtGraph::getInNode(tlp::Graph* graph, tlp::node theNode) {
  const tlp::edge e = getInEdge(graph, theNode);
  return e.isValid() ? graph->source(e) : tlp::node();
}

tlp::edge ExtGraph::getSharedEdge(tlp::Graph* graph, tlp::node nodeA, tlp::node nodeB) {
  return graph->existEdge(nodeA, nodeB, true);
}

tlp::node ExtGraph::getSharedNode(tlp::Graph* graph, tlp::edge edgeA, tlp::edge edgeB) {
  const std::pair<tlp::node, tlp::node>& endsA = graph->ends(edgeA);
  const std::pair<tlp::node, tlp::node>& endsB = graph->ends(edgeB);
  for (tlp::node candidate : {endsA.first, endsA.second})
    if (candidate == endsB.first || candidate == endsB.second)
      return candidate;
  return tlp::node();
}

bool ExtGraph::areNodesAdjacent(tlp::Graph* graph, tlp::node nodeA, tlp::node nodeB) {
  return graph->existEdge(nodeA, nodeB, true).isValid();
}

bool ExtGraph::areEdgesAdjacent(tlp::Graph* graph, tlp::edge edgeA, tlp::edge edgeB) {
  return getSharedNode(graph, edgeA, edgeB).isValid();
}

bool ExtGraph::isEdgeInNonBranchingPath(tlp::Graph* graph, tlp::edge pathEdge,
                                        std::vector<tlp::node>& pathNodes,
                                        std::vector<tlp::edge>& pathEdges, bool oriented) {
  const tlp::node pathEnd = graph->target(pathEdge);
  tlp::edge currentEdge = pathEdge;
  tlp::node currentNode = graph->source(pathEdge);

  while (graph->deg(currentNode) == 2 && (!oriented || graph->indeg(currentNode) == 1) &&
         currentNode != pathEnd) {
    currentEdge = getOtherEdge(graph, currentNode, currentEdge);
    currentNode = graph->opposite(currentEdge, currentNode);
  }

  const tlp::node pathBeginning = currentNode;
  pathNodes.push_back(pathBeginning);
  pathEdges.push_back(currentEdge);
  currentNode = graph->opposite(currentEdge, currentNode);
  pathNodes.push_back(currentNode);

  while (graph->deg(currentNode) == 2 && (!oriented || graph->outdeg(currentNode) == 1) &&
         currentNode != pathBeginning) {
    currentEdge = getOtherEdge(graph, currentNode, currentEdge);
    currentNode = graph->opposite(currentEdge, currentNode);
    pathEdges.push_back(currentEdge);
    pathNodes.push_back(currentNode);
  }

  return pathEdges.size() >= 2;
}
