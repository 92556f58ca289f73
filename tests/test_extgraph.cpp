/*
 * Exercises the ExtGraph helpers on small graphs built by hand: cloning graphs with their
 * sub-graphs and properties, moving sub-graphs one level down, and finding neighbouring elements
 * and unbranched paths. Ids carry the clone tests: a clone keeps the ids of its source, so a node
 * or edge taken from the source addresses the same element in the clone. A GraphPtr owns each root
 * graph, while sub-graphs and properties belong to their graph and are held as plain pointers.
 */
#include "libExtGraph.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using tlp::edge;
using tlp::Graph;
using tlp::node;

namespace {

using GraphPtr = std::unique_ptr<Graph>;

// The nodes of the new graph get the ids 0 to count - 1, which is why the tests can write node(i)
// without keeping the handles.
GraphPtr graphWithNodes(unsigned int count) {
  GraphPtr graph(tlp::newGraph());
  graph->addNodes(count);
  return graph;
}

// A sorted set makes the comparison independent of the order in which the graph lists its nodes.
std::set<unsigned int> nodeIds(const Graph* graph) {
  std::set<unsigned int> ids;
  for (node n : graph->nodes())
    ids.insert(n.id);
  return ids;
}

std::set<unsigned int> edgeIds(const Graph* graph) {
  std::set<unsigned int> ids;
  for (edge e : graph->edges())
    ids.insert(e.id);
  return ids;
}

// Gives an empty string for a graph without the attribute, since the local variable then stays as
// it was.
std::string nameOf(const Graph* graph) {
  std::string name;
  graph->getAttribute("name", name);
  return name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cloning

TEST(ExtGraphClone, SubGraphWithIdGapsKeepsItsIdsAndEnds) {
  GraphPtr root = graphWithNodes(10);
  std::vector<edge> rootEdges;
  // The nine edges of this chain take the ids 0 to 8, so the two edges added next get 9 and 10.
  for (unsigned int i = 0; i + 1 < 10; ++i)
    rootEdges.push_back(root->addEdge(node(i), node(i + 1)));
  const edge e59 = root->addEdge(node(5), node(9)); // id 9
  const edge e92 = root->addEdge(node(9), node(2)); // id 10
  Graph* sub = root->addSubGraph("gaps");
  // Leaves gaps in both id ranges: nodes 2, 5, 9 and edges 9, 10. A clone that numbered its
  // elements afresh would give 0, 1, 2 and 0, 1.
  sub->addNodes({node(2), node(5), node(9)});
  sub->addEdges({e59, e92});
  // The property is created on the root, so the sub-graph sees it by inheritance and does not own
  // it.
  tlp::DoubleProperty* weight = root->getProperty<tlp::DoubleProperty>("weight");
  weight->setNodeValue(node(5), 7.5);
  weight->setEdgeValue(e92, -2.0);

  GraphPtr clone(ExtGraph::cloneGraph(sub));
  ASSERT_NE(clone, nullptr);
  // The clone is a root of its own and not a sub-graph of the source's root.
  EXPECT_EQ(clone->getRoot(), clone.get());
  EXPECT_EQ(nodeIds(clone.get()), (std::set<unsigned int>{2, 5, 9}));
  EXPECT_EQ(edgeIds(clone.get()), (std::set<unsigned int>{e59.id, e92.id}));
  // The pair is ordered, source first, so this also checks that the direction was kept.
  EXPECT_EQ(clone->ends(e59), std::make_pair(node(5), node(9)));
  EXPECT_EQ(clone->ends(e92), std::make_pair(node(9), node(2)));
  // Properties inherited by the source sub-graph become local properties of the clone.
  ASSERT_TRUE(clone->existLocalProperty("weight"));
  tlp::DoubleProperty* clonedWeight = clone->getProperty<tlp::DoubleProperty>("weight");
  EXPECT_EQ(clonedWeight->getNodeValue(node(5)), 7.5);
  EXPECT_EQ(clonedWeight->getEdgeValue(e92), -2.0);
}

TEST(ExtGraphClone, NewGraphNumbersElementsInCreationOrder) {
  // cloneGraph relies on this behaviour of the framework.
  GraphPtr graph = graphWithNodes(0);
  // Both loops expect ids counted up from 0 without a gap, for nodes and edges separately.
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_EQ(graph->addNode().id, i);
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_EQ(graph->addEdge(node(i), node(0)).id, i);
}

TEST(ExtGraphClone, GraphWithoutEdgesGetsNodesOnlyAndEmptyGraphStaysEmpty) {
  GraphPtr source = graphWithNodes(4);
  // Leaves the ids 0, 2 and 3, so the clone has to reproduce a gap even without edges.
  source->delNode(node(1));
  source->getProperty<tlp::DoubleProperty>("weight")->setAllNodeValue(3.0);
  // A value other than the default, so that a copied layout would show in the check on the clone.
  source->getProperty<tlp::LayoutProperty>("viewLayout")->setNodeValue(node(2), {4, 5, 6});
  source->addSubGraph("sub");

  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  EXPECT_EQ(nodeIds(clone.get()), (std::set<unsigned int>{0, 2, 3}));
  EXPECT_EQ(clone->numberOfEdges(), 0u);
  EXPECT_FALSE(clone->existProperty("weight"));
  // The layout reads as the default although the source holds (4,5,6): without edges no property
  // values are copied.
  EXPECT_EQ(clone->getProperty<tlp::LayoutProperty>("viewLayout")->getNodeValue(node(2)),
            tlp::Coord(0, 0, 0));
  EXPECT_TRUE(clone->subGraphs().empty());

  GraphPtr empty = graphWithNodes(0);
  GraphPtr emptyClone(ExtGraph::cloneGraph(empty.get()));
  EXPECT_EQ(emptyClone->numberOfNodes(), 0u);
  EXPECT_EQ(emptyClone->numberOfEdges(), 0u);
}

TEST(ExtGraphClone, EdgeIdGapsAreReproducedWithTheirEnds) {
  GraphPtr source = graphWithNodes(3);
  const edge e0 = source->addEdge(node(0), node(1));
  const edge e1 = source->addEdge(node(1), node(2));
  // Source and target are the same node, so the clone must not drop or merge the two ends.
  const edge e2 = source->addEdge(node(2), node(2)); // a loop
  const edge e3 = source->addEdge(node(2), node(0));
  // Removing the first two edges leaves the ids 2 and 3, a gap at the very start of the range.
  source->delEdge(e1);
  source->delEdge(e0);

  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  EXPECT_EQ(edgeIds(clone.get()), (std::set<unsigned int>{e2.id, e3.id}));
  EXPECT_EQ(clone->ends(e2), std::make_pair(node(2), node(2)));
  EXPECT_EQ(clone->ends(e3), std::make_pair(node(2), node(0)));
  // Only the edge from 2 to 0 touches node 0. An extra edge left there after filling the id gap
  // would raise the degree.
  EXPECT_EQ(clone->deg(node(0)), 1u);
}

// The values are in the text form that the string setters of the property class parse, so one loop
// can handle classes with different value types.
struct PropertyCase {
  std::string type;
  std::string nodeValue;
  std::string edgeValue;
  bool copied;
};

TEST(ExtGraphClone, CopiesTheSevenPropertyClassesAndSkipsOthers) {
  const std::vector<PropertyCase> cases = {
      {"int", "42", "-3", true},
      {"double", "2.5", "-0.25", true},
      {"string", "north", "south", true},
      {"bool", "true", "true", true},
      {"layout", "(1,2,3)", "((4,5,6),(7,8,9))", true},
      {"color", "(10,20,30,40)", "(1,2,3,4)", true},
      {"size", "(4,2,1)", "(0.5,0.5,0.5)", true},
      {"vector<int>", "(1,2)", "(3)", false},
      {"vector<string>", "(\"a\")", "(\"b\")", false},
  };
  // All nine properties sit on the same graph and are cloned in one call, so a skipped class must
  // not stop the copying of the others.
  GraphPtr source = graphWithNodes(2);
  const edge e = source->addEdge(node(0), node(1));
  for (const PropertyCase& c : cases) {
    // Creates the property under the given class name; the prefix keeps the names apart from those
    // of the standard view properties.
    tlp::PropertyInterface* prop = source->getProperty("p_" + c.type, c.type);
    ASSERT_NE(prop, nullptr) << c.type;
    ASSERT_EQ(prop->getTypename(), c.type);
    // The setter returns false for text it cannot parse, which would leave the default in place
    // and make the later comparison worthless.
    ASSERT_TRUE(prop->setNodeStringValue(node(1), c.nodeValue)) << c.type;
    ASSERT_TRUE(prop->setEdgeStringValue(e, c.edgeValue)) << c.type;
  }

  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string name = "p_" + c.type;
    ASSERT_EQ(clone->existLocalProperty(name), c.copied);
    // A skipped class has no property in the clone, so there is nothing to compare.
    if (!c.copied)
      continue;
    tlp::PropertyInterface* cloned = clone->getProperty(name);
    tlp::PropertyInterface* original = source->getProperty(name);
    EXPECT_EQ(cloned->getTypename(), c.type);
    EXPECT_EQ(cloned->getNodeStringValue(node(1)), original->getNodeStringValue(node(1)));
    // Node 0 was given no value of its own, so this compares the defaults.
    EXPECT_EQ(cloned->getNodeStringValue(node(0)), original->getNodeStringValue(node(0)));
    EXPECT_EQ(cloned->getEdgeStringValue(e), original->getEdgeStringValue(e));
  }
}

TEST(ExtGraphClone, ClonePropertyRenamesAndIgnoresMissingNames) {
  GraphPtr source = graphWithNodes(2);
  source->getProperty<tlp::DoubleProperty>("weight")->setNodeValue(node(1), 9.0);
  GraphPtr target = graphWithNodes(2);

  // The last argument names the property in the target; the values are carried over by node id, so
  // both graphs need the same ids.
  ExtGraph::cloneProperty(source.get(), target.get(), "weight", "copy");
  ASSERT_TRUE(target->existLocalProperty("copy"));
  EXPECT_FALSE(target->existProperty("weight"));
  EXPECT_EQ(target->getProperty<tlp::DoubleProperty>("copy")->getNodeValue(node(1)), 9.0);

  // A name that the source does not have creates nothing in the target.
  ExtGraph::cloneProperty(source.get(), target.get(), "absent", "");
  EXPECT_FALSE(target->existProperty("absent"));
}

TEST(ExtGraphClone, HierarchyNamesAndLocalPropertiesOfSubGraphs) {
  GraphPtr source = graphWithNodes(5);
  const edge e01 = source->addEdge(node(0), node(1));
  const edge e12 = source->addEdge(node(1), node(2));
  const edge e34 = source->addEdge(node(3), node(4));
  source->getProperty<tlp::DoubleProperty>("rootOnly")->setAllNodeValue(1.0);

  Graph* a = source->addSubGraph("A");
  a->addNodes({node(0), node(1), node(2)});
  a->addEdges({e01, e12});
  // Created on A itself, so that the test can tell a property owned by a sub-graph from one it
  // inherits from the root.
  tlp::DoubleProperty* local = a->getLocalProperty<tlp::DoubleProperty>("aOnly");
  local->setNodeValue(node(2), 6.0);
  // A second level, to show that the clone follows the hierarchy below the direct sub-graphs.
  Graph* a1 = a->addSubGraph("A1");
  a1->addNodes({node(1), node(2)});
  a1->addEdge(e12);
  Graph* nameless = source->addSubGraph("to be removed");
  // addSubGraph has set the name, so it must be removed to get a graph without one.
  nameless->removeAttribute("name");
  nameless->addNodes({node(3), node(4)});
  nameless->addEdge(e34);

  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  ASSERT_EQ(clone->subGraphs().size(), 2u);
  // The clones are read by position, which requires that they stand in the order of their sources.
  Graph* ca = clone->subGraphs()[0];
  Graph* cNameless = clone->subGraphs()[1];
  EXPECT_EQ(nameOf(ca), "A");
  EXPECT_EQ(nameOf(cNameless), "");
  EXPECT_EQ(nodeIds(ca), (std::set<unsigned int>{0, 1, 2}));
  EXPECT_EQ(edgeIds(ca), (std::set<unsigned int>{e01.id, e12.id}));
  EXPECT_EQ(nodeIds(cNameless), (std::set<unsigned int>{3, 4}));
  EXPECT_EQ(edgeIds(cNameless), (std::set<unsigned int>{e34.id}));

  // Only the source sub-graph's own properties are repeated in its clone.
  EXPECT_TRUE(ca->existLocalProperty("aOnly"));
  // The root's property is visible here by inheritance; a local copy would hide later changes made
  // on the root.
  EXPECT_FALSE(ca->existLocalProperty("rootOnly"));
  EXPECT_FALSE(ca->existLocalProperty("viewLayout"));
  EXPECT_TRUE(clone->existLocalProperty("rootOnly"));
  // A property of a sub-graph must not move up to the root of the clone.
  EXPECT_FALSE(clone->existProperty("aOnly"));
  EXPECT_EQ(ca->getProperty<tlp::DoubleProperty>("aOnly")->getNodeValue(node(2)), 6.0);

  ASSERT_EQ(ca->subGraphs().size(), 1u);
  Graph* ca1 = ca->subGraphs()[0];
  EXPECT_EQ(nameOf(ca1), "A1");
  EXPECT_EQ(nodeIds(ca1), (std::set<unsigned int>{1, 2}));
  EXPECT_EQ(edgeIds(ca1), (std::set<unsigned int>{e12.id}));
  EXPECT_TRUE(ca1->subGraphs().empty());

  EXPECT_EQ(ExtGraph::getSubGraph(clone.get(), "A"), ca);
  EXPECT_EQ(ExtGraph::getSubGraph(clone.get(), "A1"), nullptr); // not a direct sub-graph
  EXPECT_EQ(ExtGraph::getSubGraph(ca, "A1"), ca1);
}

// A sub-graph may hold a local property under the name of one it inherits: the clone keeps the
// two apart, each with its own values.
TEST(ExtGraphClone, LocalPropertyUnderAnInheritedNameStaysLocal) {
  GraphPtr source = graphWithNodes(3);
  source->addEdge(node(0), node(1)); // a graph without edges is cloned without properties
  // Three graphs nested in each other now get a property called weight: 1.0 at the root, 5.0 in
  // sub and an integer 9 in deeper.
  source->getLocalProperty<tlp::DoubleProperty>("weight")->setAllNodeValue(1.0);
  Graph* sub = source->addSubGraph("sub");
  sub->addNodes({node(0), node(1)});
  // getLocalProperty creates a property on sub itself; getProperty would return the inherited one,
  // and 5.0 would overwrite the values of the root.
  sub->getLocalProperty<tlp::DoubleProperty>("weight")->setAllNodeValue(5.0);
  Graph* deeper = sub->addSubGraph("deeper");
  deeper->addNode(node(0));
  // Another class under the inherited name.
  deeper->getLocalProperty<tlp::IntegerProperty>("weight")->setNodeValue(node(0), 9);

  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  Graph* cSub = ExtGraph::getSubGraph(clone.get(), "sub");
  ASSERT_NE(cSub, nullptr);
  Graph* cDeeper = ExtGraph::getSubGraph(cSub, "deeper");
  ASSERT_NE(cDeeper, nullptr);
  // Had the clone written the values of sub through the inherited property, nodes 0 and 1 would
  // read 5.0 here.
  auto* rootWeight = clone->getLocalProperty<tlp::DoubleProperty>("weight");
  for (node n : clone->nodes())
    EXPECT_EQ(rootWeight->getNodeValue(n), 1.0) << "node " << n.id;
  ASSERT_TRUE(cSub->existLocalProperty("weight"));
  // Compares addresses: the two must be separate objects, not just hold different values.
  EXPECT_NE(cSub->getProperty("weight"), rootWeight);
  EXPECT_EQ(cSub->getProperty<tlp::DoubleProperty>("weight")->getNodeValue(node(1)), 5.0);
  ASSERT_TRUE(cDeeper->existLocalProperty("weight"));
  // The class is checked by name before the typed access below relies on it.
  EXPECT_EQ(cDeeper->getProperty("weight")->getTypename(), "int");
  EXPECT_EQ(cDeeper->getProperty<tlp::IntegerProperty>("weight")->getNodeValue(node(0)), 9);
}

// A class clash may not lose values silently: a new clone takes the source's class for a
// standard name, and a copy into a graph whose own property of that name has another class says
// that it copied nothing and leaves that property alone.
TEST(ExtGraphClone, ClashOfClassesIsResolvedInTheCloneOrReported) {
  GraphPtr source = graphWithNodes(2);
  source->addEdge(node(0), node(1));
  // The name must be free before a property of another class can take it.
  source->delLocalProperty("viewSize");
  source->getLocalProperty<tlp::DoubleProperty>("viewSize")->setNodeValue(node(1), 4.0);
  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  ASSERT_EQ(clone->getProperty("viewSize")->getTypename(), "double");
  EXPECT_EQ(clone->getProperty<tlp::DoubleProperty>("viewSize")->getNodeValue(node(1)), 4.0);

  GraphPtr target = graphWithNodes(2);
  // The target owns a bool property under the name that the source uses for doubles, so the values
  // have no place to go.
  auto* existing = target->getLocalProperty<tlp::BooleanProperty>("flag");
  existing->setNodeValue(node(1), true);
  source->getLocalProperty<tlp::DoubleProperty>("flag")->setAllNodeValue(2.0);
  EXPECT_FALSE(ExtGraph::cloneProperty(source.get(), target.get(), "flag", ""));
  // The copy of all properties has to report the same clash and not just skip it.
  EXPECT_FALSE(ExtGraph::cloneProperties(source.get(), target.get(), true));
  // The same address shows that the property was neither replaced nor created again.
  EXPECT_EQ(target->getProperty("flag"), existing);
  EXPECT_TRUE(existing->getNodeValue(node(1)));
  // Node 0 would have changed if the source's 2.0 had been converted to a bool.
  EXPECT_FALSE(existing->getNodeValue(node(0)));
  // Under a new name there is no clash, so the same property is copied and the call reports
  // success.
  EXPECT_TRUE(ExtGraph::cloneProperty(source.get(), target.get(), "flag", "copied"));
  EXPECT_EQ(target->getProperty<tlp::DoubleProperty>("copied")->getNodeValue(node(0)), 2.0);
}

TEST(ExtGraphClone, CloneSubGraphUsesTheGivenName) {
  GraphPtr source = graphWithNodes(3);
  Graph* sub = source->addSubGraph("original");
  sub->addNode(node(1));
  GraphPtr clone(ExtGraph::cloneGraph(source.get()));
  // The sub-graph belongs to source but is rebuilt below clone. This works because clone has the
  // same ids, so node 1 can be added to the new sub-graph.
  Graph* renamed = ExtGraph::cloneSubGraph(sub, clone.get(), "renamed");
  EXPECT_EQ(nameOf(renamed), "renamed");
  EXPECT_EQ(renamed->getSuperGraph(), clone.get());
  EXPECT_EQ(nodeIds(renamed), (std::set<unsigned int>{1}));
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

TEST(ExtGraphHierarchy, LowerGraphLevelMovesSubGraphsBelowAFullClone) {
  GraphPtr graph = graphWithNodes(4);
  const edge e01 = graph->addEdge(node(0), node(1));
  const edge e23 = graph->addEdge(node(2), node(3));
  Graph* a = graph->addSubGraph("A");
  a->addNodes({node(0), node(1)});
  a->addEdge(e01);
  // Holds no values: the test asks later whether the property itself was re-created one level
  // down.
  a->getLocalProperty<tlp::DoubleProperty>("aOnly");
  Graph* deeper = a->addSubGraph("deeper");
  deeper->addNode(node(1));
  Graph* nameless = graph->addSubGraph("x");
  nameless->removeAttribute("name");
  nameless->addNode(node(3));
  Graph* b = graph->addSubGraph("B");
  b->addNodes({node(2), node(3)});
  b->addEdge(e23);

  // Inserts a full copy of the graph between it and its direct sub-graphs. Those are built anew
  // below the copy, so a, nameless and b are not used after this call.
  Graph* lower = ExtGraph::lowerGraphLevel(graph.get(), "lower");
  // The deeper level is not re-created below the clone, but it is kept, one level up.
  ASSERT_EQ(graph->subGraphs(), (std::vector<Graph*>{lower, deeper}));
  EXPECT_EQ(nameOf(deeper), "deeper");
  EXPECT_EQ(nodeIds(deeper), (std::set<unsigned int>{1}));
  EXPECT_EQ(nameOf(lower), "lower");
  // The new level holds every node and edge of the graph, as the sub-graphs placed below it may
  // need any of them.
  EXPECT_EQ(nodeIds(lower), nodeIds(graph.get()));
  EXPECT_EQ(edgeIds(lower), edgeIds(graph.get()));

  const std::vector<Graph*>& moved = lower->subGraphs();
  ASSERT_EQ(moved.size(), 3u);
  // A graph without a name takes the name read before it.
  const std::vector<std::string> expectedNames = {"A", "A", "B"};
  // The order is that of the originals A, x and B. The second has no edge, since just node 3 was
  // put into it.
  const std::vector<std::set<unsigned int>> expectedNodes = {{0, 1}, {3}, {2, 3}};
  const std::vector<std::set<unsigned int>> expectedEdges = {{e01.id}, {}, {e23.id}};
  for (size_t i = 0; i < moved.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nameOf(moved[i]), expectedNames[i]);
    EXPECT_EQ(nodeIds(moved[i]), expectedNodes[i]);
    EXPECT_EQ(edgeIds(moved[i]), expectedEdges[i]);
    EXPECT_TRUE(moved[i]->subGraphs().empty());
  }
  // The sub-graphs are rebuilt from their name, nodes and edges; their own properties are not
  // taken along.
  EXPECT_FALSE(moved[0]->existLocalProperty("aOnly"));
}

// ---------------------------------------------------------------------------------------------
// Navigation

class ExtGraphNavigation : public ::testing::Test {
protected:
  // 0 -> 1 -> 2, 3 -> 1 is absent; 2 -> 3, 2 -> 4: node 2 has degree 3; 5 -> 0 twice (parallel).
  GraphPtr graph = graphWithNodes(7);
  // Members are initialised in the order of their declaration, so graph has to stand above the
  // edges. The edges take the ids 0 to 5 in this order, anew for each test.
  edge e01 = graph->addEdge(node(0), node(1));
  edge e12 = graph->addEdge(node(1), node(2));
  edge e23 = graph->addEdge(node(2), node(3));
  edge e24 = graph->addEdge(node(2), node(4));
  edge e50 = graph->addEdge(node(5), node(0));
  edge e50bis = graph->addEdge(node(5), node(0));
};

TEST_F(ExtGraphNavigation, AdjacencyFollowsEdgeDirection) {
  struct Case {
    node a, b;
    bool adjacent;
    edge shared;
  };
  // The pairs 0, 1 and 2, 4 are asked in both directions over a single edge, and the edge is found
  // from its source only. A default edge() is invalid and stands for no result.
  const std::vector<Case> cases = {
      {node(0), node(1), true, e01},     {node(1), node(0), false, edge()},
      {node(2), node(4), true, e24},     {node(4), node(2), false, edge()},
      {node(0), node(2), false, edge()}, {node(3), node(6), false, edge()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.id << " -> " << c.b.id);
    EXPECT_EQ(ExtGraph::areNodesAdjacent(graph.get(), c.a, c.b), c.adjacent);
    EXPECT_EQ(ExtGraph::getSharedEdge(graph.get(), c.a, c.b), c.shared);
  }
}

TEST_F(ExtGraphNavigation, SharedNodeAndEdgeAdjacency) {
  struct Case {
    edge a, b;
    node shared;
  };
  // The pair e01, e23 has no common node, so the expected node is invalid. The pair e01, e12 is
  // asked in both orders and must give node 1 each time.
  const std::vector<Case> cases = {
      {e50, e50bis, node(5)}, // parallel edges: the source of the first is tried first
      {e01, e12, node(1)},    {e12, e01, node(1)}, {e23, e24, node(2)},
      {e01, e23, node()},     {e50, e01, node(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.id << " & " << c.b.id);
    EXPECT_EQ(ExtGraph::getSharedNode(graph.get(), c.a, c.b), c.shared);
    // Two edges count as adjacent exactly when a shared node is found, so the table needs no
    // column for it.
    EXPECT_EQ(ExtGraph::areEdgesAdjacent(graph.get(), c.a, c.b), c.shared.isValid());
  }
}

TEST_F(ExtGraphNavigation, OtherEdgeOnlyAtDegreeTwo) {
  // Directions do not matter here: at node 1 one edge comes in and the other goes out, and each
  // leads to the other.
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(1), e01), e12);
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(1), e12), e01);
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(2), e12), edge()); // degree 3
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(3), e23), edge()); // degree 1
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(0), e01), edge()); // degree 3
  // Both edges join the same two nodes, so the other one must be told apart by the edge and not by
  // the node at its far end.
  EXPECT_EQ(ExtGraph::getOtherEdge(graph.get(), node(5), e50), e50bis);
}

TEST_F(ExtGraphNavigation, SingleInAndOutEdges) {
  struct Case {
    node n;
    edge out;
    node outNode;
    edge in;
    node inNode;
  };
  // An edge or node is returned when the degree in that direction is exactly 1. Node 2 has two
  // outgoing edges and one incoming edge, so the outgoing side is invalid while the incoming side
  // gives e12 and node 1.
  const std::vector<Case> cases = {
      {node(1), e12, node(2), e01, node(0)},
      {node(2), edge(), node(), e12, node(1)},   // out-degree 2
      {node(0), e01, node(1), edge(), node()},   // in-degree 2
      {node(3), edge(), node(), e23, node(2)},   // out-degree 0
      {node(6), edge(), node(), edge(), node()}, // isolated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n.id);
    EXPECT_EQ(ExtGraph::getOutEdge(graph.get(), c.n), c.out);
    EXPECT_EQ(ExtGraph::getOutNode(graph.get(), c.n), c.outNode);
    EXPECT_EQ(ExtGraph::getInEdge(graph.get(), c.n), c.in);
    EXPECT_EQ(ExtGraph::getInNode(graph.get(), c.n), c.inNode);
  }
}

TEST(ExtGraphPath, NonBranchingPathThroughAnEdge) {
  // 6 - 0 - 1 - 2 - 3 where 0 also joins 7 (degree 3) and 3 is a leaf; 2 -> 1 runs backwards.
  GraphPtr graph = graphWithNodes(8);
  const edge e01 = graph->addEdge(node(0), node(1));
  // Points against the run of the chain, so that the oriented and the unoriented walk give
  // different results.
  const edge e21 = graph->addEdge(node(2), node(1));
  const edge e23 = graph->addEdge(node(2), node(3));
  graph->addEdge(node(6), node(0));
  graph->addEdge(node(7), node(0));

  struct Case {
    edge pathEdge;
    bool oriented;
    std::vector<node> nodes;
    std::vector<edge> edges;
    bool result;
  };
  // For e21 without orientation the walk goes back from node 2 over e23 to the leaf 3, then
  // forward over e21 and e01 to node 0, where the degree of 3 ends it. For e01 the walk back ends
  // at once, because its source is node 0. The result is false where the path has a single edge.
  const std::vector<Case> cases = {
      // The walk starts backwards from the source of the given edge.
      {e21, false, {node(3), node(2), node(1), node(0)}, {e23, e21, e01}, true},
      {e01, false, {node(0), node(1), node(2), node(3)}, {e01, e21, e23}, true},
      // Oriented, node 1 has in-degree 2 and node 2 out-degree 2: the path stops at them.
      {e21, true, {node(2), node(1)}, {e21}, false},
      {e01, true, {node(0), node(1)}, {e01}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pathEdge.id << (c.oriented ? " oriented" : ""));
    // The vectors are appended to and not cleared by the call, so each case needs new ones.
    std::vector<node> nodes;
    std::vector<edge> edges;
    EXPECT_EQ(ExtGraph::isEdgeInNonBranchingPath(graph.get(), c.pathEdge, nodes, edges, c.oriented),
              c.result);
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(edges, c.edges);
  }
}

TEST(ExtGraphPath, NonBranchingPathAroundACycleAndPriorEntries) {
  GraphPtr graph = graphWithNodes(5);
  // The three edges form a directed cycle, in which every node has one edge in and one out. The
  // walk must therefore end by coming back to where it began, with or without orientation.
  const edge e01 = graph->addEdge(node(0), node(1));
  const edge e12 = graph->addEdge(node(1), node(2));
  const edge e20 = graph->addEdge(node(2), node(0));
  const edge e34 = graph->addEdge(node(3), node(4));

  for (bool oriented : {false, true}) {
    SCOPED_TRACE(oriented);
    std::vector<node> nodes;
    std::vector<edge> edges;
    EXPECT_TRUE(ExtGraph::isEdgeInNonBranchingPath(graph.get(), e01, nodes, edges, oriented));
    // The walk back from node 0, the source of e01, passes node 2 and reaches node 1; e01 then
    // closes the cycle. Node 1 stands at both ends, so three edges give four nodes.
    EXPECT_EQ(nodes, (std::vector<node>{node(1), node(2), node(0), node(1)}));
    EXPECT_EQ(edges, (std::vector<edge>{e12, e20, e01}));
  }

  // A lone edge is no path by itself, but entries already in the vector count.
  std::vector<node> nodes;
  std::vector<edge> edges;
  // The first call leaves one edge in the vector and returns false. The second appends the same
  // edge, finds two entries and returns true, so callers who want an answer for one edge must pass
  // empty vectors.
  EXPECT_FALSE(ExtGraph::isEdgeInNonBranchingPath(graph.get(), e34, nodes, edges, false));
  EXPECT_EQ(nodes, (std::vector<node>{node(3), node(4)}));
  EXPECT_TRUE(ExtGraph::isEdgeInNonBranchingPath(graph.get(), e34, nodes, edges, false));
  EXPECT_EQ(edges, (std::vector<edge>{e34, e34}));
}
