// Every way a run ends, through the host: a completed run and a stopped one leave a drawing with
// the input's structure in the result (a stopped one the drawing of the moment it stopped), a
// cancelled one the initial drawing; the host is shown checked drawings only, blocks that changed
// the structure are run again and counted; drawings far from the origin are treated as precisely
// as near it; a sub-graph run never writes to the rest of the root graph.
#include "Drawings.h"
#include "Host.h"
#include "PromiseFamilies.h"
#include "StructureChecker.h"
#include "Talvex.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using talvex_test::RecordingProgress;

// A progress object that also looks at the graph at every progress call, as a host redrawing
// there would.
class WatchingProgress : public RecordingProgress {
public:
  std::function<void()> atEveryCall;

protected:
  void progress_handler(int step, int max_step) override {
    if (atEveryCall)
      atEveryCall();
    RecordingProgress::progress_handler(step, max_step);
  }
};

// Node positions and bends of every element of a graph.
struct Drawing {
  std::vector<tlp::Coord> positions;
  std::vector<std::vector<tlp::Coord>> bends;

  Drawing(const tlp::Graph* graph, const tlp::LayoutProperty* layout) {
    for (tlp::node n : graph->nodes())
      positions.push_back(layout->getNodeValue(n));
    for (tlp::edge e : graph->edges())
      bends.push_back(layout->getEdgeValue(e));
  }
  bool operator==(const Drawing& o) const { return positions == o.positions && bends == o.bends; }
};

tlp::Graph* loadExample() {
  return tlp::loadGraph(TALVEX_SOURCE_DIR "/examples/cramped-network.tlp");
}

class RunEnds : public ::testing::Test {
protected:
  void SetUp() override { talvex_test::loadHost(); }

  void use(tlp::Graph* drawing) {
    graph.reset(drawing);
    input = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    crossable = graph->existProperty("crossable")
                    ? graph->getProperty<tlp::BooleanProperty>("crossable")
                    : nullptr;
    bendable = graph->existProperty("bendable")
                   ? graph->getProperty<tlp::BooleanProperty>("bendable")
                   : nullptr;
  }

  tlp::DataSet parameters(unsigned int iterations, bool rollBack = true) const {
    tlp::DataSet ds;
    ds.set("initial layout", input);
    ds.set("nb iterations", iterations);
    if (crossable != nullptr)
      ds.set("crossable edges", crossable);
    if (bendable != nullptr)
      ds.set("bendable edges", bendable);
    if (!rollBack)
      ds.set("roll-back", false);
    return ds;
  }

  bool run(tlp::Graph* on, tlp::LayoutProperty* result, tlp::DataSet& ds,
           RecordingProgress* progress = nullptr) {
    std::string error;
    return on->applyPropertyAlgorithm("Talvex", result, error, &ds, progress);
  }

  tlp::LayoutProperty* newResult() {
    return graph->getLocalProperty<tlp::LayoutProperty>("result");
  }

  talvex_checker::StructureReport structureAgainstInput(const tlp::LayoutProperty* drawing,
                                                        const tlp::LayoutProperty* before) const {
    talvex_checker::CheckOptions options;
    options.crossable = crossable;
    options.bendable = bendable;
    return talvex_checker::compareStructure(graph.get(), before, drawing, options);
  }

  std::unique_ptr<tlp::Graph> graph;
  tlp::LayoutProperty* input = nullptr;
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* bendable = nullptr;
};

unsigned int rollBacksOf(const tlp::DataSet& ds) {
  unsigned int rollBacks = 0;
  EXPECT_EQ(ds.getTypeName("RollBacks"), std::string(typeid(unsigned int).name()));
  EXPECT_TRUE(ds.get("RollBacks", rollBacks));
  return rollBacks;
}

TEST_F(RunEnds, StoppedRunKeepsTheDrawingOfTheMomentItStopped) {
  use(loadExample());
  const Drawing before(graph.get(), input);
  // Without checks the result is the working drawing at every progress call: the trajectory.
  std::vector<Drawing> trajectory;
  {
    tlp::LayoutProperty* result = newResult();
    tlp::DataSet ds = parameters(40, false);
    WatchingProgress progress;
    progress.atEveryCall = [&] { trajectory.emplace_back(graph.get(), result); };
    ASSERT_TRUE(run(graph.get(), result, ds, &progress));
    ASSERT_EQ(trajectory.size(), 41u);
    EXPECT_FALSE(trajectory[4] == trajectory[5]);
    graph->delLocalProperty("result");
  }
  // Steps between refreshes, where bends used to lag behind their nodes, and steps after one.
  for (int stopAt : {5, 8, 13, 27}) {
    SCOPED_TRACE(stopAt);
    for (bool rollBack : {true, false}) {
      SCOPED_TRACE(rollBack);
      tlp::LayoutProperty* result = newResult();
      tlp::DataSet ds = parameters(40, rollBack);
      RecordingProgress progress;
      progress.answer = tlp::TLP_STOP;
      progress.answerAtCall = stopAt;
      EXPECT_TRUE(run(graph.get(), result, ds, &progress));
      EXPECT_TRUE(Drawing(graph.get(), result) == trajectory[stopAt - 1]);
      const talvex_checker::StructureReport report = structureAgainstInput(result, input);
      EXPECT_TRUE(report.preserved()) << report.verdict();
      EXPECT_EQ(rollBacksOf(ds), 0u);
      EXPECT_TRUE(Drawing(graph.get(), input) == before);
      graph->delLocalProperty("result");
    }
  }
}

TEST_F(RunEnds, CancelledRunPutsTheInitialDrawingBackAndFails) {
  use(loadExample());
  const Drawing before(graph.get(), input);
  const unsigned int iterations = 30;
  // The last call is the one after the last iteration.
  for (int cancelAt : {3, 15, static_cast<int>(iterations) + 1}) {
    SCOPED_TRACE(cancelAt);
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(inPlace);
      tlp::LayoutProperty* result = inPlace ? input : newResult();
      tlp::DataSet ds = parameters(iterations);
      RecordingProgress progress;
      progress.answer = tlp::TLP_CANCEL;
      progress.answerAtCall = cancelAt;
      EXPECT_FALSE(run(graph.get(), result, ds, &progress));
      EXPECT_EQ(progress.steps.size(), static_cast<std::size_t>(cancelAt));
      EXPECT_TRUE(Drawing(graph.get(), result) == before);
      EXPECT_FALSE(ds.exists("TotalTime"));
      if (!inPlace)
        graph->delLocalProperty("result");
    }
  }
}

// On dense drawings with crossings (40 unit nodes uniform in a 100 x 100 square with 60
// straight edges, hundreds of crossings; and 60 nodes with every fifth edge bendable and every
// seventh crossable) the result keeps the structure and the host sees only drawings with the
// input's structure. The movement limits keep these drawings by themselves, with the checks and
// without: the net has nothing to roll back there and stays idle.
TEST_F(RunEnds, DenseDrawingsKeepTheStructureWithAndWithoutTheChecks) {
  unsigned int rollBacksSeen = 0;
  unsigned int changedWithoutChecks = 0;
  const std::vector<std::pair<std::string, unsigned int>> cases = {
      {"dense-40", 1}, {"dense-40", 2}, {"dense-40", 3}, {"dense-flexible", 1}};
  for (const auto& [family, seed] : cases) {
    SCOPED_TRACE(family + " " + std::to_string(seed));
    const talvex_drawings::DrawingFamily& drawings = talvex_drawings::drawingFamily(family);
    use(drawings.make(drawings.usualNodeCount, seed).graph.release());
    tlp::LayoutProperty* result = newResult();
    tlp::DataSet ds = parameters(150);
    WatchingProgress progress;
    unsigned int changedAtCalls = 0;
    progress.atEveryCall = [&] {
      changedAtCalls += !structureAgainstInput(result, input).preserved();
    };
    ASSERT_TRUE(run(graph.get(), result, ds, &progress));
    EXPECT_EQ(changedAtCalls, 0u);
    const talvex_checker::StructureReport report = structureAgainstInput(result, input);
    EXPECT_TRUE(report.preserved()) << report.verdict();
    rollBacksSeen += rollBacksOf(ds);

    tlp::LayoutProperty* unchecked = graph->getLocalProperty<tlp::LayoutProperty>("unchecked");
    tlp::DataSet off = parameters(150, false);
    ASSERT_TRUE(run(graph.get(), unchecked, off));
    EXPECT_EQ(rollBacksOf(off), 0u);
    changedWithoutChecks += !structureAgainstInput(unchecked, input).preserved();
  }
  EXPECT_EQ(changedWithoutChecks, 0u);
  EXPECT_EQ(rollBacksSeen, 0u);
}

// A drawing some 3e7 wide, where single precision has a step of about 2, with a bendable edge
// that its neighbour touches: every block may open contacts within the checker's slack, and
// blocks compared only with the one before them added that slack up to crossings the input never
// had. Checked against the input, the run rolls back and keeps the input's structure.
TEST_F(RunEnds, SlackOfContactsDoesNotAddUpOverBlocks) {
  use(tlp::loadGraph(TALVEX_SOURCE_DIR "/fuzz/regressions/drawings/structure-change-10.tlp"));
  ASSERT_TRUE(graph);
  tlp::LayoutProperty* result = newResult();
  tlp::DataSet ds = parameters(19);
  ds.set("delta", 1.0);
  ds.set("gamma", 10.0);
  ds.set("strength", graph->getProperty<tlp::DoubleProperty>("strength"));
  ASSERT_TRUE(run(graph.get(), result, ds));
  const talvex_checker::StructureReport report = structureAgainstInput(result, input);
  EXPECT_TRUE(report.preserved()) << report.verdict();
  EXPECT_GT(rollBacksOf(ds), 0u);
}

// A planar drawing 100 wide whose coordinates are multiples of 1/16, run at the origin and moved
// by 2^19, where single precision has a step of 1/16: both runs work on the same centred
// drawing, so their results differ by the move and the final rounding only.
TEST_F(RunEnds, DrawingFarFromTheOriginIsTreatedAsNearIt) {
  const float shift = 524288.0f;
  for (unsigned int seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    use(talvex_drawings::randomTriangulation(100, seed));
    for (tlp::node n : graph->nodes()) {
      const tlp::Coord p = input->getNodeValue(n);
      input->setNodeValue(
          n, tlp::Coord(std::round(p.getX() * 16) / 16, std::round(p.getY() * 16) / 16, 0));
    }
    tlp::LayoutProperty* nearOrigin = graph->getLocalProperty<tlp::LayoutProperty>("near");
    tlp::DataSet ds = parameters(100, false);
    ASSERT_TRUE(run(graph.get(), nearOrigin, ds));

    tlp::LayoutProperty* before = graph->getLocalProperty<tlp::LayoutProperty>("before");
    *before = *input;
    for (tlp::node n : graph->nodes())
      input->setNodeValue(n, input->getNodeValue(n) + tlp::Coord(shift, shift, 0));
    tlp::LayoutProperty* far = graph->getLocalProperty<tlp::LayoutProperty>("far");
    tlp::DataSet farDs = parameters(100, false);
    ASSERT_TRUE(run(graph.get(), far, farDs));
    for (tlp::node n : graph->nodes()) {
      const tlp::Coord moved = far->getNodeValue(n) - nearOrigin->getNodeValue(n);
      EXPECT_NEAR(moved.getX(), shift, 1.0 / 32) << "node " << n.id;
      EXPECT_NEAR(moved.getY(), shift, 1.0 / 32) << "node " << n.id;
    }

    tlp::LayoutProperty* checked = graph->getLocalProperty<tlp::LayoutProperty>("checked");
    tlp::DataSet checkedDs = parameters(100);
    ASSERT_TRUE(run(graph.get(), checked, checkedDs));
    const talvex_checker::StructureReport report = structureAgainstInput(checked, input);
    EXPECT_TRUE(report.preserved()) << report.verdict();
  }
}

// Moving into the frame and back rounds wherever the drawing's extent is large against a
// coordinate: points that do not move keep the input's coordinates exactly, so a run without
// iterations gives the input back.
TEST_F(RunEnds, RunWithoutIterationsGivesTheInputBackExactly) {
  use(tlp::newGraph());
  const tlp::node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  input->setNodeValue(a, tlp::Coord(0.001f, 0.3f, 0));
  input->setNodeValue(b, tlp::Coord(1e6f, 7.7f, 0));
  input->setNodeValue(c, tlp::Coord(3.1f, 1e6f + 0.5f, 0));
  input->setEdgeValue(graph->addEdge(a, b), {tlp::Coord(0.0007f, 123.456f, 0)});
  graph->addEdge(b, c);
  ASSERT_NE(RunFrame(graph.get(), *input)
                .toOutput(RunFrame(graph.get(), *input).toWorking(tlp::Coord(0.001f, 0.3f, 0))),
            tlp::Coord(0.001f, 0.3f, 0))
      << "the frame no longer rounds this point; the case shows nothing";
  for (bool rollBack : {true, false}) {
    SCOPED_TRACE(rollBack);
    tlp::LayoutProperty* result = newResult();
    tlp::DataSet ds = parameters(0, rollBack);
    ASSERT_TRUE(run(graph.get(), result, ds));
    EXPECT_TRUE(Drawing(graph.get(), result) == Drawing(graph.get(), input));
    graph->delLocalProperty("result");
  }
}

// The sub-graph holds nodes 0..3 only: its bend nodes and the crossing its two edges make get
// working ids that are root nodes outside it, which keep their positions at every progress call
// as at the end.
TEST_F(RunEnds, SubGraphRunNeverWritesToTheRestOfTheRoot) {
  use(tlp::newGraph());
  graph->getProperty<tlp::SizeProperty>("viewSize")->setAllNodeValue(tlp::Size(2, 2, 1));
  std::vector<tlp::node> nodes;
  for (int i = 0; i < 10; ++i) {
    nodes.push_back(graph->addNode());
    input->setNodeValue(nodes.back(), tlp::Coord(10.0f * i, 100.0f + i, 0));
  }
  tlp::Graph* sub = graph->addSubGraph();
  for (int i = 0; i < 4; ++i) {
    sub->addNode(nodes[i]);
    input->setNodeValue(nodes[i], tlp::Coord(i % 2 == 0 ? 0.0f : 40.0f, i < 2 ? 0.0f : 40.0f, 0));
  }
  const tlp::edge diagonal = graph->addEdge(nodes[0], nodes[3]);
  const tlp::edge antiDiagonal = graph->addEdge(nodes[1], nodes[2]);
  input->setEdgeValue(diagonal, {tlp::Coord(10, 10, 0), tlp::Coord(30, 30, 0)});
  sub->addEdge(diagonal);
  sub->addEdge(antiDiagonal);
  // Bends of a bendable edge come and go, under ever new working ids.
  bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  bendable->setEdgeValue(antiDiagonal, true);
  const Drawing outside(graph.get(), input);

  for (bool rollBack : {true, false}) {
    SCOPED_TRACE(rollBack);
    tlp::DataSet ds = parameters(40, rollBack);
    ds.set("delta", 2.0);
    WatchingProgress progress;
    unsigned int calls = 0;
    auto expectOutsideInPlace = [&] {
      const Drawing now(graph.get(), input);
      for (int i = 4; i < 10; ++i)
        EXPECT_EQ(now.positions[i], outside.positions[i]) << "node " << i << ", call " << calls;
    };
    progress.atEveryCall = [&] {
      ++calls;
      expectOutsideInPlace();
    };
    const Drawing inside(sub, input);
    ASSERT_TRUE(run(sub, input, ds, &progress));
    EXPECT_GE(calls, 41u);
    expectOutsideInPlace();
    EXPECT_FALSE(Drawing(sub, input) == inside);
  }
}

// The write-backs leave what the property holds already, bit for bit, without telling its
// observers, and write every other value, a -0 for a +0 too.
TEST(WriteBack, WritesOnlyValuesThatDiffer) {
  struct CountingListener : public tlp::Observable {
    int events = 0;
    void treatEvent(const tlp::Event&) override { ++events; }
  };
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  const tlp::node n = graph->addNode();
  const tlp::edge e = graph->addEdge(n, graph->addNode());
  tlp::LayoutProperty layout(graph.get());
  layout.setNodeValue(n, tlp::Coord(1, 0, 2));
  layout.setEdgeValue(e, {tlp::Coord(3, 4, 0)});
  CountingListener listener;
  layout.addListener(&listener);

  writeNodeValue(layout, n, tlp::Coord(1, 0, 2));
  writeEdgeValue(layout, e, {tlp::Coord(3, 4, 0)});
  EXPECT_EQ(listener.events, 0);

  writeNodeValue(layout, n, tlp::Coord(1, -0.0f, 2));
  EXPECT_TRUE(std::signbit(layout.getNodeValue(n).y()));
  EXPECT_GT(listener.events, 0);
  const int afterNode = listener.events;
  writeEdgeValue(layout, e, {tlp::Coord(3, 4, 0), tlp::Coord(5, 6, 0)});
  EXPECT_EQ(layout.getEdgeValue(e).size(), 2u);
  writeEdgeValue(layout, e, {});
  EXPECT_TRUE(layout.getEdgeValue(e).empty());
  EXPECT_GT(listener.events, afterNode);
  layout.removeListener(&listener);
}

} // namespace
