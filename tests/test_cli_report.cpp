// What the tool tells about a run: the JSON report of --report (parameters, timings, the figures
// of input and result, the structure verdict) and the summary lines, both matching the measures
// taken again on the files; a stopped run reported as stopped; --version; and a graph without a
// drawing, refused with a word on --initial and drawn first with it.
#include "DrawingMeasures.h"
#include "Host.h"
#include "StructureChecker.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>
#include <tulip/TulipRelease.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using talvex_test::hasLine;
using talvex_test::ProgramRun;

namespace {

// The JSON report parsed by Python's JSON parser, flattened to "path<tab>value" lines.
const char* const jsonFlattener = R"PY(
import json, sys
def walk(prefix, value):
    if isinstance(value, dict):
        for key, item in value.items():
            walk(prefix + '/' + key if prefix else key, item)
    else:
        print(prefix + '\t' + json.dumps(value))
walk('', json.load(open(sys.argv[1])))
)PY";

// Returns the report as a flat map from slash-joined paths to JSON text. Strings keep their quotes
// and null stays the word null: a "stopped" object holding "by" gives the key stopped/by, while a
// plain null gives the key stopped. A failed parse is recorded, but the caller goes on with
// whatever was printed.
std::map<std::string, std::string> parseReport(const fs::path& dir, const std::string& file) {
  std::ofstream(dir / "flatten.py") << jsonFlattener;
  ProgramRun run = talvex_test::runShell(dir, "/usr/bin/python3 flatten.py " + file);
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> values;
  for (const std::string& line : talvex_test::linesOf(run.out)) {
    // The first tab is the separator. Tabs inside a value cannot confuse this, because json.dumps
    // writes them as an escape.
    const size_t tab = line.find('\t');
    values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

// std::stod throws on text that does not start with a number, such as null, a quoted string or the
// empty text of a missing key. Googletest then reports the exception as a failure of the test.
double number(const std::string& text) {
  return std::stod(text);
}

// Formats with three decimals, so 2.5 becomes "2.500". The expected summary line is built from
// this and compared as text, so a different rounding there would fail the test.
std::string fixed3(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

class CliReport : public talvex_test::ToolFolderTest {
protected:
  CliReport() : ToolFolderTest("talvex-report-") {}

  void SetUp() override {
    ToolFolderTest::SetUp();
    // The example is copied into the test's own folder, so the tool can be given plain file names
    // and writes its results beside the copy.
    fs::copy_file(fs::path(TALVEX_SOURCE_DIR) / "examples" / "cramped-network.tlp",
                  dir / "example.tlp");
  }
};

TEST_F(CliReport, ReportAndSummaryHoldTheMeasuresOfInputAndResult) {
  ProgramRun run =
      tool({"example.tlp", "--crossable", "crossable", "--bendable", "bendable", "--delta", "10",
            "--gamma", "2.5", "--iterations", "40", "--report", "r.json", "-o", "result.tlpb"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasLine(run.out, "Report written to r.json"));
  std::map<std::string, std::string> report = parseReport(dir, "r.json");

  EXPECT_EQ(report["input"], "\"example.tlp\"");
  EXPECT_EQ(report["output"], "\"result.tlpb\"");
  // Delta and gamma are compared as numbers, so 10 and 10.0 are both accepted. The iteration count
  // below is compared as text and has to be written as a plain integer.
  EXPECT_EQ(number(report["parameters/delta"]), 10.0);
  EXPECT_EQ(number(report["parameters/gamma"]), 2.5);
  EXPECT_EQ(report["parameters/nb iterations"], "40");
  EXPECT_EQ(report["parameters/crossable edges"], "\"crossable\"");
  EXPECT_EQ(report["parameters/bendable edges"], "\"bendable\"");
  for (const char* timing :
       {"timings/PreprocTime", "timings/MainCycleTime", "timings/TotalTime",
        "timings/PreprocWallTime", "timings/MainCycleWallTime", "timings/TotalWallTime"})
    EXPECT_GE(number(report[timing]), 0.0) << timing;
  // A run that went through all its iterations has null here; a stopped one has an object with its
  // own keys instead.
  EXPECT_EQ(report["stopped"], "null");
  EXPECT_EQ(report["structure/preserved"], "true");
  EXPECT_EQ(report["structure/verdict"], "\"structure preserved\"");

  // The same measures taken on the files.
  std::unique_ptr<tlp::Graph> input(tlp::loadGraph((dir / "example.tlp").string()));
  std::unique_ptr<tlp::Graph> result(tlp::loadGraph((dir / "result.tlpb").string()));
  ASSERT_TRUE(input && result);
  auto* before = input->getProperty<tlp::LayoutProperty>("viewLayout");
  // The comparison needs two layouts of one graph, but the result was loaded as a separate graph.
  // Its positions and bends are therefore carried over to the input's nodes and edges by index,
  // which relies on both files listing them in the same order.
  tlp::LayoutProperty after(input.get());
  auto* resultLayout = result->getProperty<tlp::LayoutProperty>("viewLayout");
  for (size_t i = 0; i < input->numberOfNodes(); ++i)
    after.setNodeValue(input->nodes()[i], resultLayout->getNodeValue(result->nodes()[i]));
  // Bends have to be carried over too, since the crossings and the piece lengths depend on them.
  for (size_t i = 0; i < input->numberOfEdges(); ++i)
    after.setEdgeValue(input->edges()[i], resultLayout->getEdgeValue(result->edges()[i]));
  auto* size = input->getProperty<tlp::SizeProperty>("viewSize");
  talvex_checker::CheckOptions check;
  // The check gets the same crossable and bendable edges that the run was given on its command
  // line, read from the input graph.
  check.crossable = input->getProperty<tlp::BooleanProperty>("crossable");
  check.bendable = input->getProperty<tlp::BooleanProperty>("bendable");
  const talvex_checker::StructureReport structure =
      talvex_checker::compareStructure(input.get(), before, &after, check);
  // Ties a section of the report to the layout it describes and to the crossing count found for
  // that layout, so that input and result go through the same checks.
  struct Expected {
    const char* part;
    const tlp::LayoutProperty* layout;
    size_t crossings;
  };
  for (const Expected& expected : {Expected{"input_drawing", before, structure.crossingsBefore},
                                   Expected{"result", &after, structure.crossingsAfter}}) {
    SCOPED_TRACE(expected.part);
    const std::string part = expected.part;
    const double spread = talvex_checker::lengthSpreadAround(input.get(), expected.layout, 10);
    const double mean = talvex_checker::meanPieceLength(input.get(), expected.layout);
    // The tolerance is far finer than the three decimals of the summary, so the report has to
    // write its figures with nearly full double precision.
    EXPECT_NEAR(number(report[part + "/edge_length_spread"]), spread, 1e-12);
    EXPECT_NEAR(number(report[part + "/mean_piece_length"]), mean, 1e-12);
    EXPECT_EQ(report[part + "/crossings"], std::to_string(expected.crossings));
    EXPECT_EQ(
        report[part + "/overlapping_node_pairs"],
        std::to_string(talvex_checker::overlappingNodePairs(input.get(), expected.layout, size)));
  }
  // Guards the checks above: if the run had moved nothing, a report that gave the input's figures
  // twice would pass them as well.
  EXPECT_NE(number(report["input_drawing/mean_piece_length"]),
            number(report["result/mean_piece_length"]));

  // The summary lines say the same.
  const std::string lengths =
      "edge lengths around delta 10.000: spread " +
      fixed3(talvex_checker::lengthSpreadAround(input.get(), before, 10)) + " -> " +
      fixed3(talvex_checker::lengthSpreadAround(input.get(), &after, 10)) + ", mean piece length " +
      fixed3(talvex_checker::meanPieceLength(input.get(), before)) + " -> " +
      fixed3(talvex_checker::meanPieceLength(input.get(), &after));
  EXPECT_TRUE(hasLine(run.out, lengths)) << lengths << "\n" << run.out;
  // The counts come from the report, where they were already compared with fresh measures, so this
  // ties the summary line to the same figures.
  EXPECT_TRUE(
      hasLine(run.out, "overlapping node pairs: " + report["input_drawing/overlapping_node_pairs"] +
                           " -> " + report["result/overlapping_node_pairs"]))
      << run.out;
}

TEST_F(CliReport, AStoppedRunIsReportedAsStoppedWithoutTimings) {
  // The iteration count is far too high to be reached in half a second, so the time limit is what
  // ends the run. The limit is not an error: the status is still 0.
  ProgramRun run = tool({"example.tlp", "--iterations", "2000000000", "--time-limit", "0.5",
                         "--report", "r.json", "-q", "-o", "result.tlpb"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> report = parseReport(dir, "r.json");
  EXPECT_EQ(report["stopped/by"], "\"time limit\"");
  // Where it stopped depends on the machine's pace; that it says where does not.
  EXPECT_GE(number(report["stopped/iteration"]), 0);
  // The timings of a stopped run are present as null rather than as zero, which could be mistaken
  // for a measured time.
  EXPECT_EQ(report["timings/TotalTime"], "null");
  EXPECT_EQ(report["structure/preserved"], "true");
}

TEST_F(CliReport, VersionNamesToolPluginAndFramework) {
  ProgramRun run = tool({"--version"});
  EXPECT_EQ(run.status, 0);
  // The whole output is compared, including the final newline. The framework version comes from
  // the Tulip headers this test was built with.
  EXPECT_EQ(run.out,
            "talvex 1.1 (plug-in \"Talvex\" 1.1, Tulip " + std::string(TULIP_VERSION) + ")\n");
}

TEST_F(CliReport, AGraphWithoutADrawingIsRefusedOrDrawnFirst) {
  // Two triangles, a-b-c and c-d-e, sharing node c. The file gives no positions, so every node
  // starts at the origin.
  std::ofstream(dir / "plain.gv") << "graph { a -- b; b -- c; c -- a; c -- d; d -- e; e -- c }\n";
  ProgramRun refused = tool({"plain.gv", "-o", "r.tlpb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "talvex: every node of 'plain.gv' is at (0, 0): there is no drawing to tidy; draw "
            "one first with --initial NAME, e.g. --initial \"FM^3 (OGDF)\" or --initial "
            "\"Random layout\"\n");
  // The refusal must leave no output file behind.
  EXPECT_FALSE(fs::exists(dir / "r.tlpb"));

  for (const std::string layout : {"FM^3 (OGDF)", "Random layout"}) {
    SCOPED_TRACE(layout);
    // Both rounds write to the same output name, so the status is asserted before the file is
    // loaded; otherwise the second round could read the first one's result.
    ProgramRun drawn =
        tool({"plain.gv", "--initial", layout, "--iterations", "30", "-o", "r.tlpb"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(hasLine(drawn.out,
                        "every node is at (0, 0): drawing the graph first with \"" + layout + "\""))
        << drawn.out;
    EXPECT_TRUE(hasLine(drawn.out, "structure preserved")) << drawn.out;
    // The progress is the run's own, not that of the first layout.
    EXPECT_NE(drawn.out.find("\niteration 30 of 30, "), std::string::npos) << drawn.out;
    std::unique_ptr<tlp::Graph> result(tlp::loadGraph((dir / "r.tlpb").string()));
    ASSERT_TRUE(result);
    auto* positions = result->getProperty<tlp::LayoutProperty>("viewLayout");
    const tlp::Coord first = positions->getNodeValue(result->nodes()[0]);
    // Counts the nodes that are not where the first node is. With five nodes this must be 4, as
    // only the first one matches itself; a graph still piled up at one point would give 0.
    size_t elsewhere = 0;
    for (tlp::node n : result->nodes())
      elsewhere += positions->getNodeValue(n) != first;
    EXPECT_EQ(elsewhere, result->numberOfNodes() - 1);
  }

  // An unknown layout name ends with status 1 and a message that repeats the name and gives two
  // usable ones.
  ProgramRun unknown = tool({"plain.gv", "--initial", "No Such Layout", "-o", "r.tlpb"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "talvex: no layout algorithm \"No Such Layout\" in the framework (given "
                         "with --initial), e.g. \"FM^3 (OGDF)\" or \"Random layout\"\n");
}

} // namespace
