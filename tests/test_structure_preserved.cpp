// The layout's promise, end to end through the host: after full runs of "Talvex" on generated
// drawings of many kinds (grids, triangulations, trees, crossing chords, small components inside
// faces, nodes of mixed sizes, crossable edges), no node has passed through an edge: the structure
// checker finds the same crossings, the same order of the edges around every node and the same
// windings of the cycles around every node; likewise on drawings with bendable edges, whose bends
// come and go during the run.
#include "Drawings.h"
#include "Host.h"
#include "MoreDrawings.h"
#include "StructureChecker.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using talvex_drawings::Kind;

struct RunCase {
  std::string name;
  std::function<tlp::Graph*()> make;
  // Every k-th edge (in the graph's edge order) is crossable, or bendable; 0 for none.
  unsigned int crossableEvery = 0;
  unsigned int bendableEvery = 0;
  // Edges from this position in the graph's edge order on are bendable as well.
  std::size_t bendableFrom = SIZE_MAX;
  double delta = 10;
  unsigned int iterations = 200;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

tlp::Graph* drawing(Kind kind, unsigned int nodeCount, unsigned int seed) {
  return talvex_drawings::makeDrawing(kind, nodeCount, seed);
}

tlp::Graph* withCrossings(Kind kind, unsigned int nodeCount, unsigned int chords,
                          unsigned int seed) {
  tlp::Graph* graph = drawing(kind, nodeCount, seed);
  talvex_drawings::addCrossingEdges(graph, chords, seed);
  return graph;
}

tlp::Graph* gridWithComponents(unsigned int nodeCount, unsigned int seed) {
  tlp::Graph* graph = talvex_drawings::jitteredGrid(nodeCount, seed);
  talvex_drawings::addInnerComponents(graph, nodeCount, seed);
  return graph;
}

tlp::Graph* withMixedSizes(tlp::Graph* graph, unsigned int seed) {
  talvex_drawings::mixSizes(graph, seed);
  return graph;
}

tlp::Graph* withBends(tlp::Graph* graph, unsigned int everyKth, unsigned int bends) {
  talvex_drawings::addBends(graph, everyKth, bends);
  return graph;
}

tlp::BooleanProperty* selection(tlp::Graph* graph, const std::string& name, unsigned int every,
                                std::size_t from) {
  tlp::BooleanProperty* selected = graph->getProperty<tlp::BooleanProperty>(name);
  selected->setAllEdgeValue(false);
  const std::vector<tlp::edge>& edges = graph->edges();
  for (std::size_t i = 0; i < edges.size(); ++i)
    if ((every && i % every == 0) || i >= from)
      selected->setEdgeValue(edges[i], true);
  return selected;
}

// Layered drawings made by dot on small generated graphs, with their edges straightened: boxes of
// one width, doubled edges, and edges skipping a layer that run straight through the node between
// (a node on an edge) and along the chain's own edges (collinear overlaps). Such contacts may
// open either way; nothing else may change.
struct LayeredDrawing {
  std::vector<std::pair<double, double>> positions;
  std::vector<std::pair<unsigned int, unsigned int>> edges;
  double boxWidth;
};

const LayeredDrawing layeredByDot[] = {{{{379.0008, 162},
                                         {306, 90},
                                         {469.0008, 162},
                                         {126, 162},
                                         {216, 90},
                                         {126, 90},
                                         {379.0008, 18},
                                         {126, 18},
                                         {216, 18},
                                         {36, 18}},
                                        {{0, 4},
                                         {3, 5},
                                         {0, 6},
                                         {1, 8},
                                         {5, 6},
                                         {4, 7},
                                         {5, 7},
                                         {4, 8},
                                         {5, 8},
                                         {5, 9},
                                         {3, 7},
                                         {3, 5},
                                         {0, 6},
                                         {5, 7},
                                         {5, 8}},
                                        72},
                                       {{{171, 162},
                                         {99, 162},
                                         {243, 162},
                                         {99, 90},
                                         {27, 90},
                                         {171, 90},
                                         {99, 18},
                                         {171, 18},
                                         {27, 18},
                                         {243, 18}},
                                        {{1, 3},
                                         {1, 4},
                                         {0, 5},
                                         {1, 5},
                                         {4, 6},
                                         {5, 6},
                                         {3, 7},
                                         {5, 7},
                                         {4, 8},
                                         {3, 8},
                                         {5, 9},
                                         {5, 9},
                                         {1, 9},
                                         {5, 6},
                                         {5, 7},
                                         {4, 8}},
                                        54},
                                       {{{27, 234},
                                         {99, 234},
                                         {337.0032, 234},
                                         {171, 234},
                                         {201.0024, 162},
                                         {337.0032, 162},
                                         {137.0016, 90},
                                         {337.0032, 90},
                                         {265.0032, 90},
                                         {268.9992, 18},
                                         {196.9992, 18}},
                                        {{3, 4},
                                         {2, 4},
                                         {2, 5},
                                         {2, 5},
                                         {4, 6},
                                         {5, 7},
                                         {5, 7},
                                         {4, 8},
                                         {4, 10},
                                         {5, 9},
                                         {8, 9},
                                         {8, 9},
                                         {6, 10},
                                         {3, 6},
                                         {2, 7},
                                         {2, 5},
                                         {5, 7},
                                         {4, 10}},
                                        54}};

tlp::Graph* layered(const LayeredDrawing& drawing) {
  tlp::Graph* graph = tlp::newGraph();
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::vector<tlp::node> nodes;
  for (const auto& [x, y] : drawing.positions) {
    nodes.push_back(graph->addNode());
    layout->setNodeValue(nodes.back(), tlp::Coord(x, y, 0));
    size->setNodeValue(nodes.back(), tlp::Size(drawing.boxWidth, 36, 1));
  }
  for (const auto& [source, target] : drawing.edges)
    graph->addEdge(nodes[source], nodes[target]);
  return graph;
}

class StructurePreserved : public ::testing::TestWithParam<RunCase> {
protected:
  static void SetUpTestSuite() { talvex_test::loadHost(); }
};

TEST_P(StructurePreserved, AfterAFullRun) {
  const RunCase& c = GetParam();
  std::unique_ptr<tlp::Graph> graph(c.make());
  auto* input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  tlp::DataSet parameters;
  parameters.set("initial layout", input);
  parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
  parameters.set("delta", c.delta);
  parameters.set("nb iterations", c.iterations);
  talvex_checker::CheckOptions options;
  if (c.crossableEvery) {
    options.crossable = selection(graph.get(), "crossable", c.crossableEvery, SIZE_MAX);
    parameters.set("crossable edges", const_cast<tlp::BooleanProperty*>(options.crossable));
  }
  if (c.bendableEvery || c.bendableFrom != SIZE_MAX) {
    options.bendable = selection(graph.get(), "bendable", c.bendableEvery, c.bendableFrom);
    parameters.set("bendable edges", const_cast<tlp::BooleanProperty*>(options.bendable));
  }

  tlp::LayoutProperty result(graph.get());
  talvex_test::RecordingProgress progress;
  std::string error;
  ASSERT_TRUE(graph->applyPropertyAlgorithm("Talvex", &result, error, &parameters, &progress))
      << error;

  // A run that left the drawing as it was would pass for nothing.
  float largestMove = 0;
  for (tlp::node n : graph->nodes())
    largestMove = std::max(largestMove, input->getNodeValue(n).dist(result.getNodeValue(n)));
  EXPECT_GT(largestMove, 0.5f);

  // Bendable edges must have been re-cut somewhere, or the case would not show bends coming
  // and going.
  if (options.bendable) {
    bool recut = false;
    for (tlp::edge e : graph->edges())
      recut |= options.bendable->getEdgeValue(e) &&
               input->getEdgeValue(e).size() != result.getEdgeValue(e).size();
    EXPECT_TRUE(recut);
  }

  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph.get(), input, &result, options);
  std::string differences;
  for (const std::string& difference : report.differences)
    differences += "\n  " + difference;
  EXPECT_TRUE(report.preserved()) << report.verdict() << "; " << report.crossingCounts()
                                  << differences;
}

INSTANTIATE_TEST_SUITE_P(
    Talvex, StructurePreserved,
    ::testing::Values(
        RunCase{"Grid100Seed1", [] { return drawing(Kind::Grid, 100, 1); }},
        RunCase{"Grid300Seed2", [] { return drawing(Kind::Grid, 300, 2); }, 0, 0, SIZE_MAX, 10,
                150},
        RunCase{"Triangulation60Seed3", [] { return drawing(Kind::Triangulation, 60, 3); }},
        RunCase{"Triangulation150Seed4", [] { return drawing(Kind::Triangulation, 150, 4); }},
        RunCase{"Tree120Seed5", [] { return drawing(Kind::Tree, 120, 5); }},
        RunCase{"Tree250Seed6", [] { return drawing(Kind::Tree, 250, 6); }, 0, 0, SIZE_MAX, 10,
                150},
        RunCase{"GridChords100Seed7", [] { return withCrossings(Kind::Grid, 100, 25, 7); }},
        RunCase{"TriangulationChords80Seed8",
                [] { return withCrossings(Kind::Triangulation, 80, 30, 8); }},
        RunCase{"TreeChords150Seed9", [] { return withCrossings(Kind::Tree, 150, 40, 9); }},
        RunCase{"TriangulationChords120Seed22",
                [] { return withCrossings(Kind::Triangulation, 120, 60, 22); }},
        RunCase{"GridChords200Seed23", [] { return withCrossings(Kind::Grid, 200, 80, 23); }},
        RunCase{"TreeChords60Seed24", [] { return withCrossings(Kind::Tree, 60, 30, 24); }},
        RunCase{"GridComponents64Seed10", [] { return gridWithComponents(64, 10); }},
        RunCase{"GridComponents144Seed11", [] { return gridWithComponents(144, 11); }},
        RunCase{"GridMixedSizes100Seed12",
                [] { return withMixedSizes(drawing(Kind::Grid, 100, 12), 12); }},
        RunCase{"TriangulationMixedSizes90Seed13",
                [] { return withMixedSizes(drawing(Kind::Triangulation, 90, 13), 13); }},
        RunCase{"GridCrossable100Seed14", [] { return drawing(Kind::Grid, 100, 14); }, 7},
        RunCase{"TriangulationChordsCrossable80Seed15",
                [] { return withCrossings(Kind::Triangulation, 80, 20, 15); }, 4},
        RunCase{"GridBends100Seed16", [] { return withBends(drawing(Kind::Grid, 100, 16), 5, 2); }},
        // Bendable edges: a small delta makes the input edges long enough to be re-cut.
        RunCase{"GridBendable100Seed17",
                [] { return withBends(drawing(Kind::Grid, 100, 17), 3, 1); }, 0, 3, SIZE_MAX, 3},
        RunCase{"TreeBendable120Seed18", [] { return drawing(Kind::Tree, 120, 18); }, 0, 2,
                SIZE_MAX, 3},
        RunCase{"TriangulationBendable80Seed19",
                [] { return drawing(Kind::Triangulation, 80, 19); }, 0, 4, SIZE_MAX, 4},
        RunCase{"GridComponentsBendable100Seed20", [] { return gridWithComponents(100, 20); }, 0, 2,
                SIZE_MAX, 3},
        // Bendable edges among crossing ones: the triangles of three edges crossing one another
        // turn inside out while the drawing settles, which changes the edges around the faces
        // that bends and nodes touch.
        RunCase{"GridBendableCrossings85Seed105",
                [] { return withCrossings(Kind::Grid, 85, 21, 105); }, 0, 2, SIZE_MAX, 5, 150},
        RunCase{"TreeBendableCrossings97Seed101",
                [] { return withCrossings(Kind::Tree, 97, 24, 101); }, 0, 2, SIZE_MAX, 5, 150},
        // The chords are the last edges: bendable chords across faces, and crossable edges.
        RunCase{"GridBendableChords100Seed21",
                [] { return withCrossings(Kind::Grid, 100, 15, 21); }, 9, 0, 180, 5},
        // Delta near the median edge length of each drawing, as a user would choose it.
        RunCase{"LayeredByDotWithContacts1", [] { return layered(layeredByDot[0]); }, 0, 0,
                SIZE_MAX, 115, 300},
        RunCase{"LayeredByDotWithContacts2", [] { return layered(layeredByDot[1]); }, 0, 0,
                SIZE_MAX, 100, 300},
        RunCase{"LayeredByDotWithContacts3", [] { return layered(layeredByDot[2]); }, 0, 0,
                SIZE_MAX, 85, 300}),
    [](const auto& info) { return info.param.name; });

} // namespace
