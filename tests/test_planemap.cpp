#include "Host.h"
#include "PlaneMapInternals.h"
#include "PlaneMapTesting.h"
#include "libGeometry.h"

#include <tulip/PluginLister.h>

#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using PlMap::ConnComp;
using PlMap::ExtendedFace;
using PlMap::Face;
using PlMap::PlaneMap;

namespace {

using Points = std::vector<std::pair<float, float>>;
using Links = std::vector<std::pair<unsigned int, unsigned int>>;

// A straight-line drawing: node i at points[i], one edge per link, positions in "viewLayout".
class Drawing {
public:
  std::unique_ptr<tlp::Graph> graph{tlp::newGraph()};
  tlp::LayoutProperty* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  std::vector<tlp::node> nodes;
  std::vector<tlp::edge> edges;

  Drawing(const Points& points, const Links& links) {
    for (const auto& point : points) {
      nodes.push_back(graph->addNode());
      layout->setNodeValue(nodes.back(), tlp::Coord(point.first, point.second, 0));
    }
    for (const auto& link : links)
      edges.push_back(graph->addEdge(nodes[link.first], nodes[link.second]));
  }
  void addPolygon(const Points& corners) {
    const unsigned int first = nodes.size();
    for (const auto& corner : corners) {
      nodes.push_back(graph->addNode());
      layout->setNodeValue(nodes.back(), tlp::Coord(corner.first, corner.second, 0));
    }
    for (unsigned int i = 0; i < corners.size(); ++i)
      edges.push_back(graph->addEdge(nodes[first + i], nodes[first + (i + 1) % corners.size()]));
  }
};

// Shoelace sum with its sign: positive for a counter-clockwise walk.
double signedArea(const Face& face, tlp::LayoutProperty* layout) {
  double sum = 0;
  for (size_t i = 0; i < face.nodes.size(); ++i) {
    const tlp::Coord& a = layout->getNodeValue(face.nodes[i]);
    const tlp::Coord& b = layout->getNodeValue(face.nodes[(i + 1) % face.nodes.size()]);
    sum += double(a.x()) * b.y() - double(b.x()) * a.y();
  }
  return sum / 2;
}

template <typename Handle> std::multiset<unsigned int> ids(const std::vector<Handle>& handles) {
  std::multiset<unsigned int> result;
  for (Handle h : handles)
    result.insert(h.id);
  return result;
}

template <typename Handle> std::set<unsigned int> ids(const std::set<Handle>& handles) {
  std::set<unsigned int> result;
  for (Handle h : handles)
    result.insert(h.id);
  return result;
}

std::vector<const Face*> allFaces(const ConnComp& component) {
  std::vector<const Face*> faces{component.externalFace};
  faces.insert(faces.end(), component.internalFaces.begin(), component.internalFaces.end());
  return faces;
}

// Everything the map computed, as text: equal texts mean equal maps.
std::string describe(const PlaneMap& map) {
  std::map<const ConnComp*, size_t> index;
  for (size_t i = 0; i < map.connComps.size(); ++i)
    index[map.connComps[i]] = i;
  std::ostringstream out;
  auto face = [&](const Face* f) {
    out << "[";
    for (tlp::node n : f->nodes)
      out << n.id << " ";
    out << "|";
    for (tlp::edge e : f->edges)
      out << e.id << " ";
    out << "| area " << f->area << " | in";
    for (const ConnComp* c : f->internalCC)
      out << " " << index[c];
    out << "]";
  };
  for (const ConnComp* component : map.connComps) {
    out << "component";
    for (tlp::node n : component->nodes)
      out << " " << n.id;
    out << "\n";
    for (const Face* f : allFaces(*component))
      face(f);
    out << "\n";
  }
  face(map.infiniteFace);
  for (const ExtendedFace* extended : map.extendedFaces) {
    out << "\nextended";
    for (unsigned int id : ids(extended->nodes))
      out << " " << id;
    out << " |";
    for (unsigned int id : ids(extended->edges))
      out << " " << id;
    out << " | " << extended->area;
  }
  return out.str();
}

std::set<unsigned int> idRange(const std::vector<tlp::node>& nodes, size_t from, size_t to) {
  std::set<unsigned int> result;
  for (size_t i = from; i < to; ++i)
    result.insert(nodes[i].id);
  return result;
}

std::set<unsigned int> idRange(const std::vector<tlp::edge>& edges, size_t from, size_t to) {
  std::set<unsigned int> result;
  for (size_t i = from; i < to; ++i)
    result.insert(edges[i].id);
  return result;
}

const Points squareCorners{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Links squareSides{{0, 1}, {1, 2}, {2, 3}, {3, 0}};

} // namespace

// ---------------------------------------------------------------------------------------------
// Face tracing

struct TracingCase {
  const char* name;
  Points points;
  Links links;
  size_t faceCount;
};

class FaceTracing : public testing::TestWithParam<TracingCase> {};

// Every edge side is walked exactly once, a node appears once per departure from it (its
// degree, or once when isolated), bounded faces are walked clockwise and the outer one
// counter-clockwise around them.
TEST_P(FaceTracing, WalksEverySideOnceWithTheFaceOnItsRight) {
  const TracingCase& c = GetParam();
  Drawing drawing(c.points, c.links);
  PlaneMap map(drawing.graph.get(), drawing.layout);
  ASSERT_EQ(map.connComps.size(), 1u);
  const ConnComp& component = *map.connComps[0];
  const std::vector<const Face*> faces = allFaces(component);
  EXPECT_EQ(faces.size(), c.faceCount);

  std::multiset<unsigned int> walkedEdges, visitedNodes;
  for (const Face* face : faces) {
    const std::multiset<unsigned int> faceNodes = ids(face->nodes);
    visitedNodes.insert(faceNodes.begin(), faceNodes.end());
    if (face->edges.empty())
      continue;
    ASSERT_EQ(face->nodes.size(), face->edges.size());
    for (size_t k = 0; k < face->edges.size(); ++k) {
      // The k-th edge leaves the k-th node and ends at the next one.
      const tlp::node from = face->nodes[k];
      const tlp::node to = face->nodes[(k + 1) % face->nodes.size()];
      const tlp::edge e = face->edges[k];
      EXPECT_EQ(drawing.graph->opposite(e, from), to) << c.name << " face step " << k;
    }
    const std::multiset<unsigned int> faceEdges = ids(face->edges);
    walkedEdges.insert(faceEdges.begin(), faceEdges.end());
  }
  for (tlp::edge e : drawing.edges)
    EXPECT_EQ(walkedEdges.count(e.id), 2u) << c.name << " edge " << e.id;
  for (tlp::node n : drawing.nodes)
    EXPECT_EQ(visitedNodes.count(n.id), std::max(1u, drawing.graph->deg(n))) << c.name;

  // The outer walk turns counter-clockwise around everything the clockwise bounded walks enclose.
  double signedSum = 0;
  int counterClockwise = 0;
  for (const Face* face : faces) {
    signedSum += signedArea(*face, drawing.layout);
    counterClockwise += signedArea(*face, drawing.layout) > 0;
    EXPECT_GE(component.externalFace->area, face->area) << c.name;
  }
  EXPECT_NEAR(signedSum, 0, 1e-9) << c.name;
  EXPECT_LE(counterClockwise, 1) << c.name;
  for (size_t k = 1; k < component.internalFaces.size(); ++k)
    EXPECT_GE(component.internalFaces[k - 1]->area, component.internalFaces[k]->area) << c.name;
}

Points starPoints(unsigned int leaves) {
  Points points{{0, 0}};
  for (unsigned int i = 0; i < leaves; ++i) {
    const double angle = 2 * 3.141592653589793 * i / leaves;
    points.emplace_back(float(100 * std::cos(angle)), float(100 * std::sin(angle)));
  }
  return points;
}

Links starLinks(unsigned int leaves) {
  Links links;
  for (unsigned int i = 1; i <= leaves; ++i)
    links.emplace_back(i % 2 ? 0 : i, i % 2 ? i : 0); // both directions at the centre
  return links;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, FaceTracing,
    testing::Values(TracingCase{"triangle", {{0, 0}, {4, 0}, {0, 3}}, {{0, 1}, {1, 2}, {2, 0}}, 2},
                    TracingCase{"single edge", {{0, 0}, {5, 0}}, {{0, 1}}, 1},
                    TracingCase{"tree",
                                {{0, 0}, {5, 0}, {10, 0}, {5, 5}, {5, -5}, {15, 3}},
                                {{0, 1}, {1, 2}, {3, 1}, {1, 4}, {2, 5}},
                                1},
                    TracingCase{"isolated node", {{2, 2}}, {}, 1},
                    TracingCase{"square with diagonal",
                                squareCorners,
                                {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}},
                                3},
                    TracingCase{"parallel edges", {{0, 0}, {5, 0}}, {{0, 1}, {1, 0}}, 2},
                    TracingCase{"edge of length zero",
                                {{0, 0}, {0, 0}, {5, 0}, {0, 5}},
                                {{0, 1}, {0, 2}, {2, 3}, {3, 0}},
                                2},
                    TracingCase{"two triangles sharing a node",
                                {{0, 0}, {5, 0}, {5, 5}, {-5, 0}, {-5, -5}},
                                {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}},
                                3},
                    TracingCase{"star of 200 leaves", starPoints(200), starLinks(200), 1}),
    [](const testing::TestParamInfo<TracingCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(FaceTracing, TriangleFacesHoldTheSameNodesAndEdgesInOppositeTurns) {
  Drawing drawing({{0, 0}, {4, 0}, {0, 3}}, {{0, 1}, {1, 2}, {2, 0}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  const ConnComp& component = *map.connComps[0];
  ASSERT_EQ(component.internalFaces.size(), 1u);
  const Face& inner = *component.internalFaces[0];
  const Face& outer = *component.externalFace;
  EXPECT_EQ(ids(inner.nodes), ids(outer.nodes));
  EXPECT_EQ(ids(inner.edges), ids(outer.edges));
  EXPECT_DOUBLE_EQ(inner.area, 6);
  EXPECT_DOUBLE_EQ(outer.area, 6);
  EXPECT_DOUBLE_EQ(signedArea(inner, drawing.layout) * signedArea(outer, drawing.layout), -36);
}

TEST(FaceTracing, SingleEdgeIsWalkedThereAndBack) {
  Drawing drawing({{0, 0}, {5, 0}}, {{0, 1}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  const Face& face = *map.connComps[0]->externalFace;
  EXPECT_EQ(face.nodes, (std::vector<tlp::node>{drawing.nodes[0], drawing.nodes[1]}));
  EXPECT_EQ(face.edges, (std::vector<tlp::edge>{drawing.edges[0], drawing.edges[0]}));
  EXPECT_TRUE(map.connComps[0]->internalFaces.empty());
}

TEST(FaceTracing, SquareDiagonalBoundsBothTrianglesButNotTheOuterFace) {
  Drawing drawing(squareCorners, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}});
  const tlp::edge diagonal = drawing.edges[4];
  PlaneMap map(drawing.graph.get(), drawing.layout);
  const ConnComp& component = *map.connComps[0];
  EXPECT_EQ(ids(component.externalFace->edges),
            ids(std::vector<tlp::edge>(drawing.edges.begin(), drawing.edges.begin() + 4)));
  ASSERT_EQ(component.internalFaces.size(), 2u);
  for (const Face* triangle : component.internalFaces) {
    EXPECT_EQ(triangle->edges.size(), 3u);
    EXPECT_EQ(std::count(triangle->edges.begin(), triangle->edges.end(), diagonal), 1);
    EXPECT_DOUBLE_EQ(triangle->area, 50);
  }
}

TEST(FaceTracing, ParallelEdgesEncloseAFaceOfTwoNodes) {
  Drawing drawing({{0, 0}, {5, 0}}, {{0, 1}, {1, 0}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  for (const Face* face : allFaces(*map.connComps[0])) {
    EXPECT_EQ(ids(face->nodes), ids(drawing.nodes));
    EXPECT_EQ(ids(face->edges), ids(drawing.edges));
  }
  EXPECT_EQ(map.connComps[0]->internalFaces.size(), 1u);
}

// A loop has no direction at its node; it is left out so that every walk ends, and the faces are
// those of the drawing without it.
TEST(FaceTracing, SelfLoopsAreLeftOutOfTheFaces) {
  Drawing withLoops({{0, 0}, {4, 0}, {0, 3}, {9, 9}}, {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {3, 3}});
  Drawing without({{0, 0}, {4, 0}, {0, 3}, {9, 9}}, {{0, 1}, {1, 2}, {2, 0}});
  PlaneMap mapWithLoops(withLoops.graph.get(), withLoops.layout);
  PlaneMap mapWithout(without.graph.get(), without.layout);
  mapWithLoops.getExtendedFaces();
  mapWithout.getExtendedFaces();
  // The loops' ids are the two largest, so the faces' ids compare directly; the loops still
  // belong to their components.
  EXPECT_EQ(describe(mapWithLoops).substr(describe(mapWithLoops).find('[')),
            describe(mapWithout).substr(describe(mapWithout).find('[')));
  size_t componentEdges = 0;
  for (const ConnComp* component : mapWithLoops.connComps)
    componentEdges += component->edges.size();
  EXPECT_EQ(componentEdges, 5u);
}

// ---------------------------------------------------------------------------------------------
// Outer face

struct TieCase {
  const char* name;
  float pendantX, pendantY;
  size_t outerNodeCount, innerNodeCount;
};

class OuterFaceTie : public testing::TestWithParam<TieCase> {};

// A square with a pendant edge: both walks enclose 100; the node the longer walk has and the
// shorter lacks decides on which side the pendant edge lies.
TEST_P(OuterFaceTie, PendantNodeDecidesWhichWalkIsOuter) {
  const TieCase& c = GetParam();
  Points points = squareCorners;
  points.emplace_back(c.pendantX, c.pendantY);
  Links links = squareSides;
  links.emplace_back(0, 4);
  Drawing drawing(points, links);
  PlaneMap map(drawing.graph.get(), drawing.layout);
  const ConnComp& component = *map.connComps[0];
  ASSERT_EQ(component.internalFaces.size(), 1u);
  EXPECT_EQ(component.externalFace->nodes.size(), c.outerNodeCount);
  EXPECT_EQ(component.internalFaces[0]->nodes.size(), c.innerNodeCount);
  EXPECT_DOUBLE_EQ(component.externalFace->area, 100);
  EXPECT_DOUBLE_EQ(component.internalFaces[0]->area, 100);
}

INSTANTIATE_TEST_SUITE_P(SquareWithPendant, OuterFaceTie,
                         testing::Values(TieCase{"inside", 3, 3, 4, 6},
                                         TieCase{"outside", -3, -3, 6, 4}),
                         [](const testing::TestParamInfo<TieCase>& info) {
                           return std::string(info.param.name);
                         });

// A cycle of 100 nodes on a circle of radius 1000 with a pendant edge whose tip lies within 0.001
// of the centre, and a node floating inside: both walks enclose the same area up to rounding,
// which used to pick the inner walk as the outer one in some seeds, so that the floating node's
// region lacked the pendant edge. The outer walk is the counter-clockwise one, the cycle alone.
TEST(OuterFace, CycleWithAPendantTipAtItsCentreInEverySeed) {
  const float pi = 3.14159265f;
  for (unsigned int seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> turn(0, 2 * pi), offset(-0.0007f, 0.0007f);
    const float start = turn(random);
    Points points;
    Links links;
    for (unsigned int i = 0; i < 100; ++i) {
      const float angle = start + i * (2 * pi / 100);
      points.emplace_back(1000 * std::cos(angle), 1000 * std::sin(angle));
      links.emplace_back(i, (i + 1) % 100);
    }
    points.emplace_back(offset(random), offset(random));
    links.emplace_back(0, 100);
    points.emplace_back(500 * std::cos(start + 0.5f), 500 * std::sin(start + 0.5f));
    Drawing drawing(points, links);
    PlaneMap map(drawing.graph.get(), drawing.layout);
    map.getExtendedFaces();
    ASSERT_EQ(map.connComps.size(), 2u);
    const ConnComp& cycle = *map.connComps[0];
    EXPECT_EQ(cycle.externalFace->nodes.size(), 100u);
    EXPECT_GT(signedArea(*cycle.externalFace, drawing.layout), 0);
    const tlp::node floating = drawing.nodes.back();
    const tlp::edge pendant = drawing.edges.back();
    for (const ExtendedFace* region : map.extendedFaces) {
      if (region->nodes.count(floating)) {
        EXPECT_EQ(region->edges.count(pendant), 1u);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Inclusions and extended faces

TEST(ExtendedFaces, EmptyGraphGivesOneEmptyRegion) {
  Drawing drawing({}, {});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  EXPECT_TRUE(map.connComps.empty());
  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 1u);
  EXPECT_TRUE(map.extendedFaces[0]->nodes.empty());
  EXPECT_TRUE(map.extendedFaces[0]->edges.empty());
}

TEST(ExtendedFaces, TriangleGivesTheUnboundedRegionAndItsInside) {
  Drawing drawing({{0, 0}, {4, 0}, {0, 3}}, {{0, 1}, {1, 2}, {2, 0}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 2u);
  for (const ExtendedFace* extended : map.extendedFaces) {
    EXPECT_EQ(ids(extended->nodes), idRange(drawing.nodes, 0, 3));
    EXPECT_EQ(ids(extended->edges), idRange(drawing.edges, 0, 3));
  }
  EXPECT_DOUBLE_EQ(map.extendedFaces[1]->area, 6);
  // Asked again, the list is rebuilt, not extended.
  map.getExtendedFaces();
  EXPECT_EQ(map.extendedFaces.size(), 2u);
}

TEST(ExtendedFaces, DisjointTrianglesShareTheUnboundedRegion) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {4, 0}, {0, 3}});
  drawing.addPolygon({{10, 0}, {14, 0}, {10, 3}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  EXPECT_EQ(map.infiniteFace->internalCC.size(), 2u);
  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 3u);
  EXPECT_EQ(ids(map.extendedFaces[0]->nodes), idRange(drawing.nodes, 0, 6));
  EXPECT_EQ(ids(map.extendedFaces[0]->edges), idRange(drawing.edges, 0, 6));
  EXPECT_EQ(map.extendedFaces[1]->nodes.size(), 3u);
  EXPECT_EQ(map.extendedFaces[2]->nodes.size(), 3u);
}

TEST(ExtendedFaces, NestedTriangleBoundsTheRegionOfTheOuterOne) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {40, 0}, {0, 30}}); // area 600
  drawing.addPolygon({{5, 5}, {9, 5}, {5, 8}});   // area 6
  PlaneMap map(drawing.graph.get(), drawing.layout);
  ASSERT_EQ(map.connComps.size(), 2u);
  const ConnComp* big = map.connComps[0];
  const ConnComp* small = map.connComps[1];
  EXPECT_EQ(map.infiniteFace->internalCC, std::vector<ConnComp*>{map.connComps[0]});
  EXPECT_EQ(big->internalFaces[0]->internalCC, std::vector<ConnComp*>{map.connComps[1]});
  EXPECT_TRUE(small->internalFaces[0]->internalCC.empty());

  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 3u);
  EXPECT_EQ(ids(map.extendedFaces[0]->nodes), idRange(drawing.nodes, 0, 3));
  EXPECT_EQ(ids(map.extendedFaces[1]->nodes), idRange(drawing.nodes, 0, 6));
  EXPECT_EQ(ids(map.extendedFaces[1]->edges), idRange(drawing.edges, 0, 6));
  EXPECT_DOUBLE_EQ(map.extendedFaces[1]->area, 600 - 6);
  EXPECT_EQ(ids(map.extendedFaces[2]->nodes), idRange(drawing.nodes, 3, 6));
  EXPECT_EQ(ids(map.extendedFaces[2]->edges), idRange(drawing.edges, 3, 6));
}

TEST(ExtendedFaces, TriplyNestedTrianglesSitInTheInnermostSurroundingOne) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {100, 0}, {0, 100}});
  drawing.addPolygon({{10, 10}, {60, 10}, {10, 60}});
  drawing.addPolygon({{15, 15}, {20, 15}, {15, 20}});
  PlaneMap map(drawing.graph.get(), drawing.layout);
  ASSERT_EQ(map.connComps.size(), 3u);
  EXPECT_EQ(map.infiniteFace->internalCC, std::vector<ConnComp*>{map.connComps[0]});
  EXPECT_EQ(map.connComps[0]->internalFaces[0]->internalCC,
            std::vector<ConnComp*>{map.connComps[1]});
  EXPECT_EQ(map.connComps[1]->internalFaces[0]->internalCC,
            std::vector<ConnComp*>{map.connComps[2]});
  map.getExtendedFaces();
  // Depth first: each region before the regions nested in it.
  ASSERT_EQ(map.extendedFaces.size(), 4u);
  EXPECT_EQ(ids(map.extendedFaces[0]->nodes), idRange(drawing.nodes, 0, 3));
  EXPECT_EQ(ids(map.extendedFaces[1]->nodes), idRange(drawing.nodes, 0, 6));
  EXPECT_EQ(ids(map.extendedFaces[2]->nodes), idRange(drawing.nodes, 3, 9));
  EXPECT_EQ(ids(map.extendedFaces[3]->nodes), idRange(drawing.nodes, 6, 9));
}

// Regions come depth first, each before the regions nested in it; a face lists the components
// inside it smallest first, as they are placed. The nested squares' first corners lie on the
// diagonal of the big square, where a ray towards the corner of its box meets a vertex.
TEST(ExtendedFaces, NestedRegionsComeDepthFirstSmallestComponentFirst) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); // 0..3
  drawing.addPolygon({{10, 10}, {40, 10}, {40, 40}, {10, 40}}); // 4..7, area 900
  drawing.addPolygon({{60, 60}, {80, 60}, {80, 80}, {60, 80}}); // 8..11, area 400
  drawing.addPolygon({{20, 20}, {25, 20}, {20, 25}});           // 12..14, inside the 900 one
  PlaneMap map(drawing.graph.get(), drawing.layout);
  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 5u);
  std::set<unsigned int> squareWithTriangle = idRange(drawing.nodes, 4, 8);
  const std::set<unsigned int> triangle = idRange(drawing.nodes, 12, 15);
  squareWithTriangle.insert(triangle.begin(), triangle.end());
  EXPECT_EQ(ids(map.extendedFaces[0]->nodes), idRange(drawing.nodes, 0, 4));
  EXPECT_EQ(ids(map.extendedFaces[1]->nodes), idRange(drawing.nodes, 0, 12));
  EXPECT_EQ(ids(map.extendedFaces[2]->nodes), idRange(drawing.nodes, 8, 12));
  EXPECT_EQ(ids(map.extendedFaces[3]->nodes), squareWithTriangle);
  EXPECT_EQ(ids(map.extendedFaces[4]->nodes), triangle);
  EXPECT_DOUBLE_EQ(map.extendedFaces[1]->area, 10000 - 900 - 400);
}

struct FloatingNodeCase {
  const char* name;
  float x, y;
  bool insideTriangle;
};

class FloatingNode : public testing::TestWithParam<FloatingNodeCase> {};

// An isolated node joins the region it floats in, with no edge of its own. The last case is a
// node whose crossing count passes exactly through a corner and comes out odd although the node
// lies outside even the triangle's bounding box: such a node is outside.
TEST_P(FloatingNode, JoinsTheRegionItLiesIn) {
  const FloatingNodeCase& c = GetParam();
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {10, 0}, {0, 10}});
  const tlp::node floating = drawing.graph->addNode();
  drawing.layout->setNodeValue(floating, tlp::Coord(c.x, c.y, 0));
  PlaneMap map(drawing.graph.get(), drawing.layout);
  map.getExtendedFaces();
  ASSERT_EQ(map.extendedFaces.size(), 2u);
  const ExtendedFace* inside = map.extendedFaces[1];
  const ExtendedFace* outside = map.extendedFaces[0];
  EXPECT_EQ(inside->nodes.count(floating), c.insideTriangle ? 1u : 0u);
  EXPECT_EQ(outside->nodes.count(floating), c.insideTriangle ? 0u : 1u);
  EXPECT_EQ(inside->edges.size(), 3u);
  EXPECT_EQ(outside->edges.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(NodeAndTriangle, FloatingNode,
                         testing::Values(FloatingNodeCase{"inside", 2, 3, true},
                                         FloatingNodeCase{"outside", 12, 12, false},
                                         FloatingNodeCase{"beyond_a_corner", -10, -10, false}),
                         [](const testing::TestParamInfo<FloatingNodeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FloatingNode, CornerCaseFoolsTheCrossingCountItself) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_TRUE(Geom2D::isPointInPolygon(tlp::Coord(-10, -10, 0), drawing.nodes, drawing.layout));
}

// Many components of equal outer area (isolated nodes, congruent triangles): each one still
// lands in the face around it, whichever side of the others it lies.
TEST(Inclusions, ComponentsOfEqualAreaLandInTheirOwnSurroundings) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); // area 10000
  drawing.addPolygon({{10, 10}, {30, 10}, {10, 30}});           // 200, inside the square
  drawing.addPolygon({{200, 10}, {220, 10}, {200, 30}});        // 200, outside it
  drawing.addPolygon({{50, 50}, {70, 50}, {50, 70}});           // 200, inside it
  struct Group {
    float x, y;
    tlp::node regionCorner; // a corner of the polygon whose inner region holds the group
    std::vector<tlp::node> nodes;
  };
  std::vector<Group> groups{{80, 20, drawing.nodes[0], {}},
                            {12, 12, drawing.nodes[4], {}},
                            {203, 12, drawing.nodes[7], {}},
                            {52, 52, drawing.nodes[10], {}},
                            {150, 150, tlp::node(), {}}};
  for (int i = 0; i < 5; ++i)
    for (Group& group : groups) {
      group.nodes.push_back(drawing.graph->addNode());
      drawing.layout->setNodeValue(group.nodes.back(), tlp::Coord(group.x + i, group.y, 0));
    }
  PlaneMap map(drawing.graph.get(), drawing.layout);
  map.getExtendedFaces();

  auto regionsOf = [&](tlp::node n) {
    std::vector<size_t> regions;
    for (size_t r = 0; r < map.extendedFaces.size(); ++r)
      if (map.extendedFaces[r]->nodes.count(n))
        regions.push_back(r);
    return regions;
  };
  for (const Group& group : groups) {
    // A polygon corner touches the region around the polygon first and its inside last.
    const size_t expected = group.regionCorner.isValid() ? regionsOf(group.regionCorner).back() : 0;
    for (tlp::node n : group.nodes)
      EXPECT_EQ(regionsOf(n), std::vector<size_t>{expected}) << "node at " << group.x;
  }
  // Every component is listed exactly once.
  std::multiset<const ConnComp*> listed(map.infiniteFace->internalCC.begin(),
                                        map.infiniteFace->internalCC.end());
  for (const ConnComp* component : map.connComps)
    for (const Face* face : component->internalFaces)
      listed.insert(face->internalCC.begin(), face->internalCC.end());
  EXPECT_EQ(listed.size(), map.connComps.size());
  for (const ConnComp* component : map.connComps)
    EXPECT_EQ(listed.count(component), 1u);
}

// ---------------------------------------------------------------------------------------------
// Inputs and clean-up

TEST(PlaneMapInput, NullLayoutReadsViewLayout) {
  Drawing drawing({}, {});
  drawing.addPolygon({{0, 0}, {40, 0}, {0, 30}});
  drawing.addPolygon({{5, 5}, {9, 5}, {5, 8}});
  const tlp::node floating = drawing.graph->addNode();
  drawing.layout->setNodeValue(floating, tlp::Coord(30, 20, 0));
  PlaneMap given(drawing.graph.get(), drawing.layout);
  PlaneMap defaulted(drawing.graph.get(), nullptr);
  EXPECT_EQ(defaulted.layout, drawing.layout);
  given.getExtendedFaces();
  defaulted.getExtendedFaces();
  EXPECT_EQ(describe(defaulted), describe(given));
}

Drawing mixedDrawing() {
  // Components interleaved in node order, with loops, isolated nodes and parallel edges.
  Drawing drawing({{0, 0},
                   {50, 0},
                   {10, 0},
                   {60, 0},
                   {10, 10},
                   {0, 10},
                   {60, 10},
                   {55, 40},
                   {30, 30},
                   {31, 31},
                   {5, 5},
                   {1, 1}},
                  {{0, 2},
                   {3, 1},
                   {2, 4},
                   {4, 5},
                   {5, 0},
                   {1, 6},
                   {6, 7},
                   {7, 1},
                   {8, 8},
                   {0, 4},
                   {3, 6},
                   {6, 3},
                   {9, 9},
                   {10, 11}});
  return drawing;
}

TEST(Components, OwnNumberingMatchesTheFrameworkAlgorithm) {
  talvex_test::loadHost();
  ASSERT_TRUE(tlp::PluginLister::pluginExists("Connected Component"));
  Drawing drawing = mixedDrawing();
  tlp::DoubleProperty framework(drawing.graph.get()), own(drawing.graph.get());
  std::string message;
  ASSERT_TRUE(drawing.graph->applyPropertyAlgorithm("Connected Component", &framework, message));
  PlMap::numberComponents(drawing.graph.get(), own);
  for (tlp::node n : drawing.nodes)
    EXPECT_EQ(own.getNodeValue(n), framework.getNodeValue(n)) << "node " << n.id;
  for (tlp::edge e : drawing.edges)
    EXPECT_EQ(own.getEdgeValue(e), framework.getEdgeValue(e)) << "edge " << e.id;
  EXPECT_EQ(own.getNodeDoubleMax(), 4);
}

TEST(Components, BothNumberingsGiveTheSameMap) {
  talvex_test::loadHost();
  Drawing drawing = mixedDrawing();
  PlaneMap framework(drawing.graph.get(), drawing.layout);
  const std::unique_ptr<PlaneMap> own =
      PlMap::PlaneMapTesting::withOwnNumbering(drawing.graph.get(), drawing.layout);
  framework.getExtendedFaces();
  own->getExtendedFaces();
  EXPECT_EQ(describe(*own), describe(framework));
  EXPECT_EQ(own->connComps.size(), 5u);
}

TEST(PlaneMapInput, GraphKeepsNoSubGraphOrPropertyOfTheMap) {
  talvex_test::loadHost();
  Drawing drawing = mixedDrawing();
  std::vector<std::string> before;
  for (const std::string& name : drawing.graph->getProperties())
    before.push_back(name);
  const auto nodesBefore = drawing.graph->nodes();
  const auto edgesBefore = drawing.graph->edges();
  {
    PlaneMap map(drawing.graph.get(), drawing.layout);
    map.getExtendedFaces();
    EXPECT_EQ(drawing.graph->numberOfSubGraphs(), 0u);
  }
  std::vector<std::string> after;
  for (const std::string& name : drawing.graph->getProperties())
    after.push_back(name);
  EXPECT_EQ(after, before);
  EXPECT_EQ(drawing.graph->numberOfSubGraphs(), 0u);
  EXPECT_EQ(drawing.graph->nodes(), nodesBefore);
  EXPECT_EQ(drawing.graph->edges(), edgesBefore);
}

// ---------------------------------------------------------------------------------------------
// Box index

PlMap::PlaneBox box(float minX, float minY, float maxX, float maxY) {
  PlMap::PlaneBox b;
  b.minX = minX;
  b.minY = minY;
  b.maxX = maxX;
  b.maxY = maxY;
  return b;
}

// Every box that contains the point is a candidate, candidates come ascending and once each:
// small boxes, a wide one, flat ones, an empty one, points on borders, outside and not a number.
TEST(BoxIndex, CandidatesHoldEveryBoxContainingThePoint) {
  std::vector<PlMap::PlaneBox> boxes;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> corner(0, 100), extent(0, 8);
  for (int i = 0; i < 400; ++i) {
    const float x = corner(random), y = corner(random);
    boxes.push_back(box(x, y, x + extent(random), y + extent(random)));
  }
  boxes.push_back(box(-5, -5, 120, 120)); // wide
  boxes.push_back(box(10, 50, 90, 50));   // flat
  boxes.push_back(box(30, 0, 30, 100));   // flat the other way
  boxes.push_back(PlMap::PlaneBox::of({}, nullptr));
  const PlMap::BoxIndex index(boxes);

  std::vector<tlp::Coord> points{{50, 50, 0}, {30, 70, 0}, {120, 120, 0},
                                 {-5, -5, 0}, {121, 3, 0}, {std::nanf(""), 3, 0}};
  for (int i = 0; i < 2000; ++i)
    points.emplace_back(corner(random) * 1.3f - 15, corner(random) * 1.3f - 15, 0);
  for (const PlMap::PlaneBox& b : boxes)
    points.emplace_back(b.maxX, b.minY, 0);
  std::vector<unsigned int> candidates;
  for (const tlp::Coord& point : points) {
    index.candidates(point, candidates);
    EXPECT_TRUE(std::adjacent_find(candidates.begin(), candidates.end(),
                                   std::greater_equal<unsigned int>()) == candidates.end());
    for (unsigned int i = 0; i < boxes.size(); ++i) {
      if (boxes[i].contains(point)) {
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
            << "box " << i << " at " << point.x() << ", " << point.y();
      }
    }
  }
}

TEST(BoxIndex, EmptyListHasNoCandidate) {
  const PlMap::BoxIndex index({});
  std::vector<unsigned int> candidates{3};
  index.candidates(tlp::Coord(0, 0, 0), candidates);
  EXPECT_TRUE(candidates.empty());
}

// Floating components among many faces and many other components: the indexed placement gives
// the answers of testing every candidate in turn.
TEST(Inclusions, ManyFloatingComponentsLandInTheCellsAroundThem) {
  Drawing drawing({}, {});
  const unsigned int side = 12;
  for (unsigned int r = 0; r < side; ++r)
    for (unsigned int c = 0; c < side; ++c)
      drawing.addPolygon({{c * 10.f, r * 10.f},
                          {c * 10.f + 6, r * 10.f},
                          {c * 10.f + 6, r * 10.f + 6},
                          {c * 10.f, r * 10.f + 6}});
  // Squares of side 6 on a grid of 10, each its own component, in a frame around them all.
  drawing.addPolygon(
      {{-5, -5}, {side * 10.f + 5, -5}, {side * 10.f + 5, side * 10.f + 5}, {-5, side * 10.f + 5}});
  std::vector<std::pair<tlp::node, unsigned int>> floating; // node, index of its square or -1
  for (unsigned int r = 0; r < side; ++r)
    for (unsigned int c = 0; c < side; ++c) {
      const tlp::node n = drawing.graph->addNode();
      const bool inside = (r + c) % 3 != 0;
      drawing.layout->setNodeValue(n, inside ? tlp::Coord(c * 10.f + 2, r * 10.f + 3, 0)
                                             : tlp::Coord(c * 10.f + 8, r * 10.f + 8, 0));
      floating.emplace_back(n, inside ? r * side + c : ~0u);
    }
  PlaneMap map(drawing.graph.get(), drawing.layout);
  map.getExtendedFaces();
  const tlp::node frameCorner = drawing.nodes[side * side * 4];
  for (const auto& [n, square] : floating) {
    std::vector<const ExtendedFace*> regions;
    for (const ExtendedFace* extended : map.extendedFaces)
      if (extended->nodes.count(n))
        regions.push_back(extended);
    ASSERT_EQ(regions.size(), 1u) << n.id;
    const tlp::node corner = square == ~0u ? frameCorner : drawing.nodes[square * 4];
    EXPECT_EQ(regions[0]->nodes.count(corner), 1u) << n.id;
    EXPECT_EQ(regions[0]->nodes.size(), square == ~0u ? side * side * 4 + 4 + 48 : 5u) << n.id;
  }
}

// ---------------------------------------------------------------------------------------------
// Even-odd test against walks

// Points strictly inside a square, on its diagonal included, are inside; points outside and on
// the far side of a corner are not; a walk out and back along a path encloses nothing.
TEST(WalkIndex, EnclosesExactlyThePointsInsideTheWalk) {
  Drawing drawing(squareCorners, {});
  const tlp::node tip = drawing.graph->addNode();
  drawing.layout->setNodeValue(tip, tlp::Coord(20, 20, 0));
  const std::vector<tlp::node> square(drawing.nodes.begin(), drawing.nodes.begin() + 4);
  const std::vector<tlp::node> thereAndBack{drawing.nodes[0], drawing.nodes[2], tip,
                                            drawing.nodes[2]};
  const struct {
    float x, y;
    bool inSquare;
  } points[] = {{3, 3, true},
                {5, 5, true},
                {9.5, 0.5, true},
                {3, 7, true},
                {15, 5, false},
                {-1, -1, false},
                {5, 12, false},
                {10.5, 10.5, false},
                // On the walk: not enclosed, on whichever side of the point the walk passes.
                {0, 5, false},
                {10, 5, false},
                {5, 0, false},
                {5, 10, false},
                {0, 0, false},
                {10, 10, false}};
  for (const auto& p : points) {
    const tlp::Coord point(p.x, p.y, 0);
    EXPECT_EQ(PlMap::WalkIndex::encloses(square, drawing.layout, point), p.inSquare)
        << p.x << ", " << p.y;
    EXPECT_EQ(PlMap::WalkIndex(square, drawing.layout).encloses(point), p.inSquare);
    EXPECT_FALSE(PlMap::WalkIndex::encloses(thereAndBack, drawing.layout, point));
  }
}

// Beside a steep side from (-2^40, -3 * 2^40) to (2^40, 3 * 2^40), a point one float step left of
// it is outside the triangle and one step right inside: the crossing of the test ray with that
// side, computed in double precision, falls on the wrong side of the first.
TEST(WalkIndex, PointsBesideALongSideAreTestedExactly) {
  const float x = std::ldexp(1.0f, 40), y = 3 * x;
  Drawing drawing({{-x, -y}, {x, y}, {2 * x, -y}}, {});
  const tlp::Coord left(0.099999994f, 0.3f, 0), right(0.100000009f, 0.3f, 0);
  EXPECT_FALSE(PlMap::WalkIndex::encloses(drawing.nodes, drawing.layout, left));
  EXPECT_FALSE(PlMap::WalkIndex(drawing.nodes, drawing.layout).encloses(left));
  EXPECT_TRUE(PlMap::WalkIndex::encloses(drawing.nodes, drawing.layout, right));
  EXPECT_TRUE(PlMap::WalkIndex(drawing.nodes, drawing.layout).encloses(right));
}

// A long walk answers from its bands exactly what reading every side answers: a star-shaped
// polygon of many sides, its points drawn on a coarse grid so that many lie at vertex heights.
TEST(WalkIndex, BandsGiveTheAnswersOfEverySide) {
  Drawing drawing({}, {});
  std::mt19937 random(11);
  std::uniform_real_distribution<float> radius(20, 100);
  std::uniform_int_distribution<int> coarse(-110, 110);
  const unsigned int corners = 700;
  Points points;
  for (unsigned int i = 0; i < corners; ++i) {
    const double angle = 2 * 3.141592653589793 * i / corners;
    const float r = std::round(radius(random));
    points.emplace_back(std::round(r * std::cos(angle)), std::round(r * std::sin(angle)));
  }
  drawing.addPolygon(points);
  // A spike down to a far node and back to the first corner: tall sides, read by every test.
  const tlp::node spike = drawing.graph->addNode();
  drawing.layout->setNodeValue(spike, tlp::Coord(0, -300, 0));
  drawing.nodes.push_back(spike);
  const PlMap::WalkIndex walk(drawing.nodes, drawing.layout);
  unsigned int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const tlp::Coord point(coarse(random), coarse(random) / 2.0f, 0);
    const bool expected = PlMap::WalkIndex::encloses(drawing.nodes, drawing.layout, point);
    EXPECT_EQ(walk.encloses(point), expected) << point.x() << ", " << point.y();
    inside += expected;
  }
  EXPECT_GT(inside, 1000u);
  EXPECT_LT(inside, 19000u);
}
