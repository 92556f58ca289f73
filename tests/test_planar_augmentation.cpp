// "Planar Augmentation" through the host: applied by name on graphs with a drawing, checked by a
// brute-force test of its own that reads the coordinates exactly as the layout stores them.
#include "Host.h"
#include "PlanarityCheck.h"

#include "Drawings.h"

#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLibraryLoader.h>
#include <tulip/PluginLister.h>
#include <tulip/PluginLoaderTxt.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using tlp::Coord;
using tlp::edge;
using tlp::Graph;
using tlp::node;

namespace {

using GraphPtr = std::unique_ptr<Graph>;
using talvex_test::checkPlanarity;
using talvex_test::P2;
using talvex_test::positionOf;
using talvex_test::samePoint;
using talvex_test::Violations;

// ---------------------------------------------------------------------------------------------
// Drawings and the call.

struct Drawing {
  // The index of a point is the id its node gets in build, because a fresh graph numbers nodes
  // from 0. Edges below and literals such as node(4) in the tests rely on this.
  std::vector<P2> points;
  std::vector<std::pair<unsigned int, unsigned int>> edges;
};

// The graph owns both properties, so the raw pointers are valid only as long as this object holds
// the graph.
struct Built {
  GraphPtr graph;
  tlp::LayoutProperty* layout;
  tlp::IntegerProperty* original;
};

// Turns a drawing into a fresh graph, adding nodes and edges in list order so that ids equal list
// indices. Depth is 0 throughout; a test that needs another depth sets it afterwards.
Built build(const Drawing& drawing) {
  Built built{GraphPtr(tlp::newGraph()), nullptr, nullptr};
  built.layout = built.graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  built.original = built.graph->getLocalProperty<tlp::IntegerProperty>("original");
  std::vector<node> nodes;
  built.graph->addNodes(static_cast<unsigned int>(drawing.points.size()), nodes);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    built.layout->setNodeValue(nodes[i], Coord(drawing.points[i].x, drawing.points[i].y, 0.0f));
  for (const auto& [s, t] : drawing.edges)
    built.graph->addEdge(nodes[s], nodes[t]);
  return built;
}

// Results come back through the two properties and the graph itself, so callers look there and not
// in the data set, which is local. On failure the message is left in error.
bool applyPlanarAugmentation(Graph* graph, tlp::LayoutProperty* layout,
                             tlp::IntegerProperty* original, std::string& error) {
  tlp::DataSet dataSet;
  dataSet.set("coordinates", layout);
  dataSet.set("original elts", original);
  return graph->applyAlgorithm("Planar Augmentation", error, &dataSet, nullptr);
}

// What the graph held before the call.
struct Snapshot {
  // Held as a copy, since the graph's own node list grows when the call adds nodes.
  std::vector<node> nodes;
  // Keyed by edge id. The ends must be saved here because a split edge is no longer in the graph
  // when the mapping is checked.
  std::map<unsigned int, std::pair<node, node>> edges;
  std::map<unsigned int, P2> positions;

  explicit Snapshot(const Graph* graph, const tlp::LayoutProperty* layout) {
    nodes = graph->nodes();
    for (edge e : graph->edges())
      edges[e.id] = graph->ends(e);
    for (node n : nodes)
      positions[n.id] = positionOf(layout, n);
  }
};

// Projects p on the line through a and b, clamps the parameter to the segment and measures to that
// point. For p (1, 1), a (0, 0), b (2, 0): t = 2 / 4 = 0.5, the nearest point is (1, 0) and the
// distance is 1.
double distanceToSegment(P2 p, P2 a, P2 b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length2 = dx * dx + dy * dy;
  // A segment of zero length has no direction to project on; t = 0 then gives the distance to a
  // and avoids dividing by zero.
  double t = length2 == 0.0 ? 0.0 : ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / length2;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// A few float steps at the largest coordinate of the points involved.
double toleranceAt(P2 a, P2 b, P2 p) {
  // The smallest positive normal float, not zero, so that the tolerance stays positive when all
  // three points are at the origin.
  double largest = std::numeric_limits<float>::min();
  for (P2 q : {a, b, p})
    largest = std::max({largest, std::fabs(double(q.x)), std::fabs(double(q.y))});
  // 2^-23 is the relative step of a float. With a largest coordinate of 2 the result is 16 *
  // 2^-23, about 1.9e-6.
  return 8.0 * largest * std::ldexp(1.0, -23);
}

// What the mapping check counted, for tests that know how many nodes and pieces to expect.
struct Outcome {
  std::size_t addedNodes = 0;
  std::map<unsigned int, std::size_t> piecesOf; // per original edge
};

// Checks the mapping to original elements: original nodes keep their ids and positions, added
// nodes are -1 and lie on every original edge that passes through them (at least two), every
// original edge is its own piece or a chain of pieces from its source to its target through nodes
// lying on it, self-loops are untouched.
Outcome checkMapping(const Graph* graph, const tlp::LayoutProperty* layout,
                     const tlp::IntegerProperty* original, const Snapshot& before) {
  // Only EXPECT macros are used in this function, because the ASSERT ones return without a value
  // and so need a void function. The code after each check must therefore cope with its failure.
  Outcome outcome;
  std::set<unsigned int> beforeNodes;
  for (node n : before.nodes) {
    beforeNodes.insert(n.id);
    EXPECT_TRUE(graph->isElement(n)) << "node " << n.id << " removed";
    // An original node maps to its own id.
    EXPECT_EQ(original->getNodeValue(n), static_cast<int>(n.id));
    EXPECT_TRUE(samePoint(positionOf(layout, n), before.positions.at(n.id)))
        << "node " << n.id << " moved";
  }
  std::map<unsigned int, std::vector<edge>> pieces;
  for (edge e : graph->edges()) {
    const int origin = original->getEdgeValue(e);
    // An origin of -1 becomes 4294967295 in the cast, which is no id in the snapshot, so an edge
    // without an origin is reported here too.
    EXPECT_TRUE(before.edges.count(static_cast<unsigned int>(origin)))
        << "edge " << e.id << " maps to " << origin;
    pieces[static_cast<unsigned int>(origin)].push_back(e);
  }
  // For each added node, the original edges whose chains pass through it. Being a set of ids, it
  // counts an edge once however many of its pieces touch the node.
  std::map<unsigned int, std::set<unsigned int>> edgesThroughAdded;
  for (const auto& [id, ends] : before.edges) {
    // Indexing creates an empty list for an edge that has no pieces, so it is recorded with a
    // count of 0 and reported below.
    const auto& list = pieces[id];
    outcome.piecesOf[id] = list.size();
    // Compares nodes, not positions: an edge between two different nodes at the same point is no
    // self-loop and goes through the checks below.
    if (ends.first == ends.second) {
      EXPECT_EQ(list.size(), 1u) << "self-loop " << id;
      // The size is tested first because front() must not be called on an empty list.
      EXPECT_TRUE(list.size() == 1 && list.front().id == id) << "self-loop " << id << " changed";
      continue;
    }
    if (list.empty()) {
      ADD_FAILURE() << "edge " << id << " lost";
      continue;
    }
    // An unsplit edge must keep its id, not be replaced by a new edge with the same ends.
    if (list.size() == 1) {
      EXPECT_EQ(list.front().id, id) << "a single piece is the edge itself";
      continue;
    }
    EXPECT_FALSE(graph->isElement(edge(id))) << "split edge " << id << " still in the graph";
    // Walk the chain from the source.
    std::map<unsigned int, edge> leaving;
    // Indexes the pieces by source node. In a simple chain each node is left by at most one piece,
    // so a failed insertion means a branch or a piece pointing the wrong way.
    for (edge piece : list) {
      const node s = graph->source(piece);
      EXPECT_TRUE(leaving.emplace(s.id, piece).second) << "chain of " << id << " branches";
    }
    // Taken from the snapshot, so the chain is measured against the edge as it was drawn before
    // the call.
    const P2 a = before.positions.at(ends.first.id), b = before.positions.at(ends.second.id);
    node at = ends.first;
    std::size_t walked = 0;
    std::set<unsigned int> visited{at.id};
    // The bound on the number of steps ends the walk even if the pieces form a cycle that never
    // reaches the target.
    while (at != ends.second && walked < list.size()) {
      auto next = leaving.find(at.id);
      if (next == leaving.end()) {
        ADD_FAILURE() << "chain of " << id << " breaks at node " << at.id;
        break;
      }
      at = graph->target(next->second);
      ++walked;
      EXPECT_TRUE(visited.insert(at.id).second) << "chain of " << id << " revisits " << at.id;
      // Inner nodes of the chain may be original nodes that lay on the edge or added ones. Both
      // must be near the segment, but only the added ones are recorded as crossing points.
      if (at != ends.second) {
        const P2 p = positionOf(layout, at);
        EXPECT_LE(distanceToSegment(p, a, b), toleranceAt(a, b, p))
            << "node " << at.id << " on the chain of " << id << " lies off the edge";
        if (!beforeNodes.count(at.id))
          edgesThroughAdded[at.id].insert(id);
      }
    }
    EXPECT_EQ(at, ends.second) << "chain of " << id << " does not reach its target";
    // Reaching the target is not enough: with three pieces of which the walk used two, the third
    // hangs off the chain and is caught here.
    EXPECT_EQ(walked, list.size()) << "edge " << id << " has pieces off its chain";
  }
  for (node n : graph->nodes()) {
    if (beforeNodes.count(n.id))
      continue;
    ++outcome.addedNodes;
    EXPECT_EQ(original->getNodeValue(n), -1);
    // Indexing yields an empty set for an added node that no chain visits, so a stray node fails
    // with a count of 0.
    EXPECT_GE(edgesThroughAdded[n.id].size(), 2u) << "added node " << n.id << " crosses nothing";
  }
  return outcome;
}

// Keeps the violations found before the call beside those found after it, so that tests can
// compare the number of added nodes with the crossings of the input.
struct Checked {
  Outcome outcome;
  Violations before, after;
};

// Runs a drawing through the whole cycle: build, record, apply, check. The snapshot and the first
// planarity check must precede the call, which changes graph and layout in place. Failures are
// reported here, so callers only add what is specific to their drawing.
Checked planariseAndCheck(const Drawing& drawing) {
  talvex_test::loadHost();
  Built built = build(drawing);
  Checked checked;
  const Snapshot before(built.graph.get(), built.layout);
  checked.before = checkPlanarity(built.graph.get(), built.layout);
  std::string error;
  // A failed call does not stop the function; the later checks still run and the caller still gets
  // a filled result.
  EXPECT_TRUE(applyPlanarAugmentation(built.graph.get(), built.layout, built.original, error))
      << error;
  checked.after = checkPlanarity(built.graph.get(), built.layout);
  EXPECT_TRUE(checked.after.none()) << checked.after.summary();
  checked.outcome = checkMapping(built.graph.get(), built.layout, built.original, before);
  return checked;
}

// ---------------------------------------------------------------------------------------------
// Random drawings.

enum class Family {
  GeneralPosition, // float coordinates, every edge between two new nodes
  IntegerGrid,     // a small integer grid: shared, coincident and collinear nodes, zero-length
                   // and parallel edges, self-loops
  NearConcurrent,  // long edges all passing within a float step or so of one point
  FarFromOrigin,   // coordinates near 10^5, where floats are a coarse grid
  MixedScales,     // tiny and large coordinates together, crossings near the origin
};

// The result becomes part of a test name, so it may hold only letters, digits and underscores.
std::string familyName(Family family) {
  switch (family) {
  case Family::GeneralPosition:
    return "GeneralPosition";
  case Family::IntegerGrid:
    return "IntegerGrid";
  case Family::NearConcurrent:
    return "NearConcurrent";
  case Family::FarFromOrigin:
    return "FarFromOrigin";
  case Family::MixedScales:
    return "MixedScales";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// The same family and seed give the same drawing on every run with one standard library. Another
// library may give other drawings, since the standard fixes the output of mt19937 but not the
// algorithms of the distributions.
Drawing randomDrawing(Family family, unsigned int seed) {
  // Gives each pair of family and seed its own generator state: seed 1 yields 7919 for the first
  // family and 7920 for the second, seed 2 starts at 15838. The values stay distinct while there
  // are fewer than 7919 families.
  std::mt19937 random(seed * 7919u + static_cast<unsigned int>(family));
  auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  // Both bounds are included, unlike the upper bound of the real distribution above.
  auto integer = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Drawing d;
  const int segments = integer(30, 200);
  // Rounds to float at once, as the layout stores floats, and returns the index by which edges
  // refer to the point.
  auto addPoint = [&d](double x, double y) {
    d.points.push_back({static_cast<float>(x), static_cast<float>(y)});
    return static_cast<unsigned int>(d.points.size() - 1);
  };
  // Ends drawn one coordinate after the other, so that the drawing does not depend on the order
  // in which a compiler evaluates arguments.
  auto addRandomSegment = [&](double low, double high) {
    double c[4];
    for (double& value : c)
      value = uniform(low, high);
    const unsigned int s = addPoint(c[0], c[1]);
    d.edges.emplace_back(s, addPoint(c[2], c[3]));
  };
  switch (family) {
  case Family::GeneralPosition:
    for (int i = 0; i < segments; ++i)
      addRandomSegment(-100, 100);
    break;
  case Family::IntegerGrid: {
    // 49 nodes with index 7x + y, so (2, 3) is node 17. The extra nodes below take indices 49 to
    // 58.
    for (int x = 0; x <= 6; ++x)
      for (int y = 0; y <= 6; ++y)
        addPoint(x, y);
    // Extra nodes at grid positions: coincident with the grid's own.
    for (int i = 0; i < 10; ++i) {
      // Drawn in a statement of its own, again to fix the order of the two random draws.
      const int x = integer(0, 6);
      addPoint(x, integer(0, 6));
    }
    const int count = static_cast<int>(d.points.size());
    // Self-loops and repeated edges come from the random choice itself.
    for (int i = 0; i < segments; ++i) {
      // Both ends come from all 59 nodes, coincident ones included, so an edge can have zero
      // length without being a self-loop.
      const auto s = static_cast<unsigned int>(integer(0, count - 1));
      d.edges.emplace_back(s, static_cast<unsigned int>(integer(0, count - 1)));
    }
    break;
  }
  case Family::NearConcurrent: {
    const double cx = uniform(-1, 1);
    const double cy = uniform(-1, 1);
    for (int i = 0; i < segments; ++i) {
      // Each edge runs along the direction (ux, uy), and its line is shifted sideways by offset
      // from the common centre. The ends lie on opposite sides at distances of at least 1, so
      // every edge passes the centre. For angle 0 they are (cx + r1, cy + offset) and (cx - r2, cy
      // + offset).
      const double angle = uniform(0, M_PI);
      const double r1 = uniform(1, 50);
      const double r2 = uniform(1, 50);
      const double offset = uniform(-1e-6, 1e-6);
      const double ux = std::cos(angle), uy = std::sin(angle);
      const double ox = cx - uy * offset, oy = cy + ux * offset;
      const unsigned int s = addPoint(ox + r1 * ux, oy + r1 * uy);
      d.edges.emplace_back(s, addPoint(ox - r2 * ux, oy - r2 * uy));
    }
    break;
  }
  case Family::FarFromOrigin:
    // Floats between 65536 and 131072 are 2^-7 = 0.0078125 apart, so the range of 0.5 holds just
    // 64 steps per axis. Ends and crossings are forced onto this coarse grid, which makes touching
    // and coincident points likely.
    for (int i = 0; i < segments; ++i)
      addRandomSegment(1e5, 1e5 + 0.5);
    break;
  case Family::MixedScales:
    for (int i = 0; i < segments; ++i) {
      // Chosen per edge: either the whole edge lies within 0.001 of the origin on each axis, or
      // its ends range up to 1000.
      const double scale = integer(0, 1) ? 1e-3 : 1e3;
      addRandomSegment(-scale, scale);
    }
    break;
  }
  return d;
}

class RandomDrawings : public ::testing::TestWithParam<std::tuple<Family, unsigned int>> {};

// Runs for each family and seed. The planarity and mapping checks are made in planariseAndCheck;
// what remains here is to relate the added nodes to the crossings of the input.
TEST_P(RandomDrawings, BecomePlanarWithEveryPieceOnItsEdge) {
  const auto [family, seed] = GetParam();
  const Checked checked = planariseAndCheck(randomDrawing(family, seed));
  // Keeps the test from passing on input with nothing to split. The integer grid is exempt, as its
  // edges may also meet at nodes or overlap.
  if (family != Family::IntegerGrid) {
    EXPECT_FALSE(checked.before.crossings.empty()) << "the drawing should have crossings";
  }
  // In general position every crossing is a point of its own.
  if (family == Family::GeneralPosition) {
    EXPECT_EQ(checked.outcome.addedNodes, checked.before.crossings.size());
  } else {
    // Here several crossings may share one added node: three edges through one point cross in
    // three pairs but need a single node. The count can therefore be lower, but never higher.
    EXPECT_LE(checked.outcome.addedNodes, checked.before.crossings.size());
  }
}

// Five families with seeds 1 to 10, the upper end of the range being excluded, make 50 tests.
INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomDrawings,
    ::testing::Combine(::testing::Values(Family::GeneralPosition, Family::IntegerGrid,
                                         Family::NearConcurrent, Family::FarFromOrigin,
                                         Family::MixedScales),
                       ::testing::Range(1u, 11u)),
    [](const ::testing::TestParamInfo<std::tuple<Family, unsigned int>>& info) {
      // Gives names such as IntegerGrid_3, which must be unique within the suite.
      return familyName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------------------------
// Small drawings with known answers.

struct Case {
  // Used as the test name, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  Drawing drawing;
  // Crossings that fall on an existing node are not counted, since that node is used instead.
  std::size_t addedNodes;
  std::vector<std::size_t> piecesPerEdge; // in edge order
};

class KnownDrawings : public ::testing::TestWithParam<Case> {};

TEST_P(KnownDrawings, SplitWhereExpected) {
  const Case& c = GetParam();
  const Checked checked = planariseAndCheck(c.drawing);
  EXPECT_EQ(checked.outcome.addedNodes, c.addedNodes);
  std::vector<std::size_t> pieces;
  // The map iterates by ascending edge id, which is the order of the edges in the drawing, so the
  // counts line up with piecesPerEdge.
  for (const auto& [id, count] : checked.outcome.piecesOf)
    pieces.push_back(count);
  EXPECT_EQ(pieces, c.piecesPerEdge);
}

// Each case lists points, edges as pairs of point indices, added nodes and pieces per edge. In
// HubCrossedByOneEdge the last edge lies on x + y = 1 and meets the spokes to (3, 0), (0, 3) and
// (2, 2) at (1, 0), (0, 1) and (0.5, 0.5). That adds three nodes, halves those spokes and cuts the
// edge in four. In PartialOverlap each edge is split at the other's end, and the shared stretch
// remains as two parallel pieces.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownDrawings,
    ::testing::Values(
        Case{"TwoDiagonals", {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}}, 1, {2, 2}},
        // Three lines through (2/3, 2/3), a point no float holds: still one node.
        Case{"ThreeConcurrentAtAnUnrepresentablePoint",
             {{{0, 0}, {3, 3}, {0, 1}, {2, 0}, {0, 2}, {1, 0}}, {{0, 1}, {2, 3}, {4, 5}}},
             1,
             {2, 2, 2}},
        Case{"FourConcurrent",
             {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 0}, {1, 2}, {0, 1}, {2, 1}},
              {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
             1,
             {2, 2, 2, 2}},
        Case{"NodeInsideEdge", {{{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 1}, {2, 3}}}, 0, {2, 1}},
        Case{"IsolatedNodeInsideEdge", {{{0, 0}, {4, 2}, {2, 1}}, {{0, 1}}}, 0, {2}},
        Case{"NodeAtCrossingPoint",
             {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}}, {{0, 1}, {2, 3}}},
             0,
             {2, 2}},
        Case{"CollinearNodes", {{{0, 0}, {4, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 1}}}, 0, {4}},
        Case{"PartialOverlap", {{{0, 0}, {2, 0}, {1, 0}, {3, 0}}, {{0, 1}, {2, 3}}}, 0, {2, 2}},
        Case{"Containment", {{{0, 0}, {3, 0}, {1, 0}, {2, 0}}, {{0, 1}, {2, 3}}}, 0, {3, 1}},
        Case{"OverlapOnADiagonal", {{{0, 0}, {4, 2}, {2, 1}, {6, 3}}, {{0, 1}, {2, 3}}}, 0, {2, 2}},
        Case{"ParallelEdgesCrossed",
             {{{0, 0}, {2, 0}, {1, -1}, {1, 1}}, {{0, 1}, {0, 1}, {2, 3}}},
             1,
             {2, 2, 2}},
        Case{"CoincidentNodesOnAnEdge",
             {{{0, 0}, {2, 0}, {1, 0}, {1, 0}, {1, 1}, {1, -1}}, {{0, 1}, {2, 4}, {3, 5}}},
             0,
             {2, 1, 1}},
        Case{"ZeroLengthEdgeInsideAnEdge",
             {{{0, 0}, {2, 0}, {1, 0}, {1, 0}}, {{0, 1}, {2, 3}}},
             0,
             {2, 1}},
        Case{"ZeroLengthEdgeAtAnEnd", {{{0, 0}, {2, 0}, {0, 0}}, {{0, 1}, {0, 2}}}, 0, {1, 1}},
        Case{"SelfLoopBesideACrossing",
             {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1.5f}}, {{0, 1}, {2, 3}, {4, 4}, {0, 0}}},
             1,
             {2, 2, 1, 1}},
        Case{"SelfLoopOnAnEdge", {{{0, 0}, {2, 0}, {1, 0}}, {{0, 1}, {2, 2}}}, 0, {2, 1}},
        Case{"AllNodesAtOnePoint",
             {{{1, 1}, {1, 1}, {1, 1}}, {{0, 1}, {1, 2}, {2, 0}, {0, 1}}},
             0,
             {1, 1, 1, 1}},
        Case{"HubCrossedByOneEdge",
             {{{0, 0}, {3, 0}, {0, 3}, {-3, 0}, {0, -3}, {2, 2}, {-2, 2}, {-1, 2}, {2, -1}},
              {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {7, 8}}},
             3,
             {2, 2, 1, 1, 2, 1, 4}},
        Case{"EdgeThroughAHub",
             {{{0, 0}, {3, 0}, {0, 3}, {-3, 0}, {0, -3}, {2, 2}, {-2, 2}, {-1, 2}, {1, -2}},
              {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {7, 8}}},
             0,
             {1, 1, 1, 1, 1, 1, 2}},
        // The layout stores a position this close to its default as the default itself.
        Case{"CrossingNearTheDefaultPosition",
             {{{-1e-3f, -0.9e-3f}, {1e-3f, 1.1e-3f}, {-1e-3f, 1.1e-3f}, {1e-3f, -0.9e-3f}},
              {{0, 1}, {2, 3}}},
             1,
             {2, 2}},
        Case{"Planar",
             {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}}},
             0,
             {1, 1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A hub's edges and one edge crossing them all; the hub's own edges meet only at the hub.
TEST(PlanarAugmentation, StarCrossedByOneEdgeMakesOneNodePerCrossing) {
  Drawing d;
  d.points.push_back({0, 0});
  const unsigned int spokes = 200;
  for (unsigned int i = 0; i < spokes; ++i) {
    // The half step keeps spokes off the axes: they stand at 0.9, 2.7, 4.5 degrees and so on.
    const double angle = 2 * M_PI * (i + 0.5) / spokes;
    d.points.push_back(
        {static_cast<float>(10 * std::cos(angle)), static_cast<float>(10 * std::sin(angle))});
    // Node 0 is the hub, so spoke i ends at node i + 1.
    d.edges.emplace_back(0, i + 1);
  }
  // These two points become nodes 201 and 202. The line between them rises from 5 to 5.5, so it
  // cuts the upper spokes that reach above it and misses the hub.
  d.points.push_back({-20, 5});
  d.points.push_back({20, 5.5f});
  d.edges.emplace_back(spokes + 1, spokes + 2);
  const Checked checked = planariseAndCheck(d);
  // The expected number comes from the brute-force check of the input. The next line rules out
  // agreement at zero.
  EXPECT_EQ(checked.outcome.addedNodes, checked.before.crossings.size());
  EXPECT_GT(checked.outcome.addedNodes, 0u);
}

// The checker must see each kind of fault, or its silence on the results means nothing.
TEST(PlanarityChecker, FindsEachKindOfConflict) {
  struct CheckerCase {
    const char* name;
    Drawing drawing;
    // The three counts are independent: one pair of edges can add to more than one of them.
    std::size_t crossings, nodesInside, overlaps;
  };
  // In Overlap each edge has one end inside the other, which gives two nodes inside besides the
  // overlap. IdenticalEdges expects no conflict for parallel edges between the same two nodes,
  // even in opposite directions; split overlaps leave just such pairs, and they must pass as
  // planar.
  const std::vector<CheckerCase> cases = {
      {"Crossing", {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}}, 1, 0, 0},
      {"NodeInside", {{{0, 0}, {2, 0}, {1, 0}}, {{0, 1}}}, 0, 1, 0},
      // Float coordinates one step off the line: no longer inside.
      {"NodeJustOffTheLine",
       {{{0, 0}, {3, 1}, {1.5f, std::nextafter(0.5f, 1.0f)}}, {{0, 1}}},
       0,
       0,
       0},
      {"Overlap", {{{0, 0}, {2, 0}, {1, 0}, {3, 0}}, {{0, 1}, {2, 3}}}, 0, 2, 1},
      {"IdenticalEdges", {{{0, 0}, {2, 0}}, {{0, 1}, {1, 0}}}, 0, 0, 0},
      {"SharedEnd", {{{0, 0}, {2, 0}, {0, 2}}, {{0, 1}, {0, 2}}}, 0, 0, 0},
  };
  // No algorithm is applied here: the checker sees each drawing as built.
  for (const CheckerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Built built = build(c.drawing);
    const Violations found = checkPlanarity(built.graph.get(), built.layout);
    EXPECT_EQ(found.crossings.size(), c.crossings);
    EXPECT_EQ(found.nodesInside.size(), c.nodesInside);
    EXPECT_EQ(found.overlaps.size(), c.overlaps);
  }
}

// ---------------------------------------------------------------------------------------------
// Planar drawings are left as they are.

TEST(PlanarAugmentation, AddsNothingToPlanarDrawings) {
  talvex_test::loadHost();
  for (auto kind : {talvex_drawings::Kind::Grid, talvex_drawings::Kind::Triangulation,
                    talvex_drawings::Kind::Tree}) {
    SCOPED_TRACE(talvex_drawings::kindName(kind));
    GraphPtr graph(talvex_drawings::makeDrawing(kind, 400, 3));
    // Fetches the layout by name from the graph that makeDrawing returned, while the mapping is a
    // local property created for this test.
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* original = graph->getLocalProperty<tlp::IntegerProperty>("original");
    // Read before the call, which works on the graph in place.
    const unsigned int nodes = graph->numberOfNodes(), edges = graph->numberOfEdges();
    std::string error;
    ASSERT_TRUE(applyPlanarAugmentation(graph.get(), layout, original, error)) << error;
    EXPECT_EQ(graph->numberOfNodes(), nodes);
    EXPECT_EQ(graph->numberOfEdges(), edges);
    // With nothing split, the mapping must be the identity on all nodes and edges.
    for (node n : graph->nodes())
      EXPECT_EQ(original->getNodeValue(n), static_cast<int>(n.id));
    for (edge e : graph->edges())
      EXPECT_EQ(original->getEdgeValue(e), static_cast<int>(e.id));
  }
}

// ---------------------------------------------------------------------------------------------
// Sub-graphs: elements are added to the sub-graph (and so to its ancestors) and removed from the
// sub-graph only.

TEST(PlanarAugmentation, OnASubGraphAddsThroughTheHierarchyAndRemovesOnlyThere) {
  talvex_test::loadHost();
  // Nodes 4 and 5 with edge 2 lie apart from the crossing of edges 0 and 1.
  Built built = build({{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {5, 5}, {6, 6}}, {{0, 1}, {2, 3}, {4, 5}}});
  Graph* root = built.graph.get();
  Graph* sub = root->addCloneSubGraph("work");
  // Takes node 4 and with it edge 2 out of the sub-graph only, leaving it 5 nodes and 2 edges. The
  // root still has both.
  sub->delNode(node(4));
  // Cloned from the root, so it still has all 6 nodes and 3 edges, whereas inner is cloned from
  // the reduced sub-graph.
  Graph* sibling = root->addCloneSubGraph("sibling");
  Graph* inner = sub->addCloneSubGraph("inner");
  const unsigned int siblingNodes = sibling->numberOfNodes(),
                     siblingEdges = sibling->numberOfEdges();
  // Values for elements of the root outside the sub-graph stay as they were.
  built.original->setNodeValue(node(4), 77);
  // 77 is no id in this graph and not -1, so a mapping written to an element outside the sub-graph
  // would show.
  built.original->setEdgeValue(edge(2), 77);

  std::string error;
  ASSERT_TRUE(applyPlanarAugmentation(sub, built.layout, built.original, error)) << error;

  // 5 nodes and one for the crossing make 6; 2 edges less the 2 split ones plus 4 pieces make 4.
  EXPECT_EQ(sub->numberOfNodes(), 6u);
  EXPECT_EQ(sub->numberOfEdges(), 4u);
  EXPECT_FALSE(sub->isElement(edge(0)));
  EXPECT_FALSE(sub->isElement(edge(1)));
  EXPECT_FALSE(inner->isElement(edge(0))) << "a sub-graph holds only elements of its parent";
  // The root keeps the split edges and holds the new node and pieces.
  EXPECT_TRUE(root->isElement(edge(0)));
  EXPECT_TRUE(root->isElement(edge(1)));
  // 6 nodes plus the new one make 7. The root keeps its 3 edges and gains the 4 pieces, which also
  // makes 7.
  EXPECT_EQ(root->numberOfNodes(), 7u);
  EXPECT_EQ(root->numberOfEdges(), 7u);
  for (edge e : sub->edges())
    EXPECT_TRUE(root->isElement(e));
  // Additions reach the ancestors of the sub-graph, not other branches of the hierarchy.
  EXPECT_EQ(sibling->numberOfNodes(), siblingNodes);
  EXPECT_EQ(sibling->numberOfEdges(), siblingEdges);
  EXPECT_EQ(built.original->getNodeValue(node(4)), 77);
  EXPECT_EQ(built.original->getEdgeValue(edge(2)), 77);
  // Checked on the sub-graph alone, because the root still holds the two edges that cross.
  EXPECT_TRUE(checkPlanarity(sub, built.layout).none());
}

// Depth is carried along: an added node takes the depth of the first edge through it at its place.
TEST(PlanarAugmentation, AddedNodeTakesTheDepthAlongTheEdge) {
  talvex_test::loadHost();
  Built built = build({{{0, 0}, {4, 4}, {0, 4}, {4, 0}}, {{0, 1}, {2, 3}}});
  // Edge 0 now climbs from depth 0 to 8 while edge 1 stays at 0. They cross halfway, at (2, 2), so
  // depth 4 shows that the value came from edge 0; edge 1 would give 0.
  built.layout->setNodeValue(node(1), Coord(4, 4, 8));
  std::string error;
  ASSERT_TRUE(applyPlanarAugmentation(built.graph.get(), built.layout, built.original, error))
      << error;
  ASSERT_EQ(built.graph->numberOfNodes(), 5u);
  EXPECT_EQ(built.layout->getNodeValue(built.graph->nodes().back()), Coord(2, 2, 4));
}

// A working copy of a graph with the same element ids may use its original's layout: positions
// are read and written by id.
TEST(PlanarAugmentation, UsesTheLayoutOfAnotherGraphWithTheSameIds) {
  talvex_test::loadHost();
  Built original = build({{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}});
  GraphPtr copy(tlp::newGraph());
  // Nodes get ids 0 to 3 and the edges ids 0 and 1, in the same order as in the other graph. The
  // match of ids is what makes the foreign layout usable.
  copy->addNodes(4);
  copy->addEdge(node(0), node(1));
  copy->addEdge(node(2), node(3));
  // Declared after the copy, so it is destroyed before the graph it refers to.
  tlp::IntegerProperty elements(copy.get());
  std::string error;
  ASSERT_TRUE(applyPlanarAugmentation(copy.get(), original.layout, &elements, error)) << error;
  ASSERT_EQ(copy->numberOfNodes(), 5u);
  const node added = copy->nodes().back();
  EXPECT_EQ(elements.getNodeValue(added), -1);
  // The layout belongs to the other graph, which has no node with this id, yet the position is
  // stored there under it.
  EXPECT_EQ(original.layout->getNodeValue(added), Coord(1, 1, 0));
  EXPECT_TRUE(checkPlanarity(copy.get(), original.layout).none());
  EXPECT_EQ(original.graph->numberOfNodes(), 4u);
  EXPECT_EQ(original.graph->numberOfEdges(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Faulty parameters: false, a message naming the problem, and nothing touched.

TEST(PlanarAugmentation, FaultyParametersFailWithAMessageAndTouchNothing) {
  talvex_test::loadHost();
  struct ErrorCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; all they
    // need comes through the two arguments.
    void (*fill)(tlp::DataSet&, Built&);
    const char* expectedInMessage;
  };
  const std::vector<ErrorCase> cases = {
      {"MissingCoordinates", [](tlp::DataSet& d, Built& b) { d.set("original elts", b.original); },
       "\"coordinates\""},
      {"MissingOriginalElts", [](tlp::DataSet& d, Built& b) { d.set("coordinates", b.layout); },
       "\"original elts\""},
      {"CoordinatesOfAnotherType",
       [](tlp::DataSet& d, Built& b) {
         d.set("coordinates", b.graph->getLocalProperty<tlp::DoubleProperty>("viewMetric"));
         d.set("original elts", b.original);
       },
       "\"coordinates\""},
      {"OriginalEltsOfAnotherType",
       [](tlp::DataSet& d, Built& b) {
         d.set("coordinates", b.layout);
         // An int in place of a property pointer.
         d.set("original elts", 3);
       },
       "\"original elts\""},
      {"NullCoordinates",
       [](tlp::DataSet& d, Built& b) {
         // The cast gives the entry the type of a layout pointer; a bare nullptr would be stored
         // under a different type and test another case.
         d.set("coordinates", static_cast<tlp::LayoutProperty*>(nullptr));
         d.set("original elts", b.original);
       },
       "\"coordinates\""},
      {"NonFiniteCoordinates",
       [](tlp::DataSet& d, Built& b) {
         // Spoils the layout itself, which is why each case builds its own graph.
         b.layout->setNodeValue(node(1), Coord(std::numeric_limits<float>::infinity(), 0, 0));
         d.set("coordinates", b.layout);
         d.set("original elts", b.original);
       },
       "not finite"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Built built = build({{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}});
    // 5 is neither an id in this graph, where they run from 0 to 3, nor -1, so any mapping written
    // before the failure would be noticed below.
    built.original->setAllNodeValue(5);
    built.original->setAllEdgeValue(5);
    tlp::DataSet dataSet;
    c.fill(dataSet, built);
    std::string error;
    // Called directly, because the helper always sets both parameters correctly.
    EXPECT_FALSE(built.graph->applyAlgorithm("Planar Augmentation", error, &dataSet, nullptr));
    EXPECT_NE(error.find(c.expectedInMessage), std::string::npos) << error;
    EXPECT_EQ(built.graph->numberOfNodes(), 4u);
    EXPECT_EQ(built.graph->numberOfEdges(), 2u);
    for (node n : built.graph->nodes())
      EXPECT_EQ(built.original->getNodeValue(n), 5);
    for (edge e : built.graph->edges())
      EXPECT_EQ(built.original->getEdgeValue(e), 5);
  }
}

TEST(PlanarAugmentation, WithoutParametersFailsWithAMessage) {
  talvex_test::loadHost();
  Built built = build({{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}});
  std::string error;
  // Passes no data set at all, which must be reported like a missing parameter instead of being
  // dereferenced.
  EXPECT_FALSE(built.graph->applyAlgorithm("Planar Augmentation", error, nullptr, nullptr));
  EXPECT_NE(error.find("\"coordinates\""), std::string::npos) << error;
  EXPECT_EQ(built.graph->numberOfNodes(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Registration, and loading beside "Talvex" in either order (each order in a fresh process).

TEST(PlanarAugmentation, IsRegisteredAsAnAlgorithmOfRelease11) {
  talvex_test::loadHost();
  // An ASSERT, since the lines below need the plugin's information.
  ASSERT_TRUE(tlp::PluginLister::pluginExists("Planar Augmentation"));
  const tlp::Plugin& plugin = tlp::PluginLister::pluginInformation("Planar Augmentation");
  EXPECT_EQ(plugin.release(), "1.1");
  EXPECT_EQ(plugin.category(), tlp::ALGORITHM_CATEGORY);
  EXPECT_FALSE(plugin.info().empty());
}

// Runs in the child process of a death test and reports through its exit status: 0 if both files
// loaded and both plugins are registered, otherwise 1. It sets up the library itself instead of
// calling loadHost, so that it controls the load order.
void loadInOrderAndExit(const std::vector<std::string>& files) {
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  tlp::PluginLoaderTxt loader;
  bool loaded = true;
  // The load call stands to the left of &&, so the second file is still tried after the first has
  // failed, and loaded stays false once any file fails.
  for (const std::string& file : files)
    loaded = tlp::PluginLibraryLoader::loadPluginLibrary(
                 std::string(TALVEX_BUILD_PLUGIN_DIR) + "/" + file, &loader) &&
             loaded;
  tlp::PluginLister::checkLoadedPluginsDependencies(&loader);
  const bool both = tlp::PluginLister::pluginExists("Talvex") &&
                    tlp::PluginLister::pluginExists("Planar Augmentation");
  // Must end the process: a death test fails if its statement returns.
  std::exit(loaded && both ? 0 : 1);
}

TEST(PlanarAugmentationDeathTest, LoadsBesideTalvexInEitherOrder) {
  // In this style the child starts the test program anew and runs up to the death statement,
  // instead of being forked with whatever plugins the parent already has loaded. Each order thus
  // begins with nothing loaded, which the test depends on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The names must match the files in the plugin build directory, version suffix included.
  const std::string talvex = "libTalvex-5.4.0.so";
  const std::string planar = "libPlanarAugmentation-5.4.0.so";
  EXPECT_EXIT(loadInOrderAndExit({talvex, planar}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(loadInOrderAndExit({planar, talvex}), ::testing::ExitedWithCode(0), "");
}

} // namespace
