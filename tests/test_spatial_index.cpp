// Rectangles of working elements, the tree rebuild and the two proximity queries, checked against
// brute-force answers computed from the drawing itself.
#include "Drawings.h"
#include "Host.h"
#include "MoreDrawings.h"

#include "QuadTreeNode.h"
#include "Talvex.h"
#include "TalvexData.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

Box box(float x0, float y0, float x1, float y1) {
  return Box(x0, y0, x1, y1);
}

void expectBox(const Box& actual, const Box& expected, const char* what) {
  EXPECT_FLOAT_EQ(actual[0][0], expected[0][0]) << what;
  EXPECT_FLOAT_EQ(actual[0][1], expected[0][1]) << what;
  EXPECT_FLOAT_EQ(actual[1][0], expected[1][0]) << what;
  EXPECT_FLOAT_EQ(actual[1][1], expected[1][1]) << what;
}

bool meets(const Box& a, const Box& b) {
  return a[0][0] <= b[1][0] && b[0][0] <= a[1][0] && a[0][1] <= b[1][1] && b[0][1] <= a[1][1];
}

template <typename T> std::vector<T> sorted(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A drawing with its working model, built through the real constructor. The brute-force
// answers come in ascending id.
class Model {
public:
  tlp::Graph* graph;
  tlp::LayoutProperty* layout;
  tlp::SizeProperty* size;
  std::unique_ptr<TalvexData> data;

  explicit Model(tlp::Graph* g) : graph(g) {
    talvex_test::loadHost();
    layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    size = graph->getProperty<tlp::SizeProperty>("viewSize");
  }
  ~Model() {
    data.reset();
    delete graph;
  }

  void build(double delta, tlp::BooleanProperty* crossable = nullptr) {
    data.reset(new TalvexData(graph, layout, size, delta, delta, crossable, nullptr, nullptr));
    data->buildQuadTrees();
  }

  // The rectangle of a working node, from the drawing: input nodes at their input size, bends
  // at 1 x 1.
  Box nodeBox(tlp::node n) const {
    const tlp::Coord p = layout->getNodeValue(n);
    const tlp::Size s = graph->isElement(n) ? size->getNodeValue(n) : tlp::Size(1, 1, 1);
    return box(p.x() - s.getW() / 2, p.y() - s.getH() / 2, p.x() + s.getW() / 2,
               p.y() + s.getH() / 2);
  }
  Box edgeBox(tlp::edge e) const {
    const auto& ends = data->sGraph->ends(e);
    return data->combineBoxes(nodeBox(ends.first), nodeBox(ends.second));
  }
  Box query(tlp::node n, double distance) const {
    const tlp::Coord p = layout->getNodeValue(n);
    const float d = static_cast<float>(distance);
    return box(p.x() - d, p.y() - d, p.x() + d, p.y() + d);
  }
  static bool stored(const Box& b) { return b[0][0] != b[1][0] || b[0][1] != b[1][1]; }

  std::vector<tlp::node> bruteNodes(tlp::node n, double distance) const {
    std::vector<tlp::node> found;
    for (tlp::node m : data->sGraph->nodes())
      if (stored(nodeBox(m)) && meets(nodeBox(m), query(n, distance)))
        found.push_back(m);
    return sorted(found);
  }
  // The answer of the visible-segment query, checked against the unsorted gathering it is made
  // from: the same segments, each once, in ascending id whenever the gathering says so.
  std::vector<tlp::edge> visibleSegments(tlp::node n, double distance) const {
    std::vector<tlp::edge> visible, gathered;
    data->getNearbySEdges(n, distance, visible, true);
    const bool ascending = data->gatherVisibleSEdges(n, distance, gathered);
    if (ascending) {
      EXPECT_TRUE(std::is_sorted(gathered.begin(), gathered.end())) << "node " << n.id;
    }
    EXPECT_EQ(sorted(gathered), visible) << "node " << n.id << ", distance " << distance;
    return visible;
  }
  std::vector<tlp::edge> bruteEdges(tlp::node n, double distance) const {
    std::vector<tlp::edge> found;
    for (tlp::edge e : data->sGraph->edges())
      if (stored(edgeBox(e)) && meets(edgeBox(e), query(n, distance)))
        found.push_back(e);
    return sorted(found);
  }
};

TEST(SpatialIndex, RectanglesOfNodesAndSegments) {
  Model model(tlp::newGraph());
  tlp::node a = model.graph->addNode(), b = model.graph->addNode(), z = model.graph->addNode();
  model.layout->setNodeValue(a, tlp::Coord(10, 20, 5));
  model.size->setNodeValue(a, tlp::Size(4, 2, 9));
  model.layout->setNodeValue(b, tlp::Coord(30, 0, 0));
  model.size->setNodeValue(b, tlp::Size(2, 6, 1));
  model.layout->setNodeValue(z, tlp::Coord(-5, -5, 0));
  model.size->setNodeValue(z, tlp::Size(0, 0, 0));
  // The working graph replaces the bent edge by a chain a - bend - b.
  tlp::edge e = model.graph->addEdge(a, b);
  model.layout->setEdgeValue(e, {tlp::Coord(20, 40, 0)});
  model.build(10);
  OEdgeData* oEdge = model.data->oEdges[e];
  ASSERT_EQ(oEdge->bends.size(), 1u);
  const tlp::node bend = oEdge->bends.front();
  // A size the input property may hold under the bend's id must not matter.
  model.size->setNodeValue(bend, tlp::Size(50, 50, 50));

  TalvexData& data = *model.data;
  expectBox(data.getBox(tlp::Coord(1, 2, 3), 0.5f, 4), box(0.5f, -2, 1.5f, 6), "getBox");
  expectBox(data.combineBoxes(box(0, 5, 2, 6), box(1, -1, 3, 4)), box(0, -1, 3, 6), "combineBoxes");
  expectBox(data.getSNodeBox(a), box(8, 19, 12, 21), "input node");
  expectBox(data.getSNodeBox(z), box(-5, -5, -5, -5), "zero-size input node");
  expectBox(data.getSNodeBox(bend), box(19.5f, 39.5f, 20.5f, 40.5f), "bend node");
  expectBox(data.getSEdgeBox(oEdge->segments.front()), box(8, 19, 20.5f, 40.5f), "first segment");
  expectBox(data.getSEdgeBox(oEdge->segments.back()), box(19.5f, -3, 31, 40.5f), "last segment");
}

TEST(SpatialIndex, TheTreesCoverExactlyTheSmallestRectangleOfAllNodes) {
  Model model(tlp::newGraph());
  const float positions[][4] = {{0, 0, 2, 2}, {10, -4, 1, 6}, {-3, 8, 4, 0}};
  for (const auto& p : positions) {
    tlp::node n = model.graph->addNode();
    model.layout->setNodeValue(n, tlp::Coord(p[0], p[1], 0));
    model.size->setNodeValue(n, tlp::Size(p[2], p[3], 1));
  }
  model.build(10);
  expectBox(model.data->spatialIndex().nodeTree().root(), box(-5, -7, 10.5f, 8), "node tree");
  expectBox(model.data->spatialIndex().segmentTree().root(), box(-5, -7, 10.5f, 8), "edge tree");
}

TEST(SpatialIndex, AnEmptyGraphGetsEmptyTrees) {
  Model model(tlp::newGraph());
  model.build(10);
  const SpatialIndex& index = model.data->spatialIndex();
  ASSERT_TRUE(index.isBuilt());
  EXPECT_EQ(index.nodeTree().size(), 0u);
  EXPECT_EQ(index.segmentTree().size(), 0u);
  expectBox(index.nodeTree().root(), box(0, 0, 0, 0), "root");
  model.data->reset();
  EXPECT_EQ(index.nodeTree().size(), 0u);
}

// Two nodes 2.9 delta apart are candidates of each other for 3 delta whatever their sizes; a
// zero-size input node is never a candidate, not even of itself.
TEST(SpatialIndex, NearbyNodesAtTheSearchDistanceAndZeroSizeNodes) {
  struct Case {
    const char* what;
    float side;
  };
  const Case cases[] = {{"tiny nodes", 0.001f}, {"unit nodes", 1}, {"large nodes", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double delta = 10;
    Model model(tlp::newGraph());
    tlp::node a = model.graph->addNode(), b = model.graph->addNode(), z = model.graph->addNode();
    model.layout->setNodeValue(a, tlp::Coord(0, 0, 0));
    model.layout->setNodeValue(b, tlp::Coord(2.9f * delta, 0, 0));
    model.layout->setNodeValue(z, tlp::Coord(1, 1, 0));
    model.size->setAllNodeValue(tlp::Size(c.side, c.side, 1));
    model.size->setNodeValue(z, tlp::Size(0, 0, 1));
    model.build(delta);

    std::vector<tlp::node> ofA, ofB, ofZ;
    model.data->getNearbySNodes(a, 3 * delta, ofA, false);
    model.data->getNearbySNodes(b, 3 * delta, ofB, false);
    model.data->getNearbySNodes(z, 3 * delta, ofZ, false);
    EXPECT_EQ(sorted(ofA), (std::vector<tlp::node>{a, b}));
    EXPECT_EQ(sorted(ofB), (std::vector<tlp::node>{a, b}));
    EXPECT_EQ(sorted(ofZ), (std::vector<tlp::node>{a, b}));
  }
}

// On a jittered grid with bends, every query equals the brute-force scan: with onlyGreaterId the
// candidates of greater id in the order the tree gave them, without it all of them, the node
// itself included; the same after the nodes moved and the trees were rebuilt.
TEST(SpatialIndex, NearbyNodesAndSegmentsEqualBruteForce) {
  Model model(talvex_drawings::randomTriangulation(150, 3));
  talvex_drawings::addBends(model.graph, 4, 2);
  model.build(10);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> shift(-6, 6);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TalvexData& data = *model.data;
    for (tlp::node n : data.sGraph->nodes())
      for (double distance : {3.0, 30.0}) {
        std::vector<tlp::node> all, greater;
        data.getNearbySNodes(n, distance, all, false);
        data.getNearbySNodes(n, distance, greater, true);
        ASSERT_EQ(sorted(all), model.bruteNodes(n, distance));
        std::vector<tlp::node> expectedGreater;
        for (tlp::node m : all)
          if (m.id > n.id)
            expectedGreater.push_back(m);
        ASSERT_EQ(greater, expectedGreater);

        std::vector<tlp::edge> edges;
        data.getNearbySEdges(n, distance, edges, false);
        ASSERT_EQ(sorted(edges), model.bruteEdges(n, distance));
      }
    for (tlp::node n : data.sGraph->nodes()) {
      tlp::Coord p = model.layout->getNodeValue(n);
      model.layout->setNodeValue(n, p + tlp::Coord(shift(rng), shift(rng), 0));
    }
    data.reset();
  }
}

// A drawing for the spatial index alone: a graph and, by node id, positions and sizes.
struct NodeDrawing {
  std::unique_ptr<tlp::Graph> graph{tlp::newGraph()};
  std::vector<tlp::Coord> positions;
  std::vector<tlp::Size> sizes;

  tlp::node add(const tlp::Coord& p, const tlp::Size& s) {
    const tlp::node n = graph->addNode();
    positions.resize(n.id + 1);
    sizes.resize(n.id + 1);
    positions[n.id] = p;
    sizes[n.id] = s;
    return n;
  }
  Box boxOf(tlp::node n) const { return nodeBox(positions[n.id], sizes[n.id]); }
  Box boxOf(tlp::edge e) const {
    const auto& ends = graph->ends(e);
    return combinedBox(boxOf(ends.second), boxOf(ends.first));
  }
  Box root() const {
    Box r = boxOf(graph->nodes().front());
    for (tlp::node n : graph->nodes())
      r = combinedBox(r, boxOf(n));
    return r;
  }
};

// The nodes and edges of a generated drawing, each node changed by `change(i, position, size)`.
template <typename Change>
NodeDrawing fromGenerated(talvex_drawings::Kind kind, unsigned int count, Change change) {
  std::unique_ptr<tlp::Graph> generated(talvex_drawings::makeDrawing(kind, count, 4));
  tlp::LayoutProperty* layout = generated->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::SizeProperty* size = generated->getProperty<tlp::SizeProperty>("viewSize");
  NodeDrawing d;
  unsigned int i = 0;
  for (tlp::node n : generated->nodes()) {
    tlp::Coord p = layout->getNodeValue(n);
    tlp::Size s = size->getNodeValue(n);
    change(i++, p, s);
    d.add(p, s);
  }
  // The generated nodes have ids 0 .. n-1, as those of the copy.
  for (tlp::edge e : generated->edges())
    d.graph->addEdge(generated->source(e), generated->target(e));
  return d;
}

NodeDrawing generated(talvex_drawings::Kind kind) {
  return fromGenerated(kind, 1500, [](unsigned int, tlp::Coord&, tlp::Size&) {});
}

// The index's queries (each grid and its tree together) answer as one quad tree holding every
// current node, or segment: on the benchmark drawings and on degenerate ones, for squares about
// every node from a sliver to far beyond the cells, squares touching a node's border only, and
// again after elements were forgotten and made between rebuilds (some under a forgotten id); the
// queries kept to the last rebuild answer for its elements still there. Each element comes once.
// Where a grid cannot hold the drawing well, its tree holds every element.
TEST(SpatialIndex, QueriesEqualAQuadTreeOfTheCurrentElements) {
  using talvex_drawings::Kind;
  const double delta = 10;
  struct Case {
    const char* what;
    NodeDrawing (*drawing)();
    bool inGrid;         // whether the grid holds nodes
    bool segmentsInGrid; // whether the segment grid holds segments
  };
  const Case cases[] = {
      {"grid", [] { return generated(Kind::Grid); }, true, true},
      {"triangulation", [] { return generated(Kind::Triangulation); }, true, true},
      {"tree", [] { return generated(Kind::Tree); }, true, true},
      {"sizeless and coincident nodes",
       [] {
         return fromGenerated(Kind::Grid, 400, [](unsigned int i, tlp::Coord& p, tlp::Size& s) {
           if (i % 7 == 0)
             s = tlp::Size(0, 0, 1);
           else if (i % 5 == 0)
             p = tlp::Coord(55, 55, 0);
         });
       },
       true, true},
      {"huge nodes spanning many cells",
       [] {
         return fromGenerated(Kind::Triangulation, 400,
                              [](unsigned int i, tlp::Coord&, tlp::Size& s) {
                                if (i % 13 == 0)
                                  s = i % 2 ? tlp::Size(300, 2, 1) : tlp::Size(2, 300, 1);
                                else if (i == 100)
                                  s = tlp::Size(5000, 5000, 1);
                                else if (i % 3 == 0)
                                  s = tlp::Size(0.4f * i / 10, 40 - 0.1f * i, 1);
                              });
       },
       true, true},
      {"1e6 from the origin",
       [] {
         return fromGenerated(Kind::Grid, 400, [](unsigned int, tlp::Coord& p, tlp::Size&) {
           p += tlp::Coord(1e6f, -1e6f, 0);
         });
       },
       true, true},
      {"a node at infinity",
       [] {
         return fromGenerated(Kind::Grid, 400, [](unsigned int i, tlp::Coord& p, tlp::Size&) {
           if (i == 10)
             p = tlp::Coord(std::numeric_limits<float>::infinity(), 0, 0);
         });
       },
       true, true},
      // Long segments to the far nodes: the segment grid holds the others.
      {"a few nodes far outside",
       [] {
         return fromGenerated(Kind::Tree, 400, [](unsigned int i, tlp::Coord& p, tlp::Size&) {
           if (i % 100 == 0)
             p = tlp::Coord(1e6f + float(i), -1e6f, 0);
         });
       },
       false, true},
      {"one node",
       [] {
         NodeDrawing d;
         d.add(tlp::Coord(3, 4, 0), tlp::Size(2, 1, 1));
         return d;
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDrawing d = c.drawing();
    SpatialIndex index;
    index.rebuild(*d.graph, d.positions, d.sizes, delta, 1);
    EXPECT_EQ(index.gridSize() > 0, c.inGrid);
    EXPECT_EQ(index.segmentGridSize() > 0, c.segmentsInGrid);

    std::vector<bool> current(d.positions.size(), true), rebuiltSegment;
    std::vector<Box> segmentBoxes;
    for (tlp::edge e : d.graph->edges()) {
      segmentBoxes.resize(std::max<std::size_t>(segmentBoxes.size(), e.id + 1));
      rebuiltSegment.resize(segmentBoxes.size());
      segmentBoxes[e.id] = d.boxOf(e);
      rebuiltSegment[e.id] = true;
    }
    std::vector<bool> currentSegment = rebuiltSegment;
    auto queriesAbout = [&](tlp::node n) {
      const Box b = d.boxOf(n);
      const float half = std::max(d.sizes[n.id].getW(), d.sizes[n.id].getH()) / 2;
      std::vector<Box> queries{Box(b[1][0], b[0][1], b[1][0] + 1, b[1][1])};
      for (float side : {0.001f, float(3 * delta) + half, float(40 * delta)})
        queries.push_back(Box(d.positions[n.id].x() - side, d.positions[n.id].y() - side,
                              d.positions[n.id].x() + side, d.positions[n.id].y() + side));
      return queries;
    };
    auto keepAll = [](tlp::edge) { return true; };
    auto compare = [&](const char* when) {
      talvex::QuadTreeNode<tlp::node> reference(d.root());
      for (tlp::node n : d.graph->nodes())
        if (current[n.id])
          reference.insert(d.boxOf(n), n);
      talvex::QuadTreeNode<tlp::edge> segments(d.root()), rebuiltSegments(d.root());
      for (unsigned int id = 0; id < segmentBoxes.size(); ++id) {
        if (currentSegment[id])
          segments.insert(segmentBoxes[id], tlp::edge(id));
        if (rebuiltSegment[id])
          rebuiltSegments.insert(segmentBoxes[id], tlp::edge(id));
      }
      std::size_t found = 0, segmentsFound = 0;
      for (tlp::node n : d.graph->nodes())
        for (const Box& q : queriesAbout(n)) {
          std::vector<tlp::node> fromIndex, fromReference;
          index.nodesMeeting(q, fromIndex);
          reference.getElements(q, fromReference);
          found += fromIndex.size();
          ASSERT_EQ(sorted(fromIndex), sorted(fromReference)) << when << ", node " << n.id;
          std::vector<tlp::edge> near, nearReference, rebuilt, rebuiltReference;
          index.segmentsMeeting(q, near);
          segments.getElements(q, nearReference);
          ASSERT_EQ(sorted(near), sorted(nearReference)) << when << ", node " << n.id;
          index.rebuiltSegmentsMeeting(q, rebuilt, keepAll);
          rebuiltSegments.getElements(q, rebuiltReference);
          ASSERT_EQ(sorted(rebuilt), sorted(rebuiltReference)) << when << ", node " << n.id;
          segmentsFound += near.size();
        }
      EXPECT_GT(found, d.graph->numberOfNodes()) << when;
      if (d.graph->numberOfEdges() > 0) {
        EXPECT_GT(segmentsFound, d.graph->numberOfNodes()) << when;
      }
    };
    compare("after the rebuild");

    // Forget every ninth node, make new ones near others, and give some forgotten ids new nodes
    // at once, as the flexible-edge code does between rebuilds; the same with the segments.
    const std::vector<tlp::node> rebuilt = d.graph->nodes();
    for (std::size_t i = 0; i < rebuilt.size(); i += 9) {
      index.forgetNode(rebuilt[i]);
      current[rebuilt[i].id] = false;
    }
    for (std::size_t i = 4; i < rebuilt.size(); i += 9) {
      const tlp::node made =
          d.add(d.positions[rebuilt[i].id] + tlp::Coord(0.5f, 0.5f, 0), tlp::Size(1, 1, 1));
      current.push_back(true);
      index.addNode(made, d.boxOf(made));
    }
    for (std::size_t i = 0; i < rebuilt.size(); i += 18) {
      d.positions[rebuilt[i].id] += tlp::Coord(2, 0, 0);
      index.addNode(rebuilt[i], d.boxOf(rebuilt[i]));
      current[rebuilt[i].id] = true;
    }
    const std::vector<tlp::edge> rebuiltEdges = d.graph->edges();
    for (std::size_t i = 0; i < rebuiltEdges.size(); i += 7) {
      const tlp::edge e = rebuiltEdges[i];
      index.forgetSegment(e);
      currentSegment[e.id] = rebuiltSegment[e.id] = false;
      // Every other forgotten id is given at once to a segment between other nodes.
      if (i % 14 == 0) {
        const tlp::node a = rebuilt[(i * 5) % rebuilt.size()],
                        b = rebuilt[(i * 5 + 1) % rebuilt.size()];
        segmentBoxes[e.id] = combinedBox(d.boxOf(a), d.boxOf(b));
        index.addSegment(e, segmentBoxes[e.id]);
        currentSegment[e.id] = true;
      }
    }
    for (std::size_t i = 3; i + 1 < rebuilt.size(); i += 11) {
      const tlp::edge made(static_cast<unsigned int>(segmentBoxes.size()));
      segmentBoxes.push_back(combinedBox(d.boxOf(rebuilt[i]), d.boxOf(rebuilt[i + 1])));
      currentSegment.push_back(true);
      rebuiltSegment.push_back(false);
      index.addSegment(made, segmentBoxes.back());
    }
    compare("between rebuilds");
  }
}

// An index rebuilt over a changed drawing forgets exactly the elements it is told to: elements the
// grids held before and leave to the trees now (grown too large), ids that are no element's any
// more (deleted nodes and their segments), and a drawing whose nodes the grid stops holding at all.
TEST(SpatialIndex, ForgetsTheRightElementsAfterARebuildOfAChangedDrawing) {
  using talvex_drawings::Kind;
  const double delta = 10;
  struct Case {
    const char* what;
    Kind kind;
    bool deleteNodes;
    bool spreadOut; // far nodes: the node grid does not pay any more
  };
  const Case cases[] = {{"grown nodes", Kind::Grid, false, false},
                        {"grown and deleted nodes", Kind::Triangulation, true, false},
                        {"a spread-out tree with deleted nodes", Kind::Tree, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDrawing d = generated(c.kind);
    SpatialIndex index;
    index.rebuild(*d.graph, d.positions, d.sizes, delta, 4);
    ASSERT_GT(index.gridSize(), 0u);
    const std::vector<tlp::node> before = d.graph->nodes();
    for (std::size_t i = 0; i < before.size(); i += 10)
      d.sizes[before[i].id] = tlp::Size(300, 2, 1);
    if (c.spreadOut)
      for (std::size_t i = 5; i < before.size(); i += 500)
        d.positions[before[i].id] = tlp::Coord(1e6f + float(i), 1e6f, 0);
    if (c.deleteNodes)
      for (std::size_t i = 3; i < before.size(); i += 7)
        d.graph->delNode(before[i]);
    index.rebuild(*d.graph, d.positions, d.sizes, delta, 4);
    EXPECT_EQ(index.gridSize() > 0, !c.spreadOut);

    std::set<tlp::node> forgottenNodes;
    std::set<tlp::edge> forgottenSegments;
    const std::vector<tlp::node> nodes = d.graph->nodes();
    for (std::size_t i = 0; i < nodes.size(); i += 4) {
      index.forgetNode(nodes[i]);
      forgottenNodes.insert(nodes[i]);
    }
    const std::vector<tlp::edge> edges = d.graph->edges();
    for (std::size_t i = 0; i < edges.size(); i += 3) {
      index.forgetSegment(edges[i]);
      forgottenSegments.insert(edges[i]);
    }
    talvex::QuadTreeNode<tlp::node> nodeReference(d.root());
    for (tlp::node n : nodes)
      if (forgottenNodes.count(n) == 0)
        nodeReference.insert(d.boxOf(n), n);
    talvex::QuadTreeNode<tlp::edge> segmentReference(d.root());
    for (tlp::edge e : edges)
      if (forgottenSegments.count(e) == 0)
        segmentReference.insert(d.boxOf(e), e);
    for (tlp::node n : nodes) {
      const tlp::Coord& p = d.positions[n.id];
      const float side = float(3 * delta);
      const Box q(p.x() - side, p.y() - side, p.x() + side, p.y() + side);
      std::vector<tlp::node> found, expected;
      index.nodesMeeting(q, found);
      nodeReference.getElements(q, expected);
      ASSERT_EQ(sorted(found), sorted(expected)) << "node " << n.id;
      std::vector<tlp::edge> near, nearExpected, rebuilt;
      index.segmentsMeeting(q, near);
      segmentReference.getElements(q, nearExpected);
      ASSERT_EQ(sorted(near), sorted(nearExpected)) << "node " << n.id;
      index.rebuiltSegmentsMeeting(q, rebuilt, [](tlp::edge) { return true; });
      ASSERT_EQ(sorted(rebuilt), sorted(nearExpected)) << "node " << n.id;
    }
  }
}

// Rebuilt on several threads, the index gives the answers of one thread in the same order, on
// drawings large enough for every thread count asked, with nodes the grids leave to the trees.
TEST(SpatialIndex, RebuiltOnManyThreadsAnswersAsOnOne) {
  using talvex_drawings::Kind;
  const double delta = 10;
  for (Kind kind : {Kind::Grid, Kind::Triangulation, Kind::Tree}) {
    SCOPED_TRACE(talvex_drawings::kindName(kind));
    // Far nodes spread the tree's plane too much for a node grid: its node tree holds them all.
    NodeDrawing d = fromGenerated(kind, 40000, [kind](unsigned int i, tlp::Coord& p, tlp::Size& s) {
      if (i % 997 == 0)
        s = tlp::Size(300, 2, 1);
      else if (i == 5000)
        p = tlp::Coord(std::numeric_limits<float>::infinity(), 0, 0);
      else if (kind == Kind::Tree && i % 1999 == 0)
        p = tlp::Coord(1e6f + float(i), 1e6f, 0);
    });
    SpatialIndex one;
    one.rebuild(*d.graph, d.positions, d.sizes, delta, 1);
    for (unsigned int threads : {2u, 7u, 15u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      SpatialIndex many;
      many.rebuild(*d.graph, d.positions, d.sizes, delta, threads);
      ASSERT_EQ(many.gridSize(), one.gridSize());
      ASSERT_EQ(many.segmentGridSize(), one.segmentGridSize());
      ASSERT_GT(one.segmentTree().size(), 0u);
      for (std::size_t i = 0; i < d.graph->numberOfNodes(); i += 31) {
        const tlp::Coord& p = d.positions[d.graph->nodes()[i].id];
        for (float side : {float(3 * delta), float(30 * delta)}) {
          const Box q(p.x() - side, p.y() - side, p.x() + side, p.y() + side);
          std::vector<tlp::node> nodes, nodesOnMany;
          one.nodesMeeting(q, nodes);
          many.nodesMeeting(q, nodesOnMany);
          ASSERT_EQ(nodesOnMany, nodes) << "node " << i;
          std::vector<tlp::edge> segments, segmentsOnMany;
          one.segmentsMeeting(q, segments);
          many.segmentsMeeting(q, segmentsOnMany);
          ASSERT_EQ(segmentsOnMany, segments) << "node " << i;
        }
      }
    }
  }
}

// Between rebuilds the segment tree answers for the segments as they are: one made is stored at
// once and one deleted is forgotten, also when the new one is given the deleted one's id; the next
// rebuild takes them all in again.
TEST(SpatialIndex, SegmentsMadeAndDeletedSinceTheRebuild) {
  Model model(talvex_drawings::randomTriangulation(150, 4));
  talvex_drawings::addBends(model.graph, 4, 2);
  model.build(10);
  TalvexData& data = *model.data;
  int reused = 0;
  for (tlp::edge old :
       std::vector<tlp::edge>(data.sGraph->edges().begin(), data.sGraph->edges().begin() + 20)) {
    OEdgeData* oEdge = data.sEdges[old]->oEdge;
    const auto ends = data.sGraph->ends(old);
    data.sGraph->delEdge(old);
    data.removeSegment(old);
    // Deleted ids are given again at once.
    const tlp::edge added = data.sGraph->addEdge(ends.first, ends.second);
    data.addSegment(added, oEdge);
    std::replace(oEdge->segments.begin(), oEdge->segments.end(), old, added);
    reused += added == old;
  }
  ASSERT_GT(reused, 0) << "the fixture must reuse deleted ids";
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    SCOPED_TRACE(rebuild);
    for (tlp::node n : data.sGraph->nodes())
      for (double distance : {3.0, 30.0}) {
        std::vector<tlp::edge> edges;
        data.getNearbySEdges(n, distance, edges, false);
        ASSERT_EQ(sorted(edges), model.bruteEdges(n, distance)) << "node " << n.id;
      }
    data.buildQuadTrees();
  }
}

// Where edges that are not crossable cross, the regions of the start tell too little about the
// regions to come: every node sees every nearby segment that is not crossable. Without such
// crossings a node sees only the edges around its regions.
TEST(SpatialIndex, WithCrossingsANodeSeesEveryNearbySegmentThatIsNotCrossable) {
  for (bool withChords : {true, false}) {
    SCOPED_TRACE(withChords ? "with crossings" : "planar");
    Model model(talvex_drawings::jitteredGrid(100, 3));
    if (withChords)
      talvex_drawings::addCrossingEdges(model.graph, 20, 3);
    tlp::BooleanProperty* crossable = talvex_drawings::selectEdges(model.graph, "crossable", 5);
    model.build(10, crossable);
    int fewerThanNearby = 0;
    for (tlp::node n : model.data->sGraph->nodes())
      for (double distance : {5.0, 25.0}) {
        const std::vector<tlp::edge> visible = model.visibleSegments(n, distance);
        std::vector<tlp::edge> nearby;
        for (tlp::edge e : model.bruteEdges(n, distance))
          if (!crossable->getEdgeValue(e))
            nearby.push_back(e);
        if (withChords) {
          ASSERT_EQ(visible, nearby) << "node " << n.id << ", distance " << distance;
        }
        fewerThanNearby += visible.size() < nearby.size();
      }
    if (!withChords) {
      EXPECT_GT(fewerThanNearby, 50);
    }
  }
}

// A tree drawing has one region, bounded by every edge that is not crossable: each node sees
// exactly the nearby segments that are not crossable, sorted, as the regions they share say.
TEST(SpatialIndex, OnATreeANodeSeesEveryNearbySegmentThatIsNotCrossable) {
  // The first edge crossable, or every fifth.
  for (unsigned int everyKth : {1000u, 5u}) {
    SCOPED_TRACE("every " + std::to_string(everyKth) + "th edge crossable");
    Model model(talvex_drawings::randomTree(400, 5));
    tlp::BooleanProperty* crossable =
        talvex_drawings::selectEdges(model.graph, "crossable", everyKth);
    model.build(10, crossable);
    ASSERT_FALSE(model.data->facesMayChange);
    int nonEmpty = 0, crossableLeftOut = 0;
    for (tlp::node n : model.data->sGraph->nodes())
      for (double distance : {5.0, 25.0}) {
        const std::vector<tlp::edge> visible = model.visibleSegments(n, distance);
        std::vector<tlp::edge> sharingRegion, notCrossable;
        for (tlp::edge e : model.bruteEdges(n, distance)) {
          if (model.data->sees(n, model.data->sEdges[e]->oEdge))
            sharingRegion.push_back(e);
          if (crossable->getEdgeValue(e))
            ++crossableLeftOut;
          else
            notCrossable.push_back(e);
        }
        ASSERT_EQ(visible, sharingRegion) << "node " << n.id << ", distance " << distance;
        ASSERT_EQ(visible, notCrossable) << "node " << n.id << ", distance " << distance;
        nonEmpty += !visible.empty();
      }
    EXPECT_GT(nonEmpty, 400);
    EXPECT_GT(crossableLeftOut, everyKth == 5 ? 100 : 0);
  }
}

// Visibility as the regions shared by a node and an input edge: hand-set regions on a segmented
// grid, and the answer compared with the sorted intersection of the nearby segments and the
// segments of the input edges that bound a region of the node. The regions are the cells of a
// square grid of the parameter's side: a node touches the cell it lies in and sometimes a
// neighbouring one, an input edge bounds the cells of its ends and sometimes a third one; some
// touch or bound none. Large cells make nodes see many segments each, small ones few.
class VisibleSegments : public ::testing::TestWithParam<float> {
protected:
  Model model{talvex_drawings::jitteredGrid(100, 7)};

  void SetUp() override {
    talvex_drawings::addBends(model.graph, 3, 3);
    model.build(10);
    const float side = GetParam();
    auto cell = [side](const tlp::Coord& p) {
      // Positions are above -jitter, so the shifted cell coordinates are not negative.
      const unsigned int x = static_cast<unsigned int>((p.x() + 10) / side);
      const unsigned int y = static_cast<unsigned int>((p.y() + 10) / side);
      return x + 64 * y;
    };
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_real_distribution<float> shift(-side, side);
    auto regionSet = [](const std::set<unsigned int>& ids) {
      RegionSet regions;
      for (unsigned int id : ids)
        regions.insert(id);
      return regions;
    };
    TalvexData& data = *model.data;
    for (OEdgeData* oEdge : data.oEdges) {
      const tlp::Coord a = model.layout->getNodeValue(oEdge->source);
      const tlp::Coord b = model.layout->getNodeValue(oEdge->target);
      const int p = percent(rng);
      if (p < 10)
        oEdge->regions.clear();
      else if (p < 20)
        oEdge->regions = regionSet({cell(a), cell(b), cell(a + tlp::Coord(shift(rng), side, 0))});
      else
        oEdge->regions = regionSet({cell(a), cell(b)});
    }
    for (SNodeData* record : data.sNodes) {
      const tlp::Coord p = model.layout->getNodeValue(record->theNode);
      const int q = percent(rng);
      if (q < 10)
        record->regions.clear();
      else if (q < 50)
        record->regions = regionSet({cell(p), cell(p + tlp::Coord(shift(rng), shift(rng), 0))});
      else
        record->regions = {cell(p)};
    }
    data.regionBoundaries.assign(64 * 64, {});
    for (OEdgeData* oEdge : data.oEdges)
      for (unsigned int r : oEdge->regions)
        data.regionBoundaries[r].push_back(oEdge);
    data.invalidateVisibility();
  }

  // The first working node from the index-th on that sees a segment within distance 25.
  tlp::node seeingNode(std::size_t index) const {
    const std::vector<tlp::node>& nodes = model.data->sGraph->nodes();
    for (std::size_t i = index; i < nodes.size(); ++i)
      if (!expected(nodes[i], 25).empty())
        return nodes[i];
    return tlp::node();
  }

  std::vector<tlp::edge> expected(tlp::node n, double distance) const {
    const TalvexData& data = *model.data;
    std::set<tlp::edge> visible;
    for (unsigned int r : data.sNodes[n]->regions)
      for (const OEdgeData* oEdge : data.regionBoundaries[r])
        visible.insert(oEdge->segments.begin(), oEdge->segments.end());
    std::vector<tlp::edge> both;
    for (tlp::edge e : model.bruteEdges(n, distance))
      if (visible.count(e))
        both.push_back(e);
    return both;
  }
};

TEST_P(VisibleSegments, AreTheSortedNearbySegmentsOfVisibleEdges) {
  int nonEmpty = 0;
  for (tlp::node n : model.data->sGraph->nodes())
    for (double distance : {5.0, 25.0}) {
      const std::vector<tlp::edge> visible = model.visibleSegments(n, distance);
      ASSERT_EQ(visible, expected(n, distance)) << "node " << n.id << ", distance " << distance;
      nonEmpty += !visible.empty();
    }
  // The fixture is only a check if the answers are not all empty.
  EXPECT_GT(nonEmpty, 20);
}

TEST_P(VisibleSegments, ANodeWithoutRegionsSeesNothing) {
  TalvexData& data = *model.data;
  for (SNodeData* record : data.sNodes)
    record->regions.clear();
  data.invalidateVisibility();
  for (tlp::node n : data.sGraph->nodes()) {
    std::vector<tlp::edge> visible, all;
    data.getNearbySEdges(n, 25, visible, true);
    data.getNearbySEdges(n, 25, all, false);
    EXPECT_TRUE(visible.empty());
    EXPECT_FALSE(all.empty());
  }
}

TEST_P(VisibleSegments, AnswersAreAppended) {
  TalvexData& data = *model.data;
  const tlp::node n = seeingNode(55);
  ASSERT_TRUE(n.isValid());
  const std::vector<tlp::edge> once = expected(n, 25);
  ASSERT_FALSE(once.empty());
  std::vector<tlp::edge> edges{tlp::edge(12345)};
  data.getNearbySEdges(n, 25, edges, true);
  data.getNearbySEdges(n, 25, edges, true);
  std::vector<tlp::edge> twice{tlp::edge(12345)};
  twice.insert(twice.end(), once.begin(), once.end());
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(edges, twice);

  std::vector<tlp::node> nodes{tlp::node(777)};
  data.getNearbySNodes(n, 25, nodes, true);
  const std::size_t onceNodes = nodes.size() - 1;
  ASSERT_GT(onceNodes, 0u);
  data.getNearbySNodes(n, 25, nodes, true);
  ASSERT_EQ(nodes.size(), 1 + 2 * onceNodes);
  EXPECT_EQ(nodes.front(), tlp::node(777));
  EXPECT_TRUE(
      std::equal(nodes.begin() + 1, nodes.begin() + 1 + onceNodes, nodes.begin() + 1 + onceNodes));
}

// Segments made since the last rebuild are found only after the next one; a segment deleted
// since the rebuild is never returned.
TEST_P(VisibleSegments, SegmentsChangedSinceTheRebuild) {
  TalvexData& data = *model.data;
  const tlp::node n = seeingNode(44);
  ASSERT_TRUE(n.isValid());
  std::vector<tlp::edge> before;
  data.getNearbySEdges(n, 25, before, true);
  ASSERT_FALSE(before.empty());

  // Replace the first visible segment by a new one between the same ends, as a re-cut would.
  const tlp::edge old = before.front();
  OEdgeData* oEdge = data.sEdges[old]->oEdge;
  const auto ends = data.sGraph->ends(old);
  const tlp::edge added = data.sGraph->addEdge(ends.first, ends.second);
  data.addSegment(added, oEdge);
  std::replace(oEdge->segments.begin(), oEdge->segments.end(), old, added);
  data.sGraph->delEdge(old);
  data.removeSegment(old);

  std::vector<tlp::edge> between;
  data.getNearbySEdges(n, 25, between, true);
  EXPECT_EQ(std::count(between.begin(), between.end(), old), 0);
  EXPECT_EQ(std::count(between.begin(), between.end(), added), 0);
  EXPECT_EQ(between.size(), before.size() - 1);

  data.buildQuadTrees();
  std::vector<tlp::edge> after;
  data.getNearbySEdges(n, 25, after, true);
  EXPECT_EQ(std::count(after.begin(), after.end(), added), 1);
  EXPECT_EQ(after, expected(n, 25));
}

// Region sets changed by a caller count from its call of invalidateVisibility on, also for nodes
// that had lists of seen segments already: every node of odd id moves its regions one cell to the
// right and every edge bounds, in addition, the cells above its own. Wide squares in large cells
// give answers of many segments, which are sorted otherwise than short ones.
TEST_P(VisibleSegments, FollowChangedRegionSets) {
  TalvexData& data = *model.data;
  std::vector<std::vector<tlp::edge>> before;
  for (tlp::node n : data.sGraph->nodes()) {
    before.emplace_back();
    data.getNearbySEdges(n, 25, before.back(), true);
  }
  auto moved = [](const RegionSet& regions, unsigned int by) {
    RegionSet result;
    for (unsigned int r : regions)
      result.insert((r + by) % (64 * 64));
    return result;
  };
  for (SNodeData* record : data.sNodes)
    if (record->theNode.id % 2 == 1)
      record->regions = moved(record->regions, 1);
  for (OEdgeData* oEdge : data.oEdges) {
    RegionSet regions = oEdge->regions;
    for (unsigned int r : moved(oEdge->regions, 64))
      regions.insert(r);
    oEdge->regions = regions;
  }
  data.regionBoundaries.assign(64 * 64, {});
  for (OEdgeData* oEdge : data.oEdges)
    for (unsigned int r : oEdge->regions)
      data.regionBoundaries[r].push_back(oEdge);
  data.invalidateVisibility();

  int changed = 0;
  std::size_t longest = 0;
  std::size_t i = 0;
  for (tlp::node n : data.sGraph->nodes()) {
    for (double distance : {5.0, 25.0, 400.0}) {
      std::vector<tlp::edge> visible;
      data.getNearbySEdges(n, distance, visible, true);
      ASSERT_EQ(visible, expected(n, distance)) << "node " << n.id << ", distance " << distance;
      changed += distance == 25.0 && visible != before[i];
      longest = std::max(longest, visible.size());
    }
    ++i;
  }
  EXPECT_GT(changed, 20);
  if (GetParam() > 100) {
    EXPECT_GT(longest, 150u) << "some answers must be long";
  }
}

// A region that every input edge bounds makes the nodes touching it see every segment nearby;
// one that all edges but one bound does not, however many it is bounded by.
TEST_P(VisibleSegments, ARegionBoundedByEveryEdgeOrAllButOne) {
  TalvexData& data = *model.data;
  const unsigned int shared = 64 * 64;
  data.regionBoundaries.resize(shared + 1);
  std::vector<RegionSet> ownRegions;
  for (const OEdgeData* oEdge : data.oEdges)
    ownRegions.push_back(oEdge->regions);
  for (bool allButOne : {false, true}) {
    SCOPED_TRACE(allButOne ? "all edges but one" : "every edge");
    data.regionBoundaries[shared].clear();
    for (OEdgeData* oEdge : data.oEdges) {
      if (allButOne && oEdge == *data.oEdges.begin())
        continue;
      oEdge->regions.insert(shared);
      data.regionBoundaries[shared].push_back(oEdge);
    }
    for (SNodeData* record : data.sNodes)
      if (record->theNode.id % 3 == 0)
        record->regions.insert(shared);
    data.invalidateVisibility();
    for (tlp::node n : data.sGraph->nodes())
      for (double distance : {5.0, 25.0, 400.0}) {
        std::vector<tlp::edge> visible;
        data.getNearbySEdges(n, distance, visible, true);
        ASSERT_EQ(visible, expected(n, distance)) << "node " << n.id << ", distance " << distance;
      }
    std::size_t i = 0;
    for (OEdgeData* oEdge : data.oEdges)
      oEdge->regions = ownRegions[i++];
  }
}

INSTANTIATE_TEST_SUITE_P(RegionSides, VisibleSegments, ::testing::Values(8.0f, 40.0f, 200.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return "cells" + std::to_string(static_cast<int>(info.param));
                         });

// Right after a refresh has re-cut the bendable edges (bends merged and segments split, deleted
// ids given to new segments at once), before the next rebuild, a visible-segment query answers for
// the segments of the rebuild that are still there, with the regions they had: no deleted segment,
// no segment made since, whatever id it has. Then the rebuild takes the new segments in.
class QueryAfterRecut : public ::testing::TestWithParam<unsigned int> {};

TEST_P(QueryAfterRecut, VisibleSegmentsAreThoseOfTheRebuildStillThere) {
  Model model(talvex_drawings::jitteredGrid(GetParam(), 11));
  // Three bends on every third edge, 2.5 apart: with delta 3 they merge (below 6) while the
  // segments of the edges about 10 long split (above 9).
  talvex_drawings::addBends(model.graph, 3, 3);
  tlp::BooleanProperty* bendable = talvex_drawings::selectEdges(model.graph, "bendable", 3);
  model.data.reset(
      new TalvexData(model.graph, model.layout, model.size, 3, 3, nullptr, bendable, nullptr));
  TalvexData& data = *model.data;
  Talvex talvex(nullptr);
  data.setTemperature(0, 100);
  // Several refreshes one after the other, each re-cutting anew: with delta 6 the chains of about
  // 10 merge into single segments (below 12), with delta 3 again these split. The lists of seen
  // segments must follow every time.
  for (double delta : {3.0, 6.0, 3.0}) {
    SCOPED_TRACE(delta);
    data.delta = delta;
    // A segment is the one of the rebuild when its id still joins the same ends.
    std::vector<std::pair<tlp::node, tlp::node>> rebuilt;
    for (tlp::edge e : data.sGraph->edges()) {
      if (e.id >= rebuilt.size())
        rebuilt.resize(e.id + 1);
      rebuilt[e.id] = data.sGraph->ends(e);
    }
    talvex.refreshFlexibleEdges(data);
    int made = 0, madeUnderAnOldId = 0;
    std::vector<bool> fromRebuild(rebuilt.size(), false);
    for (tlp::edge e : data.sGraph->edges()) {
      const bool old = e.id < rebuilt.size() && rebuilt[e.id] == data.sGraph->ends(e);
      made += !old;
      madeUnderAnOldId += !old && e.id < rebuilt.size() && rebuilt[e.id].first.isValid();
      if (old)
        fromRebuild[e.id] = true;
    }
    ASSERT_GT(made, 5);
    ASSERT_GT(madeUnderAnOldId, 0) << "the fixture must give deleted ids to new segments";
    ASSERT_LT(data.sGraph->numberOfEdges(), rebuilt.size()) << "and delete segments";

    auto expected = [&](tlp::node n, double distance) {
      std::vector<tlp::edge> visible;
      for (tlp::edge e : model.bruteEdges(n, distance))
        if (fromRebuild[e.id] && data.sees(n, data.sEdges[e]->oEdge))
          visible.push_back(e);
      return visible;
    };
    int nonEmpty = 0;
    for (tlp::node n : data.sGraph->nodes()) {
      std::vector<tlp::edge> visible;
      data.getNearbySEdges(n, 12, visible, true);
      ASSERT_EQ(visible, expected(n, 12)) << "node " << n.id;
      nonEmpty += !visible.empty();
    }
    EXPECT_GT(nonEmpty, static_cast<int>(GetParam()) / 2);

    data.reset();
    for (tlp::edge e : data.sGraph->edges()) {
      if (e.id >= fromRebuild.size())
        fromRebuild.resize(e.id + 1);
      fromRebuild[e.id] = true;
    }
    for (tlp::node n : data.sGraph->nodes()) {
      std::vector<tlp::edge> visible;
      data.getNearbySEdges(n, 12, visible, true);
      ASSERT_EQ(visible, expected(n, 12)) << "after the rebuild, node " << n.id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, QueryAfterRecut, ::testing::Values(100u, 900u));

} // namespace
