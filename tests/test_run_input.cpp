// What a run accepts through the host: every parameter read by the type it was stored with (the
// integer forms of numbers where they convert exactly), every value that cannot give a sound run
// refused with a message in the progress object's error and the graph left untouched, drawings
// with depths, and a run without "Planar Augmentation" or with its refusal.
#include "Drawings.h"
#include "Host.h"
#include "SmallDrawing.h"
#include "Talvex.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLibraryLoader.h>
#include <tulip/PluginLoaderTxt.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using talvex_test::RecordingProgress;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// A triangle with a node inside and a bent edge: small, but every kind of element is there.
class RunInput : public ::testing::Test, public talvex_test::SmallGraph {
public:
  RunInput() {
    a = addNode({0, 0, 0}, tlp::Size(2, 2, 1));
    b = addNode({40, 0, 0}, tlp::Size(2, 2, 1));
    c = addNode({20, 30, 0}, tlp::Size(3, 1, 1));
    inside = addNode({20, 10, 0});
    addEdge(a, b);
    addEdge(b, c);
    bent = addEdge(c, a, {tlp::Coord(5, 20, 0)});
    addEdge(a, inside);
    selection = graph->getProperty<tlp::BooleanProperty>("selection");
    strength = graph->getProperty<tlp::DoubleProperty>("strength");
    strength->setAllNodeValue(1.0);
    strength->setAllEdgeValue(1.0);
    result = graph->getLocalProperty<tlp::LayoutProperty>("result");
    result->setAllNodeValue(tlp::Coord(-7, -7, -7));
  }

  // Parameters that make a valid run of a few iterations.
  tlp::DataSet validParameters() {
    tlp::DataSet ds;
    ds.set("initial layout", layout);
    ds.set("size", size);
    ds.set("delta", 10.0);
    ds.set("gamma", 10.0);
    ds.set("nb iterations", 25u);
    ds.set("crossable edges", selection);
    ds.set("strength", strength);
    return ds;
  }

  bool run(tlp::DataSet& ds, std::string& error) {
    RecordingProgress progress;
    return graph->applyPropertyAlgorithm("Talvex", result, error, &ds, &progress);
  }

  std::vector<tlp::Coord> positions(const tlp::LayoutProperty* property) const {
    std::vector<tlp::Coord> all;
    for (tlp::node n : graph->nodes())
      all.push_back(property->getNodeValue(n));
    for (tlp::edge e : graph->edges())
      for (const tlp::Coord& bend : property->getEdgeValue(e))
        all.push_back(bend);
    return all;
  }

  tlp::node a, b, c, inside;
  tlp::edge bent;
  tlp::BooleanProperty* selection;
  tlp::DoubleProperty* strength;
  tlp::LayoutProperty* result;
};

// Each case spoils one thing of a valid run; the run must fail, say why, and leave the drawing
// and the result property as they were.
TEST_F(RunInput, RefusesWhatCannotGiveASoundRunWithAMessage) {
  struct Case {
    std::string label;
    std::function<void(RunInput&, tlp::DataSet&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"delta as a boolean", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", true); },
       "\"delta\" must be a number, not a value of type bool"},
      {"delta as a text", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", std::string("10")); },
       "\"delta\" must be a number, not a value of type std::"},
      {"delta negative", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", -1.0); },
       "\"delta\" must be a finite number greater than 0, not -1"},
      {"delta 0 as an int", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", 0); },
       "\"delta\" must be a finite number greater than 0, not 0"},
      {"delta not a number", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", double(nan)); },
       "\"delta\" must be a finite number greater than 0"},
      {"delta infinite", [](RunInput&, tlp::DataSet& ds) { ds.set("delta", double(inf)); },
       "\"delta\" must be a finite number greater than 0, not inf"},
      {"delta a long without exact double",
       [](RunInput&, tlp::DataSet& ds) { ds.set("delta", (1L << 53) + 1); },
       "\"delta\" (9007199254740993) has no exact floating-point value"},
      {"gamma negative", [](RunInput&, tlp::DataSet& ds) { ds.set("gamma", -0.5); },
       "\"gamma\" must be a finite number of 0 or more, not -0.5"},
      {"gamma infinite", [](RunInput&, tlp::DataSet& ds) { ds.set("gamma", double(inf)); },
       "\"gamma\" must be a finite number of 0 or more, not inf"},
      {"iterations negative int", [](RunInput&, tlp::DataSet& ds) { ds.set("nb iterations", -1); },
       "\"nb iterations\" must be a whole number of 0 or more, not -1"},
      {"iterations as a double", [](RunInput&, tlp::DataSet& ds) { ds.set("nb iterations", 30.0); },
       "\"nb iterations\" must be a whole number, not a value of type double"},
      {"iterations beyond the progress steps",
       [](RunInput&, tlp::DataSet& ds) { ds.set("nb iterations", 2147483648u); },
       "\"nb iterations\" must be at most 2147483647, not 2147483648"},
      {"initial layout of another class",
       [](RunInput& t, tlp::DataSet& ds) { ds.set("initial layout", t.size); },
       "\"initial layout\" must be a tlp::LayoutProperty*, not a value of type tlp::SizeProperty*"},
      {"size of another class", [](RunInput& t, tlp::DataSet& ds) { ds.set("size", t.layout); },
       "\"size\" must be a tlp::SizeProperty*, not a value of type tlp::LayoutProperty*"},
      {"crossable edges of another class",
       [](RunInput& t, tlp::DataSet& ds) { ds.set("crossable edges", t.strength); },
       "\"crossable edges\" must be a tlp::BooleanProperty*"},
      {"strength of another class",
       [](RunInput& t, tlp::DataSet& ds) { ds.set("strength", t.selection); },
       "\"strength\" must be a tlp::DoubleProperty*"},
      {"node position not finite",
       [](RunInput& t, tlp::DataSet&) {
         t.layout->setNodeValue(t.inside, {20, nan, 0});
       },
       "node 3 has a position that is not finite"},
      {"node depth infinite",
       [](RunInput& t, tlp::DataSet&) {
         t.layout->setNodeValue(t.inside, {20, 10, inf});
       },
       "node 3 has a position that is not finite"},
      {"bend infinite",
       [](RunInput& t, tlp::DataSet&) { t.layout->setEdgeValue(t.bent, {tlp::Coord(inf, 20, 0)}); },
       "edge 2 has a bend that is not finite"},
      {"size negative",
       [](RunInput& t, tlp::DataSet&) { t.size->setNodeValue(t.c, tlp::Size(3, -1, 1)); },
       "node 2 has a size that is negative or not finite"},
      {"size not a number",
       // (A value that differs from the default in a not-a-number only is stored as the default.)
       [](RunInput& t, tlp::DataSet&) { t.size->setNodeValue(t.c, tlp::Size(nan, 2, 1)); },
       "node 2 has a size that is negative or not finite"},
      {"node strength negative",
       [](RunInput& t, tlp::DataSet&) { t.strength->setNodeValue(t.b, -2.0); },
       "the strength of node 1 must be a finite number of 0 or more, not -2"},
      {"edge strength infinite",
       [](RunInput& t, tlp::DataSet&) { t.strength->setEdgeValue(t.bent, double(inf)); },
       "the strength of edge 2 must be a finite number of 0 or more, not inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<tlp::Coord> drawing = positions(layout);
    const std::vector<tlp::Coord> resultBefore = positions(result);
    tlp::DataSet ds = validParameters();
    c.spoil(*this, ds);
    const std::vector<tlp::Coord> spoiled = positions(layout);
    std::string error;
    EXPECT_FALSE(run(ds, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.rfind("Talvex: ", 0), 0u) << error;
    EXPECT_EQ(positions(layout), spoiled);
    EXPECT_EQ(positions(result), resultBefore);
    EXPECT_FALSE(ds.exists("TotalTime"));
    // Put the drawing back for the next case.
    for (tlp::node n : graph->nodes())
      layout->setNodeValue(n, drawing[n.id]);
    layout->setEdgeValue(bent, {tlp::Coord(5, 20, 0)});
    size->setNodeValue(this->c, tlp::Size(3, 1, 1));
    strength->setAllNodeValue(1.0);
    strength->setAllEdgeValue(1.0);
  }
}

// The standard properties stand in for absent parameters; one of another class under the
// standard name (an importer of another format may make one) leaves nothing to read the drawing
// from.
TEST_F(RunInput, RefusesAStandardPropertyOfAnotherClass) {
  graph->delLocalProperty("viewSize");
  graph->getLocalProperty<tlp::DoubleProperty>("viewSize");
  std::string error;
  EXPECT_FALSE(graph->applyPropertyAlgorithm("Talvex", result, error, nullptr, nullptr));
  EXPECT_EQ(error, "Talvex: the graph's property \"viewSize\" is of type double, not size");
}

// Without a parameter set the host gives the run no result property either.
TEST_F(RunInput, RunWithoutAResultPropertySaysSo) {
  RecordingProgress progress;
  tlp::AlgorithmContext context(graph, nullptr, &progress);
  Talvex talvex(&context);
  EXPECT_FALSE(talvex.run());
  EXPECT_EQ(progress.getError(), "Talvex: no result property to write the layout into");
}

// Numbers may come as the integers a caller naturally writes: the run is the same as with the
// declared types.
TEST_F(RunInput, AcceptsTheIntegerFormsOfNumbers) {
  struct Form {
    std::string label;
    std::function<void(tlp::DataSet&)> set;
  };
  const std::vector<Form> forms = {
      {"declared types", [](tlp::DataSet&) {}},
      {"int delta and gamma, int count",
       [](tlp::DataSet& ds) {
         ds.set("delta", 10);
         ds.set("gamma", 10);
         ds.set("nb iterations", 25);
       }},
      {"unsigned delta, long gamma, long count",
       [](tlp::DataSet& ds) {
         ds.set("delta", 10u);
         ds.set("gamma", 10L);
         ds.set("nb iterations", 25L);
       }},
      {"float delta, unsigned long count",
       [](tlp::DataSet& ds) {
         ds.set("delta", 10.0f);
         ds.set("nb iterations", 25UL);
       }},
  };
  std::vector<tlp::Coord> expected;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.label);
    tlp::DataSet ds = validParameters();
    form.set(ds);
    std::string error;
    ASSERT_TRUE(run(ds, error)) << error;
    if (expected.empty())
      expected = positions(result);
    EXPECT_EQ(positions(result), expected);
  }
  EXPECT_NE(expected, positions(layout)) << "the run moved nothing";
}

// A point of size 0 is a drawing a user may have (hidden nodes, junctions); strengths of 0 turn
// the forces of an element off. Both are run, and their bendable edges stay bounded.
TEST_F(RunInput, RunsNodesOfSizeZeroAndStrengthsOfZero) {
  size->setNodeValue(inside, tlp::Size(0, 0, 0));
  strength->setNodeValue(b, 0.0);
  strength->setEdgeValue(bent, 0.0);
  selection->setAllEdgeValue(false);
  tlp::BooleanProperty* bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  bendable->setAllEdgeValue(true);
  tlp::DataSet ds = validParameters();
  ds.set("bendable edges", bendable);
  ds.set("nb iterations", 100u);
  std::string error;
  ASSERT_TRUE(run(ds, error)) << error;
  for (const tlp::Coord& p : positions(result))
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z())) << p;
}

// Positions with a depth: the layout works in the plane, so every node keeps its depth and
// every coordinate stays finite, on a drawing large enough for the forces to pile up over a
// full run.
TEST(RunWithDepths, NodesKeepTheirDepths) {
  talvex_test::loadHost();
  struct Case {
    std::string label;
    std::function<float(unsigned int)> depth;
    unsigned int bends;
  };
  const std::vector<Case> cases = {
      {"one node slightly above", [](unsigned int id) { return id == 0 ? 0.001f : 0.0f; }, 0},
      {"every node at its own depth", [](unsigned int id) { return float(id % 7) - 3.0f; }, 0},
      {"bends at depth", [](unsigned int id) { return id % 2 ? 50.0f : 0.0f; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<tlp::Graph> graph(talvex_drawings::jitteredGrid(36, 3));
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    if (c.bends > 0) {
      talvex_drawings::addBends(graph.get(), 3, c.bends);
      for (tlp::edge e : graph->edges()) {
        std::vector<tlp::Coord> bends = layout->getEdgeValue(e);
        for (tlp::Coord& bend : bends)
          bend.setZ(c.depth(e.id));
        layout->setEdgeValue(e, bends);
      }
    }
    for (tlp::node n : graph->nodes()) {
      tlp::Coord p = layout->getNodeValue(n);
      p.setZ(c.depth(n.id));
      layout->setNodeValue(n, p);
    }
    tlp::LayoutProperty result(graph.get());
    std::string error;
    ASSERT_TRUE(graph->applyPropertyAlgorithm("Talvex", &result, error, nullptr, nullptr)) << error;
    bool moved = false;
    for (tlp::node n : graph->nodes()) {
      const tlp::Coord& before = layout->getNodeValue(n);
      const tlp::Coord& after = result.getNodeValue(n);
      EXPECT_EQ(after.z(), before.z()) << "node " << n.id;
      EXPECT_TRUE(std::isfinite(after.x()) && std::isfinite(after.y())) << "node " << n.id;
      moved = moved || after.x() != before.x() || after.y() != before.y();
    }
    for (tlp::edge e : graph->edges())
      for (const tlp::Coord& bend : result.getEdgeValue(e))
        EXPECT_TRUE(std::isfinite(bend.x()) && std::isfinite(bend.y()) && bend.z() == 0.0f)
            << "edge " << e.id << ": " << bend;
    EXPECT_TRUE(moved);
  }
}

// The regions come from "Planar Augmentation"; when it refuses the drawing the run cannot go on.
TEST(RunWithoutRegions, RefusalOfPlanarAugmentationFailsTheRunWithItsReason) {
  talvex_test::SmallGraph drawing;
  const tlp::node a = drawing.addNode({0, 0, 0});
  const tlp::node b = drawing.addNode({10, 0, 0});
  drawing.addEdge(a, b);
  // The run's own checks refuse such a position before; the engine is called directly here.
  drawing.layout->setNodeValue(b, tlp::Coord(nan, 5, 0));
  RecordingProgress progress;
  tlp::DataSet ds;
  tlp::AlgorithmContext context(drawing.graph, &ds, &progress);
  Talvex talvex(&context);
  EXPECT_FALSE(talvex.mainProcedure(drawing.graph, drawing.layout, drawing.size, 10, 10, 20,
                                    nullptr, nullptr, nullptr));
  EXPECT_EQ(progress.getError().rfind("Talvex: \"Planar Augmentation\" could not make the "
                                      "drawing plane",
                                      0),
            0u)
      << progress.getError();
  EXPECT_NE(progress.getError().find("Planar Augmentation: "), std::string::npos)
      << "its own reason follows: " << progress.getError();
  EXPECT_TRUE(progress.steps.empty());
  EXPECT_FALSE(ds.exists("TotalTime"));
  EXPECT_EQ(drawing.graph->numberOfNodes(), 2u);
}

// In a process where only "Talvex" is loaded: exits 0 when the run fails and names the missing
// plug-in.
void runWithoutPlanarAugmentationAndExit() {
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  tlp::PluginLoaderTxt loader;
  tlp::PluginLibraryLoader::loadPluginLibrary(
      std::string(TALVEX_BUILD_PLUGIN_DIR) + "/libTalvex-5.4.0.so", &loader);
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  graph->addNode();
  graph->addNode();
  graph->getProperty<tlp::LayoutProperty>("viewLayout")
      ->setNodeValue(graph->nodes()[1], tlp::Coord(10, 0, 0));
  tlp::LayoutProperty result(graph.get());
  std::string error;
  const bool ran = graph->applyPropertyAlgorithm("Talvex", &result, error, nullptr, nullptr);
  std::exit(!ran && error == "Talvex: the plug-in \"Planar Augmentation\" is not loaded; it "
                             "finds the regions of the drawing that the nodes keep to"
                ? 0
                : 1);
}

TEST(RunWithoutRegionsDeathTest, MissingPlanarAugmentationFailsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithoutPlanarAugmentationAndExit(), ::testing::ExitedWithCode(0), "");
}

// The cooling counts in unsigned integers: counts beyond the range of int give the temperature
// of their own iteration.
TEST(SetTemperature, CountsBeyondTheRangeOfInt) {
  talvex_test::SmallDrawing drawing;
  drawing.addNode({0, 0, 0});
  drawing.addNode({10, 0, 0});
  drawing.build(10, 10);
  const unsigned int total = 3000000000u;
  drawing.data->setTemperature(0, total);
  EXPECT_DOUBLE_EQ(drawing.data->temperature, 1.0);
  drawing.data->setTemperature(total - 1, total);
  EXPECT_DOUBLE_EQ(drawing.data->temperature, 1.0 / total);
  drawing.data->setTemperature(total / 2, total);
  EXPECT_DOUBLE_EQ(drawing.data->maxMovement, 25.0);
}

} // namespace
