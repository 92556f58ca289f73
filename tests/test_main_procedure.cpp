// Whole runs through the host: parameter fall-backs, iteration counts with their comments and
// progress steps, repeated blocks when the nodes cannot grow, cancel and stop, and what a run
// leaves behind in the graph and in the result property.
#include "Host.h"
#include "SmallDrawing.h"
#include "Talvex.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginContext.h>
#include <tulip/SizeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using talvex_test::RecordingProgress;
using Steps = std::vector<std::pair<int, int>>;
using Bends = std::vector<tlp::Coord>;

// A snapshot by value of one layout property, so it outlives the property it was taken from. The
// two vectors hold no ids: entry k belongs to the k-th node or edge of the graph, so two snapshots
// can be compared only while the graph keeps its elements in the same order.
struct Drawing {
  std::vector<tlp::Coord> positions;
  std::vector<Bends> bends;
  bool operator==(const Drawing& o) const { return positions == o.positions && bends == o.bends; }
  bool operator!=(const Drawing& o) const { return !(*this == o); }
};

// GoogleTest finds this overload by argument-dependent lookup when a comparison of two drawings
// fails, so it has to stay in the namespace of Drawing. Without it the failure message would show
// raw bytes.
void PrintTo(const Drawing& drawing, std::ostream* os) {
  *os << "{ positions:";
  for (const tlp::Coord& c : drawing.positions)
    *os << " (" << c << ")";
  *os << "; bends:";
  for (const Bends& bends : drawing.bends) {
    *os << " [";
    for (const tlp::Coord& c : bends)
      *os << " (" << c << ")";
    *os << " ]";
  }
  *os << " }";
}

// GoogleTest constructs a fresh fixture for each test, so graph, layout and size, inherited from
// SmallGraph, carry nothing over from one test to the next. Loops inside one test do share them
// and must clean up after themselves.
class MainProcedure : public ::testing::Test, protected talvex_test::SmallGraph {
protected:
  // Nodes are squares of side 2 unless a test says otherwise.
  tlp::node addNode(float x, float y, float side = 2.0f) {
    // The qualified name is needed because this overload hides the one in the base class.
    return SmallGraph::addNode({x, y, 0.0f}, tlp::Size(side, side, 1.0f));
  }

  // Four nodes: a path whose first edge has a bend off the straight line, and a node beside the
  // path close enough to feel its segments.
  void buildBentPath() {
    tlp::node a = addNode(0, 0);
    tlp::node b = addNode(40, 0);
    tlp::node c = addNode(80, 10);
    tlp::node d = addNode(45, 12);
    // The bend at (20, 15) lies 15 above the straight line from (0, 0) to (40, 0). It gives the
    // run a bend that can move, which several tests rely on when they expect the bends to differ
    // from the input.
    bentEdge = addEdge(a, b, {tlp::Coord(20, 15, 0)});
    addEdge(b, c);
    addEdge(c, d);
  }

  // Reads the values in the order of graph->nodes() and graph->edges(), whichever property is
  // passed, so drawings of different properties on the unchanged graph line up entry by entry.
  Drawing drawingOf(const tlp::LayoutProperty* property) const {
    Drawing drawing;
    for (tlp::node n : graph->nodes())
      drawing.positions.push_back(property->getNodeValue(n));
    for (tlp::edge e : graph->edges())
      drawing.bends.push_back(property->getEdgeValue(e));
    return drawing;
  }

  // Goes through the host's plugin lookup by name and returns the run's own verdict: false after a
  // cancel, true after a stop. The error text is dropped. The data set is also an output, since a
  // completed run stores its timings there, and it may be null.
  bool runTalvex(tlp::LayoutProperty* result, tlp::DataSet* parameters,
                 RecordingProgress* progress = nullptr) {
    std::string error;
    return graph->applyPropertyAlgorithm("Talvex", result, error, parameters, progress);
  }

  // getLocalProperty creates the property when the name is free and otherwise returns the one that
  // exists, values included. A loop that wants an untouched result each time therefore has to
  // delete the name at the end of its round.
  tlp::LayoutProperty* newResult(const std::string& name) {
    return graph->getLocalProperty<tlp::LayoutProperty>(name);
  }

  tlp::edge bentEdge;
};

// Names each parameter that the fall-back tests leave out. DataSet stores a value under the type
// it is given, so the iteration count must be an unsigned int, which is why literals passed to set
// elsewhere carry the suffix u.
tlp::DataSet explicitParameters(tlp::LayoutProperty* initial, tlp::SizeProperty* size, double delta,
                                double gamma, unsigned int iterations) {
  tlp::DataSet ds;
  ds.set("initial layout", initial);
  ds.set("size", size);
  ds.set("delta", delta);
  ds.set("gamma", gamma);
  ds.set("nb iterations", iterations);
  return ds;
}

// Builds the full comment list of a completed run: two opening comments, those of the cycle, then
// the closing one with the count. Calling it with an empty cycle list and taking back() yields the
// closing comment alone, which tests use to check the count or to show that a run did not
// complete.
std::vector<std::string> runComments(unsigned int iterations,
                                     const std::vector<std::string>& cycleComments) {
  std::vector<std::string> comments = {"Talvex: preprocessing.", "Talvex: starting main cycle."};
  comments.insert(comments.end(), cycleComments.begin(), cycleComments.end());
  comments.push_back("Talvex: layout calculated. (" + std::to_string(iterations) + " iterations)");
  return comments;
}

// Both ends are included: from 0 to 10 with total 10 appends eleven pairs, (0, 10) up to (10, 10).
void appendSteps(Steps& steps, int from, int to, int total) {
  for (int i = from; i <= to; ++i)
    steps.emplace_back(i, total);
}

// Returns false when a timing is missing, which is what a caller can assert on. Bad values are
// recorded as failures by the EXPECT lines but still return true. The start value -1 would fail
// the checks for 0 or more if a get succeeded without filling its variable.
bool hasTimings(const tlp::DataSet& ds) {
  double preproc = -1.0, cycle = -1.0, total = -1.0;
  if (!ds.get("PreprocTime", preproc) || !ds.get("MainCycleTime", cycle) ||
      !ds.get("TotalTime", total))
    return false;
  EXPECT_GE(preproc, 0.0);
  EXPECT_GE(cycle, 0.0);
  EXPECT_NEAR(total, preproc + cycle, 1e-9);
  return true;
}

bool isFinite(const tlp::Coord& c) {
  return std::isfinite(c.getX()) && std::isfinite(c.getY()) && std::isfinite(c.getZ());
}

} // namespace

// Each case runs twice on the same input, once with the partial set and once with the expected
// values written out. Equal drawings then show that the fall-backs are delta 10, gamma 10, 300
// iterations and the fixture's own layout and size.
TEST_F(MainProcedure, AbsentParametersFallBackOneByOne) {
  buildBentPath();
  struct Case {
    std::string label;
    std::function<tlp::DataSet()> given;
    double delta;
    double gamma;
    unsigned int iterations;
  };
  const std::vector<Case> cases = {
      {"nothing", [] { return tlp::DataSet(); }, 10.0, 10.0, 300},
      {"gamma only",
       [] {
         tlp::DataSet ds;
         ds.set("gamma", 25.0);
         return ds;
       },
       10.0, 25.0, 300},
      {"null properties and iterations",
       [] {
         tlp::DataSet ds;
         // The entry exists but holds a null pointer, which must fall back just like an absent
         // entry. The cast gives the entry the property's pointer type instead of std::nullptr_t.
         ds.set("initial layout", static_cast<tlp::LayoutProperty*>(nullptr));
         ds.set("size", static_cast<tlp::SizeProperty*>(nullptr));
         ds.set("nb iterations", 40u);
         return ds;
       },
       10.0, 10.0, 40},
      {"delta only",
       [] {
         tlp::DataSet ds;
         ds.set("delta", 4.0);
         return ds;
       },
       4.0, 10.0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tlp::LayoutProperty* fallBack = newResult("fallBack");
    tlp::DataSet given = c.given();
    RecordingProgress progress;
    ASSERT_TRUE(runTalvex(fallBack, &given, &progress));
    // The closing comment contains the iteration count, so this checks the count without listing
    // the comments of the cycle.
    EXPECT_EQ(progress.comments.back(), runComments(c.iterations, {}).back());

    tlp::LayoutProperty* spelledOut = newResult("spelledOut");
    tlp::DataSet all = explicitParameters(layout, size, c.delta, c.gamma, c.iterations);
    ASSERT_TRUE(runTalvex(spelledOut, &all));
    EXPECT_EQ(drawingOf(fallBack), drawingOf(spelledOut));
    // Both names are reused by the next case, which would otherwise start from properties still
    // holding this case's drawing.
    graph->delLocalProperty("fallBack");
    graph->delLocalProperty("spelledOut");
  }
}

TEST_F(MainProcedure, RunWithoutParameterSetUsesTheStandardProperties) {
  buildBentPath();
  tlp::LayoutProperty* result = newResult("out");
  RecordingProgress progress;
  ASSERT_TRUE(runTalvex(result, nullptr, &progress));
  // The last progress step equals the total, so the pair (300, 300) shows both the default count
  // and that the run went to its end.
  EXPECT_EQ(progress.steps.back(), std::make_pair(300, 300));

  tlp::LayoutProperty* spelledOut = newResult("spelledOut");
  tlp::DataSet all = explicitParameters(layout, size, 10.0, 10.0, 300);
  ASSERT_TRUE(runTalvex(spelledOut, &all));
  EXPECT_EQ(drawingOf(result), drawingOf(spelledOut));
}

// One parameter changes at a time against the reference at (10, 10), so a difference can be put
// down to that parameter. The first check excludes a run that leaves the input as it is, for which
// the others would mean little.
TEST_F(MainProcedure, ParametersShapeTheDrawing) {
  buildBentPath();
  auto drawingWith = [&](double delta, double gamma) {
    tlp::LayoutProperty* result = newResult("out");
    tlp::DataSet ds = explicitParameters(layout, size, delta, gamma, 60);
    // EXPECT is used because ASSERT returns without a value and would not compile in a lambda that
    // returns a Drawing.
    EXPECT_TRUE(runTalvex(result, &ds));
    Drawing drawing = drawingOf(result);
    graph->delLocalProperty("out");
    return drawing;
  };
  const Drawing reference = drawingWith(10.0, 10.0);
  EXPECT_NE(reference, drawingOf(layout));
  EXPECT_NE(drawingWith(20.0, 10.0), reference);
  EXPECT_NE(drawingWith(10.0, 25.0), reference);
}

TEST_F(MainProcedure, MissingStandardPropertiesAreCreated) {
  tlp::node a = graph->addNode();
  tlp::node b = graph->addNode();
  graph->addEdge(a, b);
  // Both properties are removed before the run, and the data set below gives neither, so the run
  // has to create them itself. The nodes have no positions of their own, hence the check for
  // finite results.
  graph->delLocalProperty("viewLayout");
  graph->delLocalProperty("viewSize");
  tlp::LayoutProperty* result = newResult("out");
  tlp::DataSet ds;
  ds.set("nb iterations", 20u);
  EXPECT_TRUE(runTalvex(result, &ds));
  EXPECT_TRUE(graph->existLocalProperty("viewLayout"));
  EXPECT_TRUE(graph->existLocalProperty("viewSize"));
  for (tlp::node n : graph->nodes())
    EXPECT_TRUE(isFinite(result->getNodeValue(n)));
}

TEST_F(MainProcedure, InitialLayoutMayBeTheResultOrAnotherProperty) {
  buildBentPath();
  const Drawing input = drawingOf(layout);

  // The result property itself holds the drawing to improve.
  tlp::LayoutProperty* inPlace = newResult("inPlace");
  *inPlace = *layout;
  // Initial layout and result are the same property here, so the run reads its input from the
  // place it later writes to. The last check of the test demands the same drawing as when the two
  // are separate.
  tlp::DataSet sameDs = explicitParameters(inPlace, size, 10.0, 10.0, 50);
  ASSERT_TRUE(runTalvex(inPlace, &sameDs));

  // Another property holds it: it is copied, never changed.
  tlp::LayoutProperty* copied = newResult("copied");
  tlp::DataSet otherDs = explicitParameters(layout, size, 10.0, 10.0, 50);
  ASSERT_TRUE(runTalvex(copied, &otherDs));

  EXPECT_EQ(drawingOf(layout), input);
  EXPECT_NE(drawingOf(copied), input);
  EXPECT_EQ(drawingOf(inPlace), drawingOf(copied));
}

// The step is reported once before the first iteration and once after each, so n iterations give n
// + 1 steps, and 0 iterations give the single step (0, 0). A cycle comment appears at iteration 10
// of 11 but not at 10 of 10: reaching the last iteration brings the closing comment instead.
TEST_F(MainProcedure, IterationCountsDecideRefreshesCommentsAndSteps) {
  buildBentPath();
  const Drawing input = drawingOf(layout);
  struct Case {
    unsigned int iterations;
    std::vector<std::string> cycleComments;
    Steps steps;
  };
  Steps ten, eleven;
  appendSteps(ten, 0, 10, 10);
  appendSteps(eleven, 0, 11, 11);
  const std::vector<Case> cases = {
      {0, {}, {{0, 0}}},
      {10, {}, ten},
      {11, {"Talvex: iteration 10 of 11"}, eleven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iterations);
    tlp::LayoutProperty* result = newResult("out");
    tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, c.iterations);
    RecordingProgress progress;
    ASSERT_TRUE(runTalvex(result, &ds, &progress));
    EXPECT_EQ(progress.comments, runComments(c.iterations, c.cycleComments));
    EXPECT_EQ(progress.steps, c.steps);
    EXPECT_TRUE(hasTimings(ds));

    const Drawing output = drawingOf(result);
    ASSERT_EQ(output.bends.size(), input.bends.size());
    for (std::size_t k = 0; k < input.bends.size(); ++k)
      EXPECT_EQ(output.bends[k].size(), input.bends[k].size());
    // With no iterations the input must come back unchanged, positions and bends alike. That holds
    // for this input because its bend already has depth 0.
    if (c.iterations == 0)
      EXPECT_EQ(output, input);
    else
      EXPECT_NE(output.bends, input.bends); // the moved bend is written back at the end
    graph->delLocalProperty("out");
  }
}

// The block of iterations 0 to 9 runs once and is then repeated ten times, after which the run
// goes on although the node is still too small. That makes 10 + 100 + 11 = 121 progress steps, and
// the later iterations are not repeated.
TEST_F(MainProcedure, BlockIsRepeatedTenTimesWhenANodeCannotGrow) {
  // Growth per refresh is bounded by the movement limits, far below what a node this large
  // must reach at the first refresh.
  tlp::node big = addNode(0, 0, 5000.0f);
  tlp::node small = addNode(30, 0);
  addEdge(big, small);
  tlp::LayoutProperty* result = newResult("out");
  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 20);
  RecordingProgress progress;
  ASSERT_TRUE(runTalvex(result, &ds, &progress));

  // Each repeat announces iteration 0 again, hence ten equal comments before the one for iteration
  // 10.
  std::vector<std::string> cycle(10, "Talvex: iteration 0 of 20");
  cycle.push_back("Talvex: iteration 10 of 20");
  EXPECT_EQ(progress.comments, runComments(20, cycle));
  Steps steps;
  appendSteps(steps, 0, 9, 20);
  for (int repeat = 0; repeat < 10; ++repeat)
    appendSteps(steps, 0, 9, 20);
  appendSteps(steps, 10, 20, 20);
  EXPECT_EQ(progress.steps, steps);
  EXPECT_TRUE(hasTimings(ds));
  for (tlp::node n : graph->nodes())
    EXPECT_TRUE(isFinite(result->getNodeValue(n)));
}

// Cancel and stop differ in two ways: the return value, and whether the result holds the input or
// the state reached so far. They share the rest: no further progress call, no timings and no
// closing comment.
TEST_F(MainProcedure, CancelAndStopEndTheRunAtOnce) {
  buildBentPath();
  const Drawing input = drawingOf(layout);
  struct Case {
    tlp::ProgressState answer;
    int atCall;
    bool expected;
  };
  // The eleventh call reports the iteration that ends with the first refresh.
  const std::vector<Case> cases = {
      {tlp::TLP_CANCEL, 3, false},
      {tlp::TLP_STOP, 3, true},
      {tlp::TLP_CANCEL, 11, false},
      {tlp::TLP_STOP, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atCall);
    SCOPED_TRACE(c.answer);
    tlp::LayoutProperty* result = newResult("out");
    tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 30);
    RecordingProgress progress;
    progress.answer = c.answer;
    progress.answerAtCall = c.atCall;
    EXPECT_EQ(runTalvex(result, &ds, &progress), c.expected);
    // Calls are counted from 1 and the first reports step 0, so an answer at call 3 comes with
    // step 2. A size equal to atCall proves that progress was not called again afterwards.
    EXPECT_EQ(progress.steps.size(), static_cast<std::size_t>(c.atCall));
    EXPECT_FALSE(ds.exists("PreprocTime"));
    EXPECT_FALSE(ds.exists("MainCycleTime"));
    EXPECT_FALSE(ds.exists("TotalTime"));
    EXPECT_NE(progress.comments.back(), runComments(30, {}).back());

    // A stopped run keeps the nodes and bends of the moment it stopped, a cancelled one the input.
    const Drawing output = drawingOf(result);
    if (c.expected) {
      EXPECT_NE(output.positions, input.positions);
      EXPECT_NE(output.bends, input.bends);
    } else {
      EXPECT_EQ(output, input);
    }
    graph->delLocalProperty("out");
  }
}

TEST_F(MainProcedure, InputGraphIsLeftAsItWas) {
  buildBentPath();
  tlp::node e = addNode(20, -20);
  tlp::node f = addNode(60, -25);
  tlp::edge ef = addEdge(e, f, {tlp::Coord(40, -10, 0)});
  // Runs from (20, -20) to (80, 10) and passes through (40, -10), the bend of ef, so it overlaps
  // the first segment of ef. It is the one edge marked crossable below.
  tlp::edge crossing = addEdge(e, graph->nodes()[2]);
  tlp::Graph* sub = graph->addSubGraph("part");
  sub->addNode(e);
  sub->addNode(f);
  sub->addEdge(ef);
  sub->getLocalProperty<tlp::DoubleProperty>("weight");
  tlp::BooleanProperty* crossable = graph->getLocalProperty<tlp::BooleanProperty>("crossable");
  crossable->setEdgeValue(crossing, true);
  tlp::BooleanProperty* bendable = graph->getLocalProperty<tlp::BooleanProperty>("bendable");
  bendable->setAllEdgeValue(true);
  tlp::DoubleProperty* strength = graph->getLocalProperty<tlp::DoubleProperty>("strength");
  strength->setAllNodeValue(1.5);
  strength->setAllEdgeValue(0.5);

  auto propertyNames = [](tlp::Graph* g) {
    std::set<std::string> names;
    for (const std::string& name : g->getProperties())
      names.insert(name);
    return names;
  };
  // The element lists are copied by value, because a reference to the graph's own vector would be
  // compared with itself after the run and could not show a change.
  const std::vector<tlp::node> nodes = graph->nodes();
  const std::vector<tlp::edge> edges = graph->edges();
  const std::vector<tlp::node> subNodes = sub->nodes();
  const std::vector<tlp::edge> subEdges = sub->edges();
  // The result property must exist before the names are collected, or "out" would count as a
  // property left behind by the run.
  tlp::LayoutProperty* result = newResult("out");
  const std::set<std::string> rootProperties = propertyNames(graph);
  const std::set<std::string> subProperties = propertyNames(sub);

  for (tlp::ProgressState answer : {tlp::TLP_CONTINUE, tlp::TLP_CANCEL, tlp::TLP_STOP}) {
    SCOPED_TRACE(answer);
    tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 40);
    ds.set("crossable edges", crossable);
    ds.set("bendable edges", bendable);
    ds.set("strength", strength);
    RecordingProgress progress;
    progress.answer = answer;
    // A run of 40 iterations makes at least 41 progress calls, so an answer at call 25 falls in
    // the middle, while the working data is in use. The plain run uses 0, which matches no call
    // when counting starts at 1.
    progress.answerAtCall = answer == tlp::TLP_CONTINUE ? 0 : 25;
    runTalvex(result, &ds, &progress);
    EXPECT_EQ(graph->nodes(), nodes);
    EXPECT_EQ(graph->edges(), edges);
    EXPECT_EQ(sub->nodes(), subNodes);
    EXPECT_EQ(sub->edges(), subEdges);
    EXPECT_EQ(graph->numberOfSubGraphs(), 1u);
    // Counting descendants as well as direct sub-graphs also catches a working graph left deeper
    // in the hierarchy.
    EXPECT_EQ(graph->numberOfDescendantGraphs(), 1u);
    EXPECT_EQ(sub->numberOfSubGraphs(), 0u);
    EXPECT_EQ(propertyNames(graph), rootProperties);
    EXPECT_EQ(propertyNames(sub), subProperties);
  }
}

TEST_F(MainProcedure, OneNodeGraphEndsWithFinitePositions) {
  tlp::node lone = addNode(5, 7);
  tlp::LayoutProperty* result = newResult("out");
  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 30);
  ASSERT_TRUE(runTalvex(result, &ds));
  EXPECT_TRUE(isFinite(result->getNodeValue(lone)));
  EXPECT_TRUE(hasTimings(ds));
}

TEST_F(MainProcedure, EmptyGraphRunsSafely) {
  tlp::LayoutProperty* result = newResult("out");
  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 30);
  // The plugin object is run directly here, not through applyPropertyAlgorithm, so the test has to
  // put the "result" entry into the data set itself.
  ds.set("result", result);
  RecordingProgress progress;
  tlp::AlgorithmContext context(graph, &ds, &progress);
  Talvex talvex(&context);
  EXPECT_TRUE(talvex.run());
  EXPECT_TRUE(hasTimings(ds));
  // The cycle still goes through its refreshes at 10 and 20 with nothing to move. No block is
  // repeated, since there is no node that fails to grow.
  EXPECT_EQ(progress.comments,
            runComments(30, {"Talvex: iteration 10 of 30", "Talvex: iteration 20 of 30"}));
  EXPECT_EQ(graph->numberOfNodes(), 0u);
}

TEST_F(MainProcedure, RunWithoutAResultPropertyFailsWithoutWriting) {
  buildBentPath();
  const Drawing input = drawingOf(layout);
  tlp::AlgorithmContext context(graph, nullptr, nullptr);
  Talvex talvex(&context);
  // Without a data set there is no result property to write to. The run must report failure and
  // not fall back to writing into the standard layout.
  EXPECT_FALSE(talvex.run());
  EXPECT_EQ(drawingOf(layout), input);
}

TEST_F(MainProcedure, NodeAddedAfterARunWithBendsGetsTheDefaultPosition) {
  buildBentPath();
  tlp::LayoutProperty* result = newResult("out");
  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 30);
  ASSERT_TRUE(runTalvex(result, &ds));
  // The new node takes the id the bend node had in the working graph.
  tlp::node added = graph->addNode();
  // The input nodes have ids 0 to 3, so the bend worked under id 4, which the new node now gets. A
  // position left in the result under that id would show up here as the new node's position.
  EXPECT_EQ(result->getNodeValue(added), result->getNodeDefaultValue());
}

TEST_F(MainProcedure, SubGraphRunLeavesTheOtherRootNodesInPlace) {
  // The sub-graph has nodes 0..3 only: its bend nodes, and the crossing that its two edges make,
  // get working ids that are root nodes outside it.
  std::vector<tlp::node> nodes;
  for (int i = 0; i < 10; ++i)
    nodes.push_back(addNode(10.0f * i, 100.0f + i));
  tlp::Graph* sub = graph->addSubGraph();
  for (int i = 0; i < 4; ++i) {
    sub->addNode(nodes[i]);
    // Puts the first four nodes on the corners (0, 0), (40, 0), (0, 40) and (40, 40). The edges
    // 0-3 and 1-2 then cross at (20, 20), while nodes 4 to 9 stay in their row near y = 100.
    layout->setNodeValue(nodes[i], tlp::Coord(i % 2 == 0 ? 0.0f : 40.0f, i < 2 ? 0.0f : 40.0f, 0));
  }
  tlp::edge diagonal = graph->addEdge(nodes[0], nodes[3]);
  tlp::edge antiDiagonal = graph->addEdge(nodes[1], nodes[2]);
  layout->setEdgeValue(diagonal, {tlp::Coord(10, 10, 0), tlp::Coord(30, 30, 0)});
  sub->addEdge(diagonal);
  sub->addEdge(antiDiagonal);
  std::vector<tlp::Coord> outside;
  for (int i = 4; i < 10; ++i)
    outside.push_back(layout->getNodeValue(nodes[i]));

  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 30);
  std::string error;
  // The algorithm runs on the sub-graph but writes into a property of the root, which also holds
  // values for nodes the sub-graph lacks. Values written under working ids would overwrite those
  // nodes.
  ASSERT_TRUE(sub->applyPropertyAlgorithm("Talvex", layout, error, &ds));
  for (int i = 4; i < 10; ++i)
    EXPECT_EQ(layout->getNodeValue(nodes[i]), outside[i - 4]) << "node " << i;
}

// The bends reach the result in the order of their chain, each in the plane (depth 0), also
// when the input bends had depths and no refresh happened.
TEST_F(MainProcedure, BendsAreWrittenBackInChainOrderAtDepthZero) {
  tlp::node a = addNode(0, 0);
  tlp::node b = addNode(60, 0);
  const std::vector<tlp::Coord> bends = {tlp::Coord(10, 20, 3), tlp::Coord(30, 25, -2),
                                         tlp::Coord(50, 20, 7)};
  tlp::edge e = addEdge(a, b, bends);
  tlp::LayoutProperty* result = newResult("out");
  // With 0 iterations no force moves the bends, so x and y must match exactly and the change of
  // depth comes from the writing back alone.
  tlp::DataSet ds = explicitParameters(layout, size, 10.0, 10.0, 0);
  ASSERT_TRUE(runTalvex(result, &ds));
  const std::vector<tlp::Coord>& written = result->getEdgeValue(e);
  ASSERT_EQ(written.size(), bends.size());
  for (std::size_t k = 0; k < bends.size(); ++k) {
    EXPECT_EQ(written[k].x(), bends[k].x()) << "bend " << k;
    EXPECT_EQ(written[k].y(), bends[k].y()) << "bend " << k;
    EXPECT_EQ(written[k].z(), 0.0f) << "bend " << k;
  }
}

// "initial layout" and "size" other than the standard properties are what the run reads: the
// same drawing held in other properties gives the same result, and the standard properties,
// holding another drawing, play no part.
TEST_F(MainProcedure, InitialLayoutAndSizeComeFromTheGivenProperties) {
  buildBentPath();
  tlp::LayoutProperty* drawn = graph->getLocalProperty<tlp::LayoutProperty>("drawn");
  tlp::SizeProperty* sides = graph->getLocalProperty<tlp::SizeProperty>("sides");
  *drawn = *layout;
  *sides = *size;
  // One node gets side 9 instead of 2, so the sizes are not uniform. Copying them back into size
  // makes both pairs of properties describe the same drawing for the first run.
  sides->setNodeValue(graph->nodes()[3], tlp::Size(9, 9, 1));
  *size = *sides;
  tlp::LayoutProperty* standardResult = newResult("standard");
  tlp::DataSet standard = explicitParameters(layout, size, 10.0, 10.0, 40);
  ASSERT_TRUE(runTalvex(standardResult, &standard));

  // The standard properties now hold another drawing.
  for (tlp::node n : graph->nodes())
    layout->setNodeValue(n, layout->getNodeValue(n) + tlp::Coord(0, 3.0f * n.id, 0));
  size->setAllNodeValue(tlp::Size(1, 1, 1));
  tlp::LayoutProperty* givenResult = newResult("given");
  tlp::DataSet given = explicitParameters(drawn, sides, 10.0, 10.0, 40);
  ASSERT_TRUE(runTalvex(givenResult, &given));
  EXPECT_EQ(drawingOf(givenResult), drawingOf(standardResult));
  // This control run shows that the changed standard properties do lead to another drawing.
  // Without it, the equality above could hold merely because the change had no effect.
  tlp::LayoutProperty* otherResult = newResult("other");
  tlp::DataSet other = explicitParameters(layout, size, 10.0, 10.0, 40);
  ASSERT_TRUE(runTalvex(otherResult, &other));
  EXPECT_NE(drawingOf(otherResult), drawingOf(standardResult));
}

// The target F is the larger of width and height, and the grown side is the smallest of three
// bounds. For 100 x 1 at iteration 5 of 10, t is 0.5 and the bounds are 4.751, 70 and 100. The
// side becomes 4.751, below the milestone 100 * 5 / 10 = 50, so the call returns false.
TEST(ExpandNodes, GrowsWithinTheLimitsAndTheMilestones) {
  talvex_test::loadHost();
  struct Case {
    float width;
    float height;
    int iteration; // of 10
    double expectedSide;
    bool expectedMatched;
  };
  // One node alone, delta 1: every sector limit is the maximal movement 5 t, so growth is
  // bounded by 9.5 t plus the current 0.001, by (1.2 - t) F and by F.
  const std::vector<Case> cases = {
      {4.0f, 2.0f, 5, 2.8, true},      // t 0.5: (1.2 - t) F = 2.8 < 4.751
      {2.0f, 4.0f, 0, 0.8, true},      // t 1: 0.2 F, milestone 0
      {100.0f, 1.0f, 5, 4.751, false}, // bounded by the limits, milestone 50
      {0.5f, 0.25f, 9, 0.5, true},     // t 0.1: 1.2 - t > 1, so F itself
      {40.0f, 40.0f, 9, 0.951, false}, // t 0.1: 9.5 t + 0.001, milestone 36
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(c.iteration);
    std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
    tlp::LayoutProperty* layout = graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
    tlp::SizeProperty* size = graph->getLocalProperty<tlp::SizeProperty>("viewSize");
    tlp::node n = graph->addNode();
    size->setNodeValue(n, tlp::Size(c.width, c.height, 7.0f));
    tlp::AlgorithmContext context(graph.get(), nullptr, nullptr);
    Talvex talvex(&context);
    TalvexData data(graph.get(), layout, size, 1.0, 1.0, nullptr, nullptr, nullptr);
    // Declared after data because it is attached to the working graph that data provides: locals
    // are destroyed in reverse order, so the property goes first.
    tlp::SizeProperty sSize(data.sGraph);
    sSize.setAllNodeValue(initialSize);
    data.setTemperature(c.iteration, 10);

    EXPECT_EQ(talvex.expandNodes(data, &sSize), c.expectedMatched);
    const tlp::Size grown = sSize.getNodeValue(n);
    EXPECT_FLOAT_EQ(grown.getW(), static_cast<float>(c.expectedSide));
    EXPECT_EQ(grown.getW(), grown.getH());
    // The input depth is 7, yet the working size keeps depth 1: growth concerns width and height.
    EXPECT_EQ(grown.getD(), 1.0f);
    EXPECT_LE(grown.getW(), std::max(c.width, c.height));
  }
}

// At iteration 9 of 10, t is 0.1. For a target of 1 the bound (1.2 - t) F is 1.1, so the target
// itself decides and the bend node ends at exactly 1. The input nodes of side 30 are set far away
// so that they do not hold it back.
TEST(ExpandNodes, BendNodesGrowTowardsTheUnitSize) {
  talvex_test::loadHost();
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  tlp::LayoutProperty* layout = graph->getLocalProperty<tlp::LayoutProperty>("viewLayout");
  tlp::SizeProperty* size = graph->getLocalProperty<tlp::SizeProperty>("viewSize");
  tlp::node a = graph->addNode();
  tlp::node b = graph->addNode();
  size->setAllNodeValue(tlp::Size(30.0f, 30.0f, 1.0f));
  layout->setNodeValue(b, tlp::Coord(1000.0f, 0.0f, 0.0f));
  tlp::edge e = graph->addEdge(a, b);
  layout->setEdgeValue(e, {tlp::Coord(500.0f, 400.0f, 0.0f)});
  tlp::AlgorithmContext context(graph.get(), nullptr, nullptr);
  Talvex talvex(&context);
  TalvexData data(graph.get(), layout, size, 10.0, 1.0, nullptr, nullptr, nullptr);
  tlp::SizeProperty sSize(data.sGraph);
  sSize.setAllNodeValue(initialSize);
  data.setTemperature(9, 10);
  talvex.expandNodes(data, &sSize);
  const tlp::node bend = data.oEdges[e]->bends.front();
  EXPECT_EQ(sSize.getNodeValue(bend), tlp::Size(1.0f, 1.0f, 1.0f));
}

// Growth is bounded by the smallest of the node's eight sector limits: a segment below the node
// lowers the sectors facing it, and the growth follows the lowest of them.
TEST(ExpandNodes, GrowthFollowsTheSmallestOfTheEightLimits) {
  talvex_test::SmallDrawing drawing;
  const tlp::node m = drawing.addNode({0, 0, 0}, tlp::Size(100, 100, 1));
  const tlp::node left = drawing.addNode({-50, -3, 0});
  const tlp::node right = drawing.addNode({50, -3, 0});
  drawing.addEdge(left, right);
  drawing.build(1.0, 1.0);
  drawing.setWorkingSides(0.5f);
  drawing.data->setTemperature(5, 10);
  drawing.data->reset();
  // The limits must be reset first, since this call lowers them. By the distance rule tested in
  // test_movement.cpp, the segment 3 below a node of side 0.5 gives about (3 - 0.25) / 2.5 = 1.1,
  // against a start of 2.5, so the expected side is about 1.1 * 1.9 + 0.5 = 2.59.
  drawing.talvex.calculateMaxMovements(*drawing.data, drawing.sSize.get());
  const double* limits = drawing.data->limits(m);
  const double smallest = *std::min_element(limits, limits + numberOfSectors);
  // Makes sure the limits differ, as with eight equal ones the test could not tell which of them
  // the growth follows.
  ASSERT_LT(smallest, *std::max_element(limits, limits + numberOfSectors));
  drawing.talvex.expandNodes(*drawing.data, drawing.sSize.get());
  EXPECT_FLOAT_EQ(drawing.sSize->getNodeValue(m).getW(), static_cast<float>(smallest * 1.9 + 0.5));
}

TEST(RefreshGravCentre, MeanOfInputAndBendNodesInSinglePrecision) {
  talvex_test::SmallDrawing drawing;
  const tlp::node a = drawing.addNode({0.1f, 0, 0});
  const tlp::node b = drawing.addNode({0.2f, 3, 0});
  drawing.addEdge(a, b, {tlp::Coord(0.7f, 5, 0)});
  drawing.build(10, 10);
  TalvexData& data = *drawing.data;
  // A start value far off shows that the refresh replaces the old centre instead of adding to it.
  data.gravCentre = tlp::Coord(99, 99, 99);
  drawing.talvex.refreshGravCentre(data);
  // The sum is taken in float and in the order a, b, bend, because another order or precision
  // could change the last bit in the exact comparisons below. The bend counts as a third node: y
  // is (0 + 3 + 5) / 3.
  const float x = (0.1f + 0.2f + 0.7f) / 3.0f;
  EXPECT_EQ(data.gravCentre, tlp::Coord(x, 8.0f / 3.0f, 0));
  EXPECT_EQ(data.gravCentre.x(), x);
  // After a move the centre follows at the next refresh only.
  data.sLayout->setNodeValue(a, tlp::Coord(3.1f, 0, 0));
  EXPECT_EQ(data.gravCentre.x(), x);
  drawing.talvex.refreshGravCentre(data);
  EXPECT_EQ(data.gravCentre.x(), (3.1f + 0.2f + 0.7f) / 3.0f);
}

TEST(FreshNodeSizes, NodeReusingADeletedIdStartsFromTheDefaultSize) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  tlp::SizeProperty sizes(graph.get(), "");
  sizes.setAllNodeValue(initialSize);
  // This object is kept just for its effect while it lives: nodes added to the graph get the
  // default size in the property. It must be constructed before the first node is added and
  // outlive the last one.
  const FreshNodeSizes fresh(graph.get(), &sizes);

  const tlp::node grown = graph->addNode();
  sizes.setNodeValue(grown, tlp::Size(0.8f, 0.8f, 1.0f));
  graph->delNode(grown);
  const tlp::node single = graph->addNode();
  ASSERT_EQ(single, grown) << "the framework no longer reuses ids; the case cannot be shown";
  EXPECT_EQ(sizes.getNodeValue(single), initialSize);

  sizes.setNodeValue(single, tlp::Size(0.5f, 0.5f, 1.0f));
  graph->delNode(single);
  std::vector<tlp::node> batch;
  // Covers adding several nodes in one call as well as singly. One of the two takes the freed id,
  // whose last size was 0.5, and the other gets a new one.
  graph->addNodes(2, batch);
  for (tlp::node n : batch)
    EXPECT_EQ(sizes.getNodeValue(n), initialSize) << "node " << n.id;
}
