// The working model of a run: its records, its cooling values, and the segmented working graph
// it builds from the input graph.
#include "SmallDrawing.h"
#include "TalvexData.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// A small input drawing built node by node; the input may be a sub-graph of the drawn graph.
class WorkingModel : public ::testing::Test, protected talvex_test::SmallGraph {
protected:
  // Builds a model over the fixture's shared layout and size properties, so a test can change the
  // input by writing to them afterwards. The fifth constructor argument stays at 10.0 throughout;
  // tests vary only delta and the three optional properties, which default to null.
  std::unique_ptr<TalvexData> model(tlp::Graph* g, double delta = 10.0,
                                    tlp::BooleanProperty* crossable = nullptr,
                                    tlp::BooleanProperty* flexible = nullptr,
                                    tlp::DoubleProperty* strength = nullptr) {
    return std::make_unique<TalvexData>(g, layout, size, delta, 10.0, crossable, flexible,
                                        strength);
  }
};

// Copies a linked list into a vector, so that tests can index the chain of bends or segments and
// compare it with a literal vector, order included.
std::vector<tlp::node> listOf(const std::list<tlp::node>& l) {
  return {l.begin(), l.end()};
}
std::vector<tlp::edge> listOf(const std::list<tlp::edge>& l) {
  return {l.begin(), l.end()};
}

} // namespace

TEST(Records, ConstructorsSetTheirFieldsAndStartEmpty) {
  OEdgeData oEdge(tlp::edge(4), tlp::node(1), tlp::node(2), true, false, 2.5);
  EXPECT_EQ(oEdge.theEdge, tlp::edge(4));
  EXPECT_EQ(oEdge.source, tlp::node(1));
  EXPECT_EQ(oEdge.target, tlp::node(2));
  EXPECT_TRUE(oEdge.crossable);
  EXPECT_FALSE(oEdge.flexible);
  EXPECT_EQ(oEdge.strength, 2.5);
  EXPECT_TRUE(oEdge.bends.empty());
  EXPECT_TRUE(oEdge.segments.empty());
  EXPECT_TRUE(oEdge.regions.empty());

  SNodeData sNode(tlp::node(7), false, 1.5);
  EXPECT_EQ(sNode.theNode, tlp::node(7));
  EXPECT_FALSE(sNode.isONode);
  EXPECT_EQ(sNode.strength, 1.5);
  EXPECT_TRUE(sNode.regions.empty());
}

// The segment copies strength and both flags when it is built and keeps a pointer to its edge
// record. Changing the edge from 3.0 to 7.0 afterwards must therefore leave the segment at 3.0,
// with both flags still true.
TEST(Records, SegmentKeepsTheFlagsOfItsEdgeAtCreation) {
  OEdgeData oEdge(tlp::edge(0), tlp::node(0), tlp::node(1), true, true, 3.0);
  SEdgeData segment(tlp::edge(9), &oEdge);
  oEdge.strength = 7.0;
  oEdge.crossable = false;
  oEdge.flexible = false;
  EXPECT_EQ(segment.theEdge, tlp::edge(9));
  EXPECT_EQ(segment.oEdge, &oEdge);
  EXPECT_EQ(segment.strength, 3.0);
  EXPECT_TRUE(segment.crossable);
  EXPECT_TRUE(segment.flexible);
}

TEST(Records, ShareRegionFindsACommonId) {
  struct Case {
    RegionSet a;
    RegionSet b;
    bool expected;
  };
  // The rows cover empty sets, interleaved ids with nothing in common, fully separate ranges, and
  // a common id at different places: 5 is last in one set and alone in the other, while 8 sits in
  // the middle of one and at the end of the other.
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{1}, {}, false},
      {{}, {1}, false},
      {{1, 3, 5}, {2, 4, 6}, false},
      {{1, 3, 5}, {5}, true},
      {{0}, {0, 9}, true},
      {{2, 8, 10}, {1, 3, 8}, true},
      {{7, 8, 9}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    // Both argument orders are checked, since the answer must not depend on which set is the
    // longer one or starts with the smaller id.
    EXPECT_EQ(shareRegion(c.a, c.b), c.expected);
    EXPECT_EQ(shareRegion(c.b, c.a), c.expected);
  }
}

TEST(Records, RegionSetStaysSortedWithoutRepeats) {
  // The initial list is itself out of order. Of the five ids inserted next, 9 and 2 are already
  // present, so three plus three distinct ids remain: 0, 2, 4, 7, 9, 11.
  RegionSet regions{7, 2, 9};
  for (unsigned int region : {4u, 9u, 0u, 2u, 11u})
    regions.insert(region);
  EXPECT_EQ(std::vector<unsigned int>(regions.begin(), regions.end()),
            (std::vector<unsigned int>{0, 2, 4, 7, 9, 11}));
  EXPECT_TRUE(shareRegion(regions, RegionSet{3, 4}));
}

// Sets of every size around the two ids a set keeps in itself, copied and moved onto sets of
// every such size: each ends with the ids it was given, and the source of a copy keeps its own.
TEST(Records, RegionSetCopiesAndMovesKeepTheIds) {
  // Sizes 0, 1, 2, 3 and 5 fall below, at and above the two ids held in the set itself. The lists
  // are sorted and without repeats, because they are compared directly with what the set yields.
  const std::vector<std::vector<unsigned int>> contents = {
      {}, {5}, {3, 8}, {1, 4, 6}, {0, 2, 9, 11, 12}};
  auto make = [](const std::vector<unsigned int>& ids) {
    RegionSet set;
    for (unsigned int id : ids)
      set.insert(id);
    return set;
  };
  auto idsOf = [](const RegionSet& set) {
    return std::vector<unsigned int>(set.begin(), set.end());
  };
  for (const std::vector<unsigned int>& from : contents) {
    const RegionSet source = make(from);
    EXPECT_EQ(idsOf(RegionSet(source)), from);
    RegionSet moved = make(from);
    EXPECT_EQ(idsOf(RegionSet(std::move(moved))), from);
    // Each pair of sizes is tried, so an assignment has to cope with a target that already holds
    // fewer, as many or more ids than the source, including going from more than two ids back to
    // none.
    for (const std::vector<unsigned int>& onto : contents) {
      RegionSet copy = make(onto);
      copy = source;
      EXPECT_EQ(idsOf(copy), from) << from.size() << " ids copied onto " << onto.size();
      EXPECT_EQ(idsOf(source), from);
      RegionSet target = make(onto);
      // Assigning from a temporary selects the move, whereas the assignment from the const source
      // above has to copy.
      target = make(from);
      EXPECT_EQ(idsOf(target), from) << from.size() << " ids moved onto " << onto.size();
      // Still a set that takes more ids in order.
      target.insert(7);
      std::vector<unsigned int> expected = from;
      // None of the lists contains 7, so the id is new each time and must land in its sorted
      // place: {3, 8} becomes {3, 7, 8}, and an empty set becomes {7}.
      if (std::find(expected.begin(), expected.end(), 7u) == expected.end())
        expected.insert(std::lower_bound(expected.begin(), expected.end(), 7u), 7u);
      EXPECT_EQ(idsOf(target), expected);
    }
    RegionSet self = make(from);
    // Through the reference, source and target of the assignment are the same object, so the ids
    // must not be dropped before they have been read.
    const RegionSet& alias = self;
    self = alias;
    EXPECT_EQ(idsOf(self), from);
  }
}

// A record that counts how many of its kind are alive.
struct CountedRecord {
  // Goes up in the default constructor and down in the destructor. An implicit copy would not be
  // counted, so records are created with new and handled by pointer only.
  static int alive;
  CountedRecord() { ++alive; }
  ~CountedRecord() { --alive; }
};
int CountedRecord::alive = 0;

// Follows who deletes a record: replacing one through set deletes the old record, while erase and
// the end of the test leave deletion to the caller. The alive count must return to zero for the
// static counter to be balanced.
TEST(Records, RecordMapLooksUpSafelyReplacesWithoutLossAndWalksWhileGrowing) {
  RecordMap<tlp::node, CountedRecord> map;
  // Nothing has been stored yet, so looking up id 5 must give null without reading beyond the
  // storage or creating an entry.
  EXPECT_EQ(map[tlp::node(5)], nullptr) << "past the largest id";
  map.set(tlp::node(0), new CountedRecord);
  map.set(tlp::node(2), new CountedRecord);
  EXPECT_EQ(map[tlp::node(1000)], nullptr);

  CountedRecord* replacement = new CountedRecord;
  map.set(tlp::node(2), replacement);
  EXPECT_EQ(CountedRecord::alive, 2) << "the replaced record is deleted";
  // Deleting the stored record before noticing that it is the same one would leave the map with a
  // dangling pointer and bring the count down to 1.
  map.set(tlp::node(2), replacement);
  EXPECT_EQ(CountedRecord::alive, 2) << "setting the same record keeps it";
  EXPECT_EQ(map.size(), 2u);

  // Records added during the walk, beyond the end it started with, are visited, and the walk
  // stops after the last of them.
  std::vector<CountedRecord*> visited;
  // A range-for evaluates its end once, before the first step. Node 40 is added while the walk
  // stands on node 0 and the largest id is 2, so the iterator must follow the map's growth instead
  // of trusting that first end. The order is 0, 2, 40, and the empty ids between are skipped.
  for (CountedRecord* record : map) {
    visited.push_back(record);
    if (visited.size() == 1)
      map.set(tlp::node(40), new CountedRecord);
  }
  // An assertion that stops the test, because the lines below index up to visited[2].
  ASSERT_EQ(visited.size(), 3u);
  EXPECT_EQ(visited[1], replacement);
  EXPECT_EQ(visited[2], map[tlp::node(40)]);

  map.erase(tlp::node(40));
  EXPECT_EQ(map.size(), 2u);
  // Three are alive here, nodes 0, 2 and the erased 40, although the map holds two. The erased one
  // is deleted through the pointer saved during the walk, the others through the map.
  EXPECT_EQ(CountedRecord::alive, 3) << "erase leaves the record to its owner";
  delete visited[2];
  for (CountedRecord* record : map)
    delete record;
  EXPECT_EQ(CountedRecord::alive, 0);
}

// Equal ids must compare false both for edges and for nodes: the standard sorting algorithms
// require a strict ordering, and a comparison that accepts equals breaks them.
TEST(Records, ComparatorsOrderByIdStrictly) {
  EXPECT_TRUE(TalvexData::edgeComp(tlp::edge(1), tlp::edge(2)));
  EXPECT_FALSE(TalvexData::edgeComp(tlp::edge(2), tlp::edge(1)));
  EXPECT_FALSE(TalvexData::edgeComp(tlp::edge(2), tlp::edge(2)));
  EXPECT_TRUE(TalvexData::nodeComp(tlp::node(0), tlp::node(5)));
  EXPECT_FALSE(TalvexData::nodeComp(tlp::node(5), tlp::node(5)));
}

TEST_F(WorkingModel, ConstructionSetsMovementLimitsAndNoTrees) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({30, 0, 0});
  addEdge(a, b, {tlp::Coord(15, 5, 0)});
  std::unique_ptr<TalvexData> data = model(graph, 4.0);
  // The starting limit is five times delta: 5 * 4.0 = 20.0. Each sector of each node starts from
  // this same value.
  EXPECT_EQ(data->maxMovement, 20.0);
  EXPECT_FALSE(data->spatialIndex().isBuilt());
  EXPECT_EQ(data->gravCentre, tlp::Coord(0, 0, 0));
  // Two input nodes plus the one bend of the edge, which gets a record of its own.
  ASSERT_EQ(data->sNodes.size(), 3u);
  for (const SNodeData* record : data->sNodes) {
    const tlp::node n = record->theNode;
    EXPECT_EQ(data->force(n), tlp::Coord(0, 0, 0));
    for (int k = 0; k < numberOfSectors; ++k)
      EXPECT_EQ(data->limits(n)[k], 20.0);
    // This covers the bend as well: its position can be read from the layout under its node id,
    // although the bend is not a node of the input graph.
    EXPECT_EQ(data->position(n), layout->getNodeValue(n));
    EXPECT_EQ(data->nodeStrength(n), record->strength);
    EXPECT_EQ(data->isInputNode(n), record->isONode);
    // Input nodes take their size from the size property, while a bend uses the constant
    // finalBendSize.
    EXPECT_EQ(data->fullSize(n), record->isONode ? size->getNodeValue(n) : finalBendSize);
  }
}

TEST_F(WorkingModel, ResetClearsForcesAndLimitsOnlyAndTakesPositions) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({20, 0, 0});
  addEdge(a, b);
  std::unique_ptr<TalvexData> data = model(graph, 10.0);
  data->sNodes[a]->regions = {1, 4};
  data->force(a) = tlp::Coord(1.0f, -2.0f, 0.5f);
  data->limits(a)[5] = 0.25;
  // Differs from the 50.0 that delta 10.0 gives at construction, so the check below shows that
  // reset refills the limits from the current maxMovement, overwriting the 0.25 set in one sector
  // as well.
  data->maxMovement = 6.0;
  layout->setNodeValue(b, tlp::Coord(25, 1, 0));
  data->reset();
  EXPECT_EQ(data->force(a), tlp::Coord(0.0f, 0.0f, 0.0f));
  for (int k = 0; k < numberOfSectors; ++k)
    EXPECT_EQ(data->limits(a)[k], 6.0);
  EXPECT_EQ(data->position(b), tlp::Coord(25, 1, 0));
  // Regions, like the input-node flag, outlive a reset; only the forces and limits are cleared.
  EXPECT_EQ(data->sNodes[a]->regions, (RegionSet{1, 4}));
  EXPECT_TRUE(data->isInputNode(a));
}

// During the main cycle the model's positions are the truth and the layout follows at a sync;
// what other code writes into the layout counts from the next reset on.
TEST_F(WorkingModel, MovesReachTheLayoutAtTheNextSync) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({20, 0, 0});
  tlp::node c = addNode({40, 0, 0});
  addEdge(a, b);
  addEdge(b, c);
  std::unique_ptr<TalvexData> data = model(graph, 10.0);
  data->setTemperature(0, 10);
  // From here a differs between model, (1, 2, 0), and layout, (0, 0, 0), while the write to b
  // makes the opposite difference. The two nodes follow the two directions of exchange separately.
  data->setPosition(a, tlp::Coord(1, 2, 0));
  layout->setNodeValue(b, tlp::Coord(21, 1, 0));
  // Cooling clears forces and limits but exchanges no positions: a's move is not written out and
  // b's new layout value is not read in.
  data->setTemperature(1, 10);
  EXPECT_EQ(data->position(a), tlp::Coord(1, 2, 0)) << "the cooling keeps the model's moves";
  EXPECT_EQ(data->position(b), tlp::Coord(20, 0, 0));
  EXPECT_EQ(layout->getNodeValue(a), tlp::Coord(0, 0, 0));

  // The model's pending moves must go out before the layout is read back. In the reverse order a
  // would fall back to (0, 0, 0) and its move would be lost.
  data->reset();
  EXPECT_EQ(layout->getNodeValue(a), tlp::Coord(1, 2, 0));
  EXPECT_EQ(data->position(a), tlp::Coord(1, 2, 0));
  EXPECT_EQ(data->position(b), tlp::Coord(21, 1, 0)) << "a node the model did not move";
  EXPECT_EQ(data->position(c), tlp::Coord(40, 0, 0));

  // Synced once, a move is not written again over what others write later.
  layout->setNodeValue(a, tlp::Coord(3, 3, 0));
  // No move is pending after the reset, so the sync writes nothing for a, even though the model
  // still holds (1, 2, 0) and the layout now says (3, 3, 0).
  data->syncLayout();
  EXPECT_EQ(layout->getNodeValue(a), tlp::Coord(3, 3, 0));
  // A pending move of c must bring out c alone; writing out all positions would overwrite a's (3,
  // 3, 0).
  data->setPosition(c, tlp::Coord(41, 0, 0));
  data->syncLayout();
  EXPECT_EQ(layout->getNodeValue(c), tlp::Coord(41, 0, 0));
  EXPECT_EQ(layout->getNodeValue(a), tlp::Coord(3, 3, 0));
}

// A reset after which nothing changed keeps the indexes; any change of a position, through the
// layout or the model, shows in the next one.
TEST_F(WorkingModel, ResetFindsNodesWhereTheyMovedSinceTheLastReset) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({20, 0, 0});
  addEdge(a, b);
  std::unique_ptr<TalvexData> data = model(graph, 10.0);
  // Asks the index for nodes meeting a small box around p. The result is sorted so that the
  // comparison does not depend on the order in which the index reports them.
  auto nodesNear = [&](const tlp::Coord& p) {
    std::vector<tlp::node> found;
    data->nodesMeeting(data->getBox(p, 1.0f, 1.0f), found);
    std::sort(found.begin(), found.end());
    return found;
  };
  data->setTemperature(0, 10);
  data->reset();
  EXPECT_EQ(nodesNear({20, 0, 0}), std::vector<tlp::node>{b});
  layout->setNodeValue(b, tlp::Coord(50, 50, 0));
  data->reset();
  EXPECT_EQ(nodesNear({50, 50, 0}), std::vector<tlp::node>{b});
  // The old place must be empty too; an index that only added the new position would still report
  // b here.
  EXPECT_TRUE(nodesNear({20, 0, 0}).empty());
  // The same check through the other route: the move is made in the model, so comparing layout
  // values alone before the reset would miss it.
  data->setPosition(a, tlp::Coord(-40, 0, 0));
  data->reset();
  EXPECT_EQ(nodesNear({-40, 0, 0}), std::vector<tlp::node>{a});
  EXPECT_TRUE(nodesNear({0, 0, 0}).empty());
}

TEST_F(WorkingModel, SetTemperatureCoolsLinearly) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({20, 0, 0});
  addEdge(a, b);
  std::unique_ptr<TalvexData> data = model(graph, 10.0);
  struct Case {
    int iteration;
    int total;
    double temperature;
    double maxMovement;
    double actraction;
    double repulsion;
  };
  // With T = (total - iteration) / total, the rows follow maxMovement = 5 * delta * T,
  // actractionPower = 0.4 + 0.6 * T and repulsionPower = 5 - 3 * T. For iteration 5 of 10, T is
  // 0.5, giving 25.0, 0.7 and 3.5. The last iteration still has T above zero, so nodes can still
  // move.
  const std::vector<Case> cases = {
      {0, 10, 1.0, 50.0, 1.0, 2.0},
      {5, 10, 0.5, 25.0, 0.7, 3.5},
      {9, 10, 0.1, 5.0, 0.46, 4.7},
      {299, 300, 1.0 / 300, 50.0 / 300, 0.4 + 0.6 / 300, 5.0 - 3.0 / 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iteration);
    // Force and limit are dirtied anew in each round, so every row checks the clearing and not
    // just what an earlier round left behind.
    data->force(a) = tlp::Coord(3, 3, 0);
    data->limits(b)[2] = 0.5;
    data->setTemperature(c.iteration, c.total);
    // These comparisons allow a few units in the last place, as values such as 1.0 / 300 are
    // rounded differently depending on the order of operations.
    EXPECT_DOUBLE_EQ(data->temperature, c.temperature);
    EXPECT_DOUBLE_EQ(data->maxMovement, c.maxMovement);
    EXPECT_DOUBLE_EQ(data->actractionPower, c.actraction);
    EXPECT_DOUBLE_EQ(data->repulsionPower, c.repulsion);
    // The reset inside clears every node for the new limit.
    EXPECT_EQ(data->force(a), tlp::Coord(0, 0, 0));
    for (int k = 0; k < numberOfSectors; ++k)
      EXPECT_DOUBLE_EQ(data->limits(b)[k], c.maxMovement);
  }
}

TEST_F(WorkingModel, CloneOfASubGraphKeepsItsIdsWithGaps) {
  std::vector<tlp::node> nodes;
  for (int i = 0; i < 7; ++i)
    nodes.push_back(addNode({10.0f * i, 0, 0}));
  std::vector<tlp::edge> edges;
  for (int i = 0; i + 1 < 7; ++i)
    edges.push_back(addEdge(nodes[i], nodes[i + 1]));
  tlp::Graph* sub = graph->addSubGraph();
  // Leaves out nodes 0, 2 and 5, so the ids have gaps at the start and in between. Edge 3 joins
  // nodes 3 and 4, both of which are kept, as an edge of a sub-graph needs its two ends there.
  for (int i : {1, 3, 4, 6})
    sub->addNode(nodes[i]);
  sub->addEdge(edges[3]);
  tlp::edge chord = sub->addEdge(nodes[1], nodes[6]);
  layout->setEdgeValue(chord, {});

  std::unique_ptr<TalvexData> data = model(sub);
  EXPECT_EQ(data->sGraph->numberOfNodes(), 4u);
  EXPECT_EQ(data->sGraph->numberOfEdges(), 2u);
  for (tlp::node n : sub->nodes()) {
    EXPECT_TRUE(data->sGraph->isElement(n));
    ASSERT_NE(data->sNodes.get(n), nullptr);
    EXPECT_TRUE(data->sNodes[n]->isONode);
  }
  for (tlp::edge e : sub->edges()) {
    ASSERT_TRUE(data->sGraph->isElement(e));
    EXPECT_EQ(data->sGraph->ends(e), sub->ends(e));
    ASSERT_NE(data->oEdges.get(e), nullptr);
    // An edge without bends is not cut: it is its own single segment, under the same id in the
    // input and in the working graph.
    EXPECT_EQ(listOf(data->oEdges[e]->segments), std::vector<tlp::edge>{e});
    EXPECT_TRUE(data->oEdges[e]->bends.empty());
    EXPECT_EQ(data->sEdges[e]->oEdge, data->oEdges[e]);
  }
  // Nodes that exist in the parent graph but not in the sub-graph have no record, whether below
  // the smallest kept id or between two kept ones.
  EXPECT_EQ(data->sNodes.get(nodes[0]), nullptr);
  EXPECT_EQ(data->sNodes.get(nodes[2]), nullptr);
  EXPECT_EQ(data->oEdges.size(), 2u);
}

TEST_F(WorkingModel, EdgeWithBendsBecomesAChainOfSegments) {
  tlp::node a = addNode({0, 0, 0});
  tlp::node b = addNode({40, 0, 0});
  tlp::node c = addNode({20, -30, 0});
  const std::vector<tlp::Coord> bendPoints = {tlp::Coord(10, 10, 1), tlp::Coord(20, 15, 0),
                                              tlp::Coord(30, 10, 2)};
  tlp::edge bent = addEdge(a, b, bendPoints);
  tlp::edge straight = addEdge(a, c);
  const unsigned int inputNodes = graph->numberOfNodes();
  const unsigned int inputEdges = graph->numberOfEdges();

  std::unique_ptr<TalvexData> data = model(graph);
  const OEdgeData* record = data->oEdges[bent];
  const std::vector<tlp::node> bends = listOf(record->bends);
  const std::vector<tlp::edge> segments = listOf(record->segments);
  ASSERT_EQ(bends.size(), 3u);
  ASSERT_EQ(segments.size(), 4u);
  // Three bends make five stops and so four segments. Segment k must run from chain[k] to chain[k
  // + 1], which fixes both the order of the list and the direction from source to target.
  const std::vector<tlp::node> chain = {a, bends[0], bends[1], bends[2], b};
  for (std::size_t k = 0; k < segments.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(data->sGraph->isElement(segments[k]));
    EXPECT_EQ(data->sGraph->source(segments[k]), chain[k]);
    EXPECT_EQ(data->sGraph->target(segments[k]), chain[k + 1]);
    ASSERT_NE(data->sEdges.get(segments[k]), nullptr);
    EXPECT_EQ(data->sEdges[segments[k]]->oEdge, record);
  }
  for (std::size_t k = 0; k < bends.size(); ++k) {
    EXPECT_FALSE(graph->isElement(bends[k]));
    EXPECT_EQ(data->sLayout->getNodeValue(bends[k]), bendPoints[k]);
    ASSERT_NE(data->sNodes.get(bends[k]), nullptr);
    EXPECT_FALSE(data->sNodes[bends[k]]->isONode);
  }
  // The chain replaces the bent edge in the working graph, while its oEdges record stays as the
  // link from the input edge to its segments.
  EXPECT_FALSE(data->sGraph->isElement(bent));
  EXPECT_EQ(data->sEdges.get(bent), nullptr);
  EXPECT_EQ(data->sGraph->numberOfNodes(), inputNodes + 3);
  // One edge goes and four come: 2 - 1 + 4 = 5. The nodes grow from 3 to 6.
  EXPECT_EQ(data->sGraph->numberOfEdges(), inputEdges - 1 + 4);
  EXPECT_EQ(listOf(data->oEdges[straight]->segments), std::vector<tlp::edge>{straight});

  // The input graph and the edge's own bend list stay as they were.
  EXPECT_EQ(graph->numberOfNodes(), inputNodes);
  EXPECT_EQ(graph->numberOfEdges(), inputEdges);
  EXPECT_TRUE(graph->isElement(bent));
  EXPECT_EQ(layout->getEdgeValue(bent), bendPoints);
}

TEST_F(WorkingModel, SelfLoopWithBendsBecomesAClosedChain) {
  tlp::node a = addNode({0, 0, 0});
  tlp::edge loop = addEdge(a, a, {tlp::Coord(10, 0, 0), tlp::Coord(10, 10, 0)});
  std::unique_ptr<TalvexData> data = model(graph);
  const std::vector<tlp::edge> segments = listOf(data->oEdges[loop]->segments);
  // Two bends give three segments, a to the first bend, on to the second, and back to a. The
  // shared end node must not be duplicated.
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(data->sGraph->source(segments.front()), a);
  EXPECT_EQ(data->sGraph->target(segments.back()), a);
}

TEST_F(WorkingModel, StrengthsFollowSizesAndTheStrengthProperty) {
  tlp::node a = addNode({0, 0, 0}, tlp::Size(4.0f, 9.0f, 1));
  tlp::node b = addNode({50, 0, 0}, tlp::Size(16.0f, 1.0f, 1));
  tlp::node zero = addNode({0, 50, 0}, tlp::Size(0.0f, 0.0f, 1));
  tlp::edge ab = addEdge(a, b, {tlp::Coord(25, 10, 0)});
  tlp::edge az = addEdge(a, zero);

  {
    std::unique_ptr<TalvexData> data = model(graph);
    // A node's strength is the square root of its larger side: sizes 4 by 9 give 3 and 16 by 1
    // give 4. The edge takes the square root of the product, sqrt(3 * 4), so a zero-sized end
    // makes it 0. The bend takes the mean, (3 + 4) / 2 = 3.5.
    EXPECT_DOUBLE_EQ(data->sNodes[a]->strength, 3.0);
    EXPECT_DOUBLE_EQ(data->sNodes[b]->strength, 4.0);
    EXPECT_DOUBLE_EQ(data->sNodes[zero]->strength, 0.0);
    EXPECT_DOUBLE_EQ(data->oEdges[ab]->strength, std::sqrt(12.0));
    EXPECT_DOUBLE_EQ(data->oEdges[az]->strength, 0.0);
    // Without the optional properties, edges are neither crossable nor flexible.
    EXPECT_FALSE(data->oEdges[ab]->crossable);
    EXPECT_FALSE(data->oEdges[ab]->flexible);
    EXPECT_DOUBLE_EQ(data->sNodes[data->oEdges[ab]->bends.front()]->strength, 3.5);
  }

  // The square root is taken in single precision: side 2 gives sqrtf(2), which differs from the
  // double square root (9, 16 and 0 give the same in both).
  tlp::node two = addNode({50, 50, 0}, tlp::Size(2.0f, 1.0f, 1));
  {
    std::unique_ptr<TalvexData> data = model(graph);
    EXPECT_EQ(data->sNodes[two]->strength, static_cast<double>(std::sqrt(2.0f)));
    EXPECT_NE(data->sNodes[two]->strength, std::sqrt(2.0));
  }

  // The property values multiply the strengths: a becomes 2 * 3 = 6 and b 0.5 * 4 = 2. Their
  // product is still 12, so the edge differs from the first model only by its own factor of 10.
  tlp::DoubleProperty strength(graph);
  strength.setNodeValue(a, 2.0);
  strength.setNodeValue(b, 0.5);
  strength.setEdgeValue(ab, 10.0);
  tlp::BooleanProperty crossable(graph);
  crossable.setEdgeValue(ab, true);
  tlp::BooleanProperty flexible(graph);
  flexible.setEdgeValue(az, true);
  std::unique_ptr<TalvexData> data = model(graph, 10.0, &crossable, &flexible, &strength);
  EXPECT_DOUBLE_EQ(data->sNodes[a]->strength, 6.0);
  EXPECT_DOUBLE_EQ(data->sNodes[b]->strength, 2.0);
  EXPECT_DOUBLE_EQ(data->oEdges[ab]->strength, 10.0 * std::sqrt(12.0));
  // A bend takes the mean of its end nodes, whatever the strength of its edge.
  const tlp::node bend = data->oEdges[ab]->bends.front();
  // (6 + 2) / 2 = 4; the edge factor of 10 plays no part.
  EXPECT_DOUBLE_EQ(data->sNodes[bend]->strength, 4.0);
  EXPECT_TRUE(data->oEdges[ab]->crossable);
  EXPECT_FALSE(data->oEdges[ab]->flexible);
  EXPECT_FALSE(data->oEdges[az]->crossable);
  EXPECT_TRUE(data->oEdges[az]->flexible);
  // A crossable edge with bends is cut like any other; its segments are crossable.
  ASSERT_EQ(data->oEdges[ab]->segments.size(), 2u);
  for (tlp::edge segment : data->oEdges[ab]->segments)
    EXPECT_TRUE(data->sEdges[segment]->crossable);
}
