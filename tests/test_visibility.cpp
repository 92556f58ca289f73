// Which input edges each working node sees: the regions of the planarised working drawing.
#include "Host.h"
#include "TalvexData.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLister.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const planarAugmentation = "Planar Augmentation";

class Visibility : public ::testing::Test {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }

  void SetUp() override {
    graph.reset(tlp::newGraph());
    layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    size = graph->getProperty<tlp::SizeProperty>("viewSize");
    crossable = graph->getProperty<tlp::BooleanProperty>("crossable");
    flexible = graph->getProperty<tlp::BooleanProperty>("flexible");
  }

  tlp::node addNode(float x, float y) {
    const tlp::node n = graph->addNode();
    layout->setNodeValue(n, tlp::Coord(x, y, 0));
    size->setNodeValue(n, tlp::Size(1, 1, 1));
    return n;
  }
  tlp::edge addEdge(tlp::node a, tlp::node b, const std::vector<tlp::Coord>& bends = {}) {
    const tlp::edge e = graph->addEdge(a, b);
    layout->setEdgeValue(e, bends);
    return e;
  }
  std::vector<tlp::edge> addPolygon(const std::vector<tlp::node>& corners) {
    std::vector<tlp::edge> sides;
    for (size_t i = 0; i < corners.size(); ++i)
      sides.push_back(addEdge(corners[i], corners[(i + 1) % corners.size()]));
    return sides;
  }
  std::unique_ptr<TalvexData> model() {
    return std::make_unique<TalvexData>(graph.get(), layout, size, 10.0, 10.0, crossable, flexible,
                                        nullptr);
  }
  // The input edges node n sees.
  static std::vector<tlp::edge> seenBy(const TalvexData& data, tlp::node n) {
    std::vector<tlp::edge> seen;
    for (const OEdgeData* oEdge : data.oEdges)
      if (data.sees(n, oEdge))
        seen.push_back(oEdge->theEdge);
    return seen;
  }
  static std::vector<tlp::edge> sorted(std::vector<tlp::edge> edges) {
    std::sort(edges.begin(), edges.end(), [](tlp::edge a, tlp::edge b) { return a.id < b.id; });
    return edges;
  }

  std::unique_ptr<tlp::Graph> graph;
  tlp::LayoutProperty* layout = nullptr;
  tlp::SizeProperty* size = nullptr;
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* flexible = nullptr;
};

void expectSortedUnique(const RegionSet& regions) {
  EXPECT_TRUE(std::adjacent_find(regions.begin(), regions.end(), std::greater_equal<>()) ==
              regions.end());
}

} // namespace

TEST_F(Visibility, NodeInsideATriangleSeesTheTriangleOnly) {
  const std::vector<tlp::node> corners{addNode(0, 0), addNode(40, 0), addNode(0, 30)};
  const std::vector<tlp::edge> triangle = addPolygon(corners);
  const tlp::node inside = addNode(5, 5);
  const tlp::edge farEdge = addEdge(addNode(100, 0), addNode(100, 20));
  const auto data = model();
  EXPECT_EQ(seenBy(*data, inside), triangle);
  // Outside, the far edge and the triangle bound the same unbounded region.
  std::vector<tlp::edge> all = triangle;
  all.push_back(farEdge);
  EXPECT_EQ(seenBy(*data, graph->source(farEdge)), all);
  for (tlp::node corner : corners)
    EXPECT_EQ(seenBy(*data, corner), all);
}

// A node sees the edges of the regions it touches and no other; the edge between two regions
// is seen from both sides.
TEST_F(Visibility, NodesOnEitherSideOfAnEdgeBothSeeIt) {
  const tlp::node a = addNode(0, 0), b = addNode(10, 0), c = addNode(10, 10), d = addNode(0, 10);
  const std::vector<tlp::edge> sides = addPolygon({a, b, c, d});
  const tlp::edge diagonal = addEdge(a, c);
  const tlp::node below = addNode(7, 2);
  const tlp::node above = addNode(2, 7);
  const auto data = model();
  EXPECT_EQ(seenBy(*data, below), (std::vector<tlp::edge>{sides[0], sides[1], diagonal}));
  EXPECT_EQ(seenBy(*data, above), (std::vector<tlp::edge>{sides[2], sides[3], diagonal}));
  // Every node sees every edge at it, whichever regions it touches.
  for (tlp::node corner : {a, b, c, d})
    for (tlp::edge e : graph->getInOutEdges(corner))
      EXPECT_TRUE(data->sees(corner, data->oEdges[e])) << corner.id << " " << e.id;
}

// A layered drawing with every edge doubled: the two copies of an edge lie on one another and
// enclose a thin region between them. A leaf in one of the two regions of a split diamond sees
// the edges around that region and none of the other region.
TEST_F(Visibility, DoubledEdgesBoundTheRegionsOfTheirSingleDrawing) {
  const tlp::node top = addNode(0, 20), left = addNode(-10, 10), right = addNode(10, 10),
                  bottom = addNode(0, 0), leaf = addNode(-4, 10), otherLeaf = addNode(4, 10);
  auto doubled = [&](tlp::node a, tlp::node b) {
    return std::vector<tlp::edge>{addEdge(a, b), addEdge(a, b)};
  };
  const std::vector<tlp::edge> topLeft = doubled(top, left), topRight = doubled(top, right),
                               leftBottom = doubled(left, bottom),
                               rightBottom = doubled(right, bottom), middle = doubled(top, bottom),
                               stem = doubled(left, leaf), otherStem = doubled(otherLeaf, right);
  const auto data = model();
  // The two copies of an edge stay on one another whatever moves: seeing the copy that faces the
  // region is seeing the edge.
  auto seesOneOf = [&](tlp::node n, const std::vector<tlp::edge>& copies) {
    return data->sees(n, data->oEdges[copies[0]]) || data->sees(n, data->oEdges[copies[1]]);
  };
  auto seesNoneOf = [&](tlp::node n, const std::vector<tlp::edge>& copies) {
    return !data->sees(n, data->oEdges[copies[0]]) && !data->sees(n, data->oEdges[copies[1]]);
  };
  for (const auto* pair : {&topLeft, &leftBottom, &middle, &stem})
    EXPECT_TRUE(seesOneOf(leaf, *pair)) << (*pair)[0].id;
  for (const auto* pair : {&topRight, &rightBottom, &otherStem})
    EXPECT_TRUE(seesNoneOf(leaf, *pair)) << (*pair)[0].id;
  for (const auto* pair : {&topRight, &rightBottom, &middle, &otherStem})
    EXPECT_TRUE(seesOneOf(otherLeaf, *pair)) << (*pair)[0].id;
  for (const auto* pair : {&topLeft, &leftBottom, &stem})
    EXPECT_TRUE(seesNoneOf(otherLeaf, *pair)) << (*pair)[0].id;
}

TEST_F(Visibility, RegionsAreListedBothWays) {
  const tlp::node a = addNode(0, 0), b = addNode(10, 0), c = addNode(10, 10), d = addNode(0, 10);
  addPolygon({a, b, c, d});
  addEdge(a, c);
  addNode(7, 2);
  // An edge with bends puts several segments of one input edge on one region boundary.
  addEdge(addNode(20, 0), addNode(30, 0), {tlp::Coord(22, 3, 0), tlp::Coord(25, 3, 0)});
  const auto data = model();
  // Unbounded region, the two triangles.
  ASSERT_EQ(data->regionBoundaries.size(), 3u);
  for (unsigned int r = 0; r < data->regionBoundaries.size(); ++r) {
    const std::vector<OEdgeData*>& boundary = data->regionBoundaries[r];
    EXPECT_TRUE(std::adjacent_find(boundary.begin(), boundary.end(),
                                   [](const OEdgeData* x, const OEdgeData* y) {
                                     return x->theEdge.id >= y->theEdge.id;
                                   }) == boundary.end());
    for (const OEdgeData* oEdge : boundary)
      EXPECT_TRUE(std::binary_search(oEdge->regions.begin(), oEdge->regions.end(), r));
  }
  for (const OEdgeData* oEdge : data->oEdges) {
    expectSortedUnique(oEdge->regions);
    for (unsigned int r : oEdge->regions) {
      const std::vector<OEdgeData*>& boundary = data->regionBoundaries[r];
      EXPECT_EQ(std::count(boundary.begin(), boundary.end(), oEdge), 1);
    }
  }
  for (const SNodeData* sNode : data->sNodes) {
    expectSortedUnique(sNode->regions);
    EXPECT_FALSE(sNode->regions.empty());
  }
}

TEST_F(Visibility, CrossableEdgeIsSeenByNoOne) {
  const std::vector<tlp::node> corners{addNode(0, 0), addNode(40, 0), addNode(0, 30)};
  const std::vector<tlp::edge> triangle = addPolygon(corners);
  const tlp::node inside = addNode(5, 5);
  const tlp::node outside = addNode(60, 60);
  crossable->setEdgeValue(triangle[1], true);
  const auto data = model();
  EXPECT_TRUE(data->oEdges[triangle[1]]->regions.empty());
  for (tlp::node n : graph->nodes())
    EXPECT_FALSE(data->sees(n, data->oEdges[triangle[1]])) << n.id;
  // Without it the triangle is open: inside and outside are one region.
  EXPECT_EQ(seenBy(*data, inside), (std::vector<tlp::edge>{triangle[0], triangle[2]}));
  EXPECT_EQ(seenBy(*data, outside), seenBy(*data, inside));
}

// A bendable edge's bend nodes see what the regions along the edge bound, the edge itself
// included; a bendable edge that is also crossable bounds no region, so its bends see nothing.
TEST_F(Visibility, BendNodesSeeTheRegionsOfTheirEdge) {
  const std::vector<tlp::node> corners{addNode(0, 0), addNode(40, 0), addNode(0, 30)};
  const std::vector<tlp::edge> triangle = addPolygon(corners);
  layout->setEdgeValue(triangle[0], {tlp::Coord(10, 0, 0), tlp::Coord(20, 0, 0)});
  flexible->setEdgeValue(triangle[0], true);
  const tlp::edge loose = addEdge(addNode(5, 5), addNode(8, 8), {tlp::Coord(6, 7, 0)});
  flexible->setEdgeValue(loose, true);
  crossable->setEdgeValue(loose, true);
  const auto data = model();

  const OEdgeData* bent = data->oEdges[triangle[0]];
  ASSERT_EQ(bent->bends.size(), 2u);
  EXPECT_EQ(bent->regions.size(), 2u); // the triangle's inside and the unbounded region
  for (tlp::node bend : bent->bends) {
    EXPECT_TRUE(data->sees(bend, bent));
    EXPECT_EQ(seenBy(*data, bend), triangle);
    EXPECT_EQ(data->sNodes[bend]->regions, bent->regions);
  }
  const OEdgeData* looseData = data->oEdges[loose];
  EXPECT_TRUE(looseData->regions.empty());
  // The loose edge's ends and its bend float inside the triangle.
  EXPECT_EQ(seenBy(*data, looseData->bends.front()), triangle);
}

// A bendable edge that crosses other edges roams: three edges crossing one another can turn
// their small triangle inside out, after which its segments bound regions of the far side. So its
// bends (those of the input and those made later) see every edge that is not crossable, and every
// node sees it; an edge that crosses nothing keeps to its regions.
TEST_F(Visibility, BendableEdgeInACrossingRoams) {
  const tlp::node a = addNode(0, 0), b = addNode(10, 0), c = addNode(10, 10), d = addNode(0, 10);
  const std::vector<tlp::edge> square = addPolygon({a, b, c, d});
  const tlp::edge diagonal = addEdge(a, c);
  const tlp::edge roaming = addEdge(b, d, {tlp::Coord(4, 6, 0)});
  flexible->setEdgeValue(roaming, true);
  const tlp::edge calm = addEdge(addNode(30, 0), addNode(30, 10), {tlp::Coord(31, 5, 0)});
  flexible->setEdgeValue(calm, true);
  const tlp::edge farEdge = addEdge(addNode(60, 0), addNode(60, 10));
  const tlp::edge crossableEdge = addEdge(addNode(70, 0), addNode(70, 10));
  crossable->setEdgeValue(crossableEdge, true);
  const tlp::node farNode = graph->source(farEdge);
  const auto data = model();

  const OEdgeData* roamingData = data->oEdges[roaming];
  std::vector<tlp::edge> notCrossable{square[0], square[1], square[2], square[3],
                                      diagonal,  roaming,   calm,      farEdge};
  EXPECT_EQ(seenBy(*data, roamingData->bends.front()), sorted(notCrossable));
  SNodeData laterBend(tlp::node(), false, 1.0);
  laterBend.regions = roamingData->bendRegions;
  for (const OEdgeData* oEdge : data->oEdges)
    EXPECT_EQ(shareRegion(laterBend.regions, oEdge->regions), !oEdge->crossable)
        << "edge " << oEdge->theEdge.id;
  EXPECT_TRUE(data->sees(farNode, roamingData));
  EXPECT_TRUE(data->sees(data->oEdges[calm]->bends.front(), roamingData));
  EXPECT_FALSE(data->sees(data->oEdges[calm]->bends.front(), data->oEdges[diagonal]));
  EXPECT_FALSE(data->sees(farNode, data->oEdges[diagonal]));
  for (const SNodeData* sNode : data->sNodes)
    expectSortedUnique(sNode->regions);
  for (const OEdgeData* oEdge : data->oEdges) {
    expectSortedUnique(oEdge->regions);
    expectSortedUnique(oEdge->bendRegions);
  }
}

TEST_F(Visibility, WorkingGraphKeepsItsElementsAndNothingOfThePlanarisation) {
  const tlp::node a = addNode(0, 0), b = addNode(10, 0), c = addNode(10, 10), d = addNode(0, 10);
  addPolygon({a, b, c, d});
  addEdge(a, c, {tlp::Coord(5, 5, 0)});
  crossable->setEdgeValue(addEdge(b, d), true);
  const std::vector<std::string> inputProperties = [&] {
    std::vector<std::string> names;
    for (const std::string& name : graph->getProperties())
      names.push_back(name);
    return names;
  }();
  const auto data = model();
  EXPECT_EQ(data->sGraph->numberOfNodes(), 5u);
  EXPECT_EQ(data->sGraph->numberOfEdges(), 7u);
  for (tlp::node n : data->sGraph->nodes())
    EXPECT_NE(data->sNodes.get(n), nullptr) << n.id;
  for (tlp::edge e : data->sGraph->edges())
    EXPECT_NE(data->sEdges.get(e), nullptr) << e.id;
  EXPECT_EQ(data->sGraph->numberOfSubGraphs(), 0u);
  std::vector<std::string> workingProperties;
  for (const std::string& name : data->sGraph->getProperties())
    workingProperties.push_back(name);
  EXPECT_EQ(workingProperties, inputProperties);
}

// ---------------------------------------------------------------------------------------------
// Drawings with crossings, made planar by "Planar Augmentation".

class VisibilityWithCrossings : public Visibility {
protected:
  void SetUp() override {
    Visibility::SetUp();
    if (!tlp::PluginLister::pluginExists(planarAugmentation))
      GTEST_SKIP() << "\"Planar Augmentation\" is not built yet";
  }
};

// A square with both diagonals: four triangular regions around the crossing.
TEST_F(VisibilityWithCrossings, CrossingDiagonalsCutTheSquareIntoFourRegions) {
  const tlp::node a = addNode(0, 0), b = addNode(20, 0), c = addNode(20, 20), d = addNode(0, 20);
  const std::vector<tlp::edge> sides = addPolygon({a, b, c, d});
  const tlp::edge ac = addEdge(a, c);
  const tlp::edge bd = addEdge(b, d);
  const tlp::node low = addNode(10, 3);
  const tlp::node left = addNode(3, 10);
  const auto data = model();
  EXPECT_EQ(seenBy(*data, low), sorted({sides[0], ac, bd}));
  EXPECT_EQ(seenBy(*data, left), sorted({sides[3], ac, bd}));
  // Four triangles and the unbounded region.
  EXPECT_EQ(data->regionBoundaries.size(), 5u);
}

// Crossings, a node lying on a segment and two overlapping segments: pieces between two working
// nodes have no added node as an end, and go all the same.
TEST_F(VisibilityWithCrossings, WorkingGraphHoldsExactlyItsElementsAfterwards) {
  const tlp::node a = addNode(0, 0), b = addNode(20, 0), c = addNode(20, 20), d = addNode(0, 20);
  addPolygon({a, b, c, d});
  addEdge(a, c, {tlp::Coord(12, 8, 0)});
  addEdge(b, d);
  addEdge(addNode(10, 20), addNode(10, 30)); // starts on the side from c to d
  addEdge(addNode(0, 40), addNode(15, 40));
  addEdge(addNode(5, 40), addNode(25, 40));
  const auto data = model();
  // One bend node, and the bent edge made of two segments.
  EXPECT_EQ(data->sGraph->numberOfNodes(), graph->numberOfNodes() + 1);
  EXPECT_EQ(data->sGraph->numberOfEdges(), graph->numberOfEdges() + 1);
  // Records exist for the working elements only.
  for (tlp::node n : data->sGraph->nodes())
    EXPECT_NE(data->sNodes.get(n), nullptr) << n.id;
  for (tlp::edge e : data->sGraph->edges())
    EXPECT_NE(data->sEdges.get(e), nullptr) << e.id;
  EXPECT_EQ(data->sGraph->numberOfSubGraphs(), 0u);
}
