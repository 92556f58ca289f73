// The `talvex` tool: its command line parsed on its own, and the built program run on small graph
// files, for its error paths and for a whole run whose result must match the same layout applied
// through the host in this process.
#include "CliOptions.h"
#include "Host.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>
#include <tulip/TulipRelease.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvex_cli::parseArguments;
using talvex_cli::ParseResult;
using talvex_test::linesOf;
using talvex_test::ProgramRun;

namespace {

// ---- Parsing --------------------------------------------------------------------------------

TEST(CliParsing, AcceptsValidCommandLines) {
  // An empty error marks an accepted command line. The ASSERT ends the test on a refused one,
  // whose options would say nothing useful.
  ParseResult plain = parseArguments({"in.tlp", "-o", "out.tlp"});
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(plain.options.inputFile, "in.tlp");
  EXPECT_EQ(plain.options.outputFile, "out.tlp");
  // Unset numbers stay unset so that the plug-in's own defaults apply.
  EXPECT_FALSE(plain.options.delta);
  EXPECT_FALSE(plain.options.gamma);
  EXPECT_FALSE(plain.options.iterations);
  EXPECT_FALSE(plain.options.threads);
  EXPECT_TRUE(plain.options.crossable.empty());
  EXPECT_FALSE(plain.options.help);

  // Both spellings of a value are mixed here, "--gamma 0" and "--delta=2.5", and the input file
  // stands between options rather than first. "--plugins" is given twice and collects both
  // folders, whereas a second "-o", "--delta" or "--threads" is an error in the table of rejected
  // lines.
  ParseResult all =
      parseArguments({"--delta=2.5", "--gamma", "0", "--iterations", "0", "--output=r.tlp",
                      "--crossable", "c", "--bendable=b", "--strength", "s", "--plugins", "p1",
                      "in.tlp", "--plugins=p2", "--threads=1"});
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(*all.options.threads, 1u);
  EXPECT_EQ(*all.options.delta, 2.5);
  // A given 0 has to stay apart from an unset number: the option holds a value here, while in the
  // plain command line above it holds none.
  EXPECT_EQ(*all.options.gamma, 0.0);
  EXPECT_EQ(*all.options.iterations, 0u);
  EXPECT_EQ(all.options.outputFile, "r.tlp");
  EXPECT_EQ(all.options.crossable, "c");
  EXPECT_EQ(all.options.bendable, "b");
  EXPECT_EQ(all.options.strength, "s");
  // The folders keep the order of the command line. Order matters for plug-ins, since a library
  // loaded earlier keeps out a later one of the same name.
  EXPECT_EQ(all.options.pluginDirs, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(all.options.inputFile, "in.tlp");

  // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; 4294967296 is refused further down.
  // The exponent may be written with either letter: "1e-3" gives 0.001 and "1E2" gives 100.
  ParseResult limits = parseArguments({"a", "-o", "b", "--iterations", "4294967295", "--delta",
                                       "1e-3", "--gamma", "1E2", "--threads", "4294967295"});
  ASSERT_EQ(limits.error, "");
  EXPECT_EQ(*limits.options.iterations, 4294967295u);
  EXPECT_EQ(*limits.options.threads, 4294967295u);
  EXPECT_DOUBLE_EQ(*limits.options.delta, 0.001);
  EXPECT_DOUBLE_EQ(*limits.options.gamma, 100.0);
}

// In the third command line the unknown option after "--help" goes unreported, and so does the
// missing output file. The first two have no input file either, which would be an error without
// the help option.
TEST(CliParsing, HelpWinsOverEverythingAfterOrMissing) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"x.tlp", "--help", "--bogus"}}) {
    ParseResult parsed = parseArguments(arguments);
    EXPECT_TRUE(parsed.options.help) << arguments.front();
    EXPECT_EQ(parsed.error, "") << arguments.front();
  }
}

// A command line and the exact, whole text of the error that parsing it must give.
struct RejectedCase {
  std::vector<std::string> arguments;
  std::string error;
};

TEST(CliParsing, RejectsMalformedCommandLinesWithOneClearLine) {
  // The endings shared by the number messages. "--iterations" starts at 0 but "--threads" at 1,
  // and "--delta" must be above 0 while "--gamma" may be 0, so each needs its own text.
  const std::string count = "expected a whole number from 0 to 4294967295";
  const std::string threads = "expected a whole number from 1 to 4294967295";
  const std::string positive = "expected a finite number greater than 0";
  const std::string nonNegative = "expected a finite number >= 0";
  // Some neighbouring cases differ on purpose. In "-o --delta 3" the word after "-o" looks like an
  // option, so the value counts as missing, yet "-1" after "--iterations" is taken as a value and
  // refused for its range. An empty "--output=" counts as a missing value, an empty "--delta=" as
  // an invalid number. "1e400" is refused because it exceeds the largest double, about 1.8e308.
  const std::vector<RejectedCase> cases = {
      {{}, "no input graph file given (use - for standard input)"},
      {{"-o", "out.tlp"}, "no input graph file given (use - for standard input)"},
      {{"in.tlp"}, "no output file given (use -o FILE, or -o - for standard output)"},
      {{"in.tlp", "-o", "r", "-q", "-v"}, "options '-q' and '-v' contradict each other"},
      {{"in.tlp", "-o", "r", "--picture-size", "800"},
       "invalid value '800' for --picture-size: expected WIDTHxHEIGHT in pixels, each from 1 to "
       "20000"},
      {{"in.tlp", "-o", "r", "--picture-size", "0x10"},
       "invalid value '0x10' for --picture-size: expected WIDTHxHEIGHT in pixels, each from 1 to "
       "20000"},
      {{"in.tlp", "-o", "r", "--time-limit", "0"},
       "invalid value '0' for --time-limit: expected a number of seconds greater than 0"},
      {{"in.tlp", "-o", "r", "--time-limit", "-1"},
       "invalid value '-1' for --time-limit: expected a number of seconds greater than 0"},
      {{"in.tlp", "-o"}, "option '-o' needs a value"},
      {{"in.tlp", "--output="}, "option '--output' needs a value"},
      {{"in.tlp", "-o", "--delta", "3"}, "option '-o' needs a value"},
      {{"in.tlp", "-o", "r", "--crossable"}, "option '--crossable' needs a value"},
      {{"in.tlp", "-o", "r", "--plugins", "--strength", "s"}, "option '--plugins' needs a value"},
      {{"in.tlp", "-o", "r", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"in.tlp", "-o", "r", "-x"}, "unknown option '-x'"},
      {{"in.tlp", "-o", "r", "--help=yes"}, "option '--help' takes no value"},
      {{"in.tlp", "other.tlp", "-o", "r"},
       "unexpected argument 'other.tlp': give one input graph file only"},
      {{"in.tlp", "-o", "r", "-o", "s"}, "option '-o' given more than once"},
      {{"in.tlp", "-o", "r", "--delta", "1", "--delta", "2"},
       "option '--delta' given more than once"},
      {{"in.tlp", "-o", "r", "--iterations", "10x"},
       "invalid value '10x' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", ""}, "invalid value '' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", "-1"},
       "invalid value '-1' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", "+5"},
       "invalid value '+5' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", "2.5"},
       "invalid value '2.5' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", " 7"},
       "invalid value ' 7' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations", "4294967296"},
       "invalid value '4294967296' for --iterations: " + count},
      {{"in.tlp", "-o", "r", "--iterations"}, "option '--iterations' needs a value"},
      {{"in.tlp", "-o", "r", "--threads", "0"}, "invalid value '0' for --threads: " + threads},
      {{"in.tlp", "-o", "r", "--threads", "-2"}, "invalid value '-2' for --threads: " + threads},
      {{"in.tlp", "-o", "r", "--threads", "four"},
       "invalid value 'four' for --threads: " + threads},
      {{"in.tlp", "-o", "r", "--threads", "2.0"}, "invalid value '2.0' for --threads: " + threads},
      {{"in.tlp", "-o", "r", "--threads", "4294967296"},
       "invalid value '4294967296' for --threads: " + threads},
      {{"in.tlp", "-o", "r", "--threads"}, "option '--threads' needs a value"},
      {{"in.tlp", "-o", "r", "--threads", "2", "--threads", "3"},
       "option '--threads' given more than once"},
      {{"in.tlp", "-o", "r", "--delta", "nan"}, "invalid value 'nan' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta", "inf"}, "invalid value 'inf' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta", "1e400"}, "invalid value '1e400' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta", "0"}, "invalid value '0' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta", "-4"}, "invalid value '-4' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta", "3,5"}, "invalid value '3,5' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--delta="}, "invalid value '' for --delta: " + positive},
      {{"in.tlp", "-o", "r", "--gamma", "-0.5"},
       "invalid value '-0.5' for --gamma: " + nonNegative},
      {{"in.tlp", "-o", "r", "--gamma", "NaN"}, "invalid value 'NaN' for --gamma: " + nonNegative},
      {{"in.tlp", "-o", "r", "--gamma", "10x"}, "invalid value '10x' for --gamma: " + nonNegative},
  };
  // The brackets keep empty and padded arguments visible in a failure message: the case with " 7"
  // prints as [in.tlp][-o][r][--iterations][ 7].
  for (const RejectedCase& rejected : cases) {
    std::string line;
    for (const std::string& argument : rejected.arguments)
      line += "[" + argument + "]";
    ParseResult parsed = parseArguments(rejected.arguments);
    EXPECT_EQ(parsed.error, rejected.error) << line;
    // An error must not be mixed with a request for help, or a caller that looks at the help flag
    // first would miss the error.
    EXPECT_FALSE(parsed.options.help) << line;
  }
}

// ---- The program ----------------------------------------------------------------------------

// A graph file set up for the program: a square with a diagonal, one edge with a bend, node
// sizes, a boolean selection "sel" and a double property "weights".
void writeSquareGraph(const fs::path& file) {
  // The graph owns the properties fetched from it below, so their plain pointers are not deleted
  // here and are valid only as long as the graph.
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  std::vector<tlp::node> nodes;
  graph->addNodes(5, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  // Nodes 0 to 3 are the corners of a slightly skewed square and node 4 lies inside it, above the
  // diagonal from node 0 to node 2. With the edges added below nothing crosses, and the whole run
  // relies on that when it expects "crossings: 0 before". Check this again when moving a position.
  const std::vector<tlp::Coord> positions = {
      {0, 0, 0}, {12, 1, 0}, {11, 9, 0}, {-1, 10, 0}, {3, 4, 0}};
  for (size_t i = 0; i < nodes.size(); ++i) {
    layout->setNodeValue(nodes[i], positions[i]);
    // The widths grow from 1 to 3 in steps of 0.5, so a size that ends up on the wrong node shows
    // in the comparison after the run.
    size->setNodeValue(nodes[i], tlp::Size(1 + 0.5f * i, 1, 1));
  }
  auto* selection = graph->getProperty<tlp::BooleanProperty>("sel");
  auto* weights = graph->getProperty<tlp::DoubleProperty>("weights");
  // The remainder closes the ring: edges 0-1, 1-2, 2-3 and 3-0 with the weights 1, 2, 3 and 4. The
  // diagonal and the bent edge get no weight of their own and keep the property's default.
  for (size_t i = 0; i < 4; ++i) {
    tlp::edge e = graph->addEdge(nodes[i], nodes[(i + 1) % 4]);
    weights->setEdgeValue(e, 1 + i);
  }
  tlp::edge diagonal = graph->addEdge(nodes[0], nodes[2]);
  // The diagonal is the one selected edge. "sel" serves as the crossable edges of the whole run,
  // and as a property of the wrong type for "--strength" in the failure cases.
  selection->setEdgeValue(diagonal, true);
  // This edge runs from inside the square to corner 3 through the bend at (0, 7). At that height
  // the side 3-0 lies at x = -0.7, so the bend stays inside and crosses no side.
  tlp::edge bent = graph->addEdge(nodes[4], nodes[3]);
  layout->setEdgeValue(bent, {tlp::Coord(0, 7, 0)});
  // A failed ASSERT returns from this helper without a value, so the helper has to return void. It
  // does not end the calling function by itself.
  ASSERT_TRUE(tlp::saveGraph(graph.get(), file.string()));
}

// Puts a new square.tlp into the test folder before each test. The tests hand the tool bare file
// names and then look for its output under `dir`, so the tool has to run with that folder as its
// working folder.
class CliProgram : public talvex_test::ToolFolderTest {
protected:
  CliProgram() : ToolFolderTest("talvex-cli-") {}

  void SetUp() override {
    // An override replaces the base class's SetUp, which would not run without this call. It comes
    // first so that the file is written into a folder that is fully set up.
    ToolFolderTest::SetUp();
    writeSquareGraph(dir / "square.tlp");
  }
};

// The expected text comes from the same function as the tool's, so a new option needs no change
// here. The test pins the stream and the status: help that was asked for is no error and leaves
// standard error empty.
TEST_F(CliProgram, HelpGoesToStandardOutputAndSucceeds) {
  ProgramRun help = tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, talvex_cli::usageText());
  EXPECT_EQ(help.err, "");
}

// A command line that the built program must refuse, with its exit status: 2 in the cases where
// the command line itself is wrong, 1 where a file, folder or property is.
struct FailureCase {
  std::vector<std::string> arguments;
  int status;
  std::string message; // the whole line that the program writes after "talvex: "
};

TEST_F(CliProgram, FailsWithOneLineAndStatus) {
  std::ofstream(dir / "garbage.tlp") << "this is not a graph\n";
  // One ')' too many, after a label and a comment with parentheses of their own: the framework's
  // reader would crash on it.
  std::ofstream(dir / "extra.tlp") << "(tlp \"2.3\"\n(nb_nodes 1)\n;(nodes <id>)\n(nodes 0)\n"
                                      "(property 0 string \"viewLabel\" (node 0 \"a)\\\")\"))\n"
                                      ")\n)\n";
  // A folder with the name of a graph file, used both as input and as output, since each has its
  // own message.
  fs::create_directory(dir / "folder.tlp");
  // The command line errors end in a hint at "--help", the others do not. The last four cases need
  // square.tlp to load first, because names and types are checked against the properties of that
  // graph: "weights" is a double where "--bendable" wants a bool, and "sel" is the reverse for
  // "--strength".
  const std::vector<FailureCase> cases = {
      {{}, 2, "no input graph file given (use - for standard input) (see talvex --help)"},
      {{"square.tlp", "-o", "r.tlp", "--bogus"}, 2, "unknown option '--bogus' (see talvex --help)"},
      {{"square.tlp", "-o"}, 2, "option '-o' needs a value (see talvex --help)"},
      {{"square.tlp", "-o", "r.tlp", "--iterations", "-3"},
       2,
       "invalid value '-3' for --iterations: expected a whole number from 0 to 4294967295 (see "
       "talvex --help)"},
      {{"square.tlp", "-o", "r.tlp", "--threads", "0"},
       2,
       "invalid value '0' for --threads: expected a whole number from 1 to 4294967295 (see "
       "talvex --help)"},
      {{"missing.tlp", "-o", "r.tlp"},
       1,
       "cannot read input file 'missing.tlp': No such file or directory"},
      {{"folder.tlp", "-o", "r.tlp"}, 1, "cannot read input file 'folder.tlp': it is a folder"},
      {{"square.tlp", "-o", "no/such/folder/r.tlp"},
       1,
       "cannot write output file 'no/such/folder/r.tlp': folder 'no/such/folder' does not exist"},
      {{"square.tlp", "-o", "folder.tlp"},
       1,
       "cannot write output file 'folder.tlp': it is a folder"},
      {{"square.tlp", "-o", "r.tlp", "--plugins", "no-such-dir"},
       1,
       "plug-in folder 'no-such-dir' does not exist"},
      {{"square.tlp", "-o", "r.tlp", "--crossable", "nope"},
       1,
       "no property 'nope' in the graph (given with --crossable)"},
      {{"square.tlp", "-o", "r.tlp", "--bendable", "weights"},
       1,
       "property 'weights' (given with --bendable) has type 'double', expected 'bool'"},
      {{"square.tlp", "-o", "r.tlp", "--strength", "sel"},
       1,
       "property 'sel' (given with --strength) has type 'bool', expected 'double'"},
      {{"square.tlp", "-o", "r.tlp", "--strength", "viewLayout"},
       1,
       "property 'viewLayout' (given with --strength) has type 'layout', expected 'double'"},
  };
  for (const FailureCase& failure : cases) {
    std::string line;
    for (const std::string& argument : failure.arguments)
      line += "[" + argument + "]";
    ProgramRun result = tool(failure.arguments);
    EXPECT_EQ(result.status, failure.status) << line;
    EXPECT_EQ(result.err, "talvex: " + failure.message + "\n") << line;
    EXPECT_EQ(result.out, "") << line;
    // No case may leave an output file behind. As every run here is to fail, an r.tlp found at
    // this point was written by a run that should have stopped earlier.
    EXPECT_FALSE(fs::exists(dir / "r.tlp")) << line;
  }

  ProgramRun extra = tool({"extra.tlp", "-o", "r.tlp"});
  EXPECT_EQ(extra.status, 1);
  EXPECT_EQ(extra.err.rfind("talvex: cannot load a graph from 'extra.tlp' as TLP: a ')' at line 7 "
                            "closes no '('",
                            0),
            0u)
      << extra.err;

  // A malformed file is refused on one line that carries the framework's reason.
  ProgramRun garbage = tool({"garbage.tlp", "-o", "r.tlp"});
  EXPECT_EQ(garbage.status, 1);
  std::vector<std::string> lines = linesOf(garbage.err);
  // The count is asserted, not just expected, because the first line is read right after.
  ASSERT_EQ(lines.size(), 1u) << garbage.err;
  const std::string prefix = "talvex: cannot load a graph from 'garbage.tlp' as TLP: ";
  EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  EXPECT_GT(lines[0].find("; formats known: "), prefix.size()) << lines[0];
}

// TLP files that the framework's reader crashes on, loops on, asks four billion values' memory
// for or reads into the wrong sub-graph are refused before the reader sees them; what the
// framework writes itself loads.
TEST_F(CliProgram, RefusesTlpFilesTheFrameworkReaderMishandles) {
  struct Refused {
    std::string version; // "" for a file without the header line
    std::string body;    // after three nodes and edges 0: 0-1, 1: 1-2: from line 5 on, or 4
    std::string reason;
  };
  // In the first case the cluster holds node 0 alone, but edge 0 also needs node 1. In the third
  // both nodes are listed, only after the edge, and that is refused too: the ends must come first.
  // The fourth and fifth show that a cluster's own nodes and edges must come before its
  // sub-clusters. In the cases with values, nodes 3 and 5 and edge 4 lie outside the declared
  // nodes 0 to 2 and edges 0 and 1.
  const std::vector<Refused> cases = {
      {"2.3", "(cluster 1\n(nodes 0)\n(edges 0)\n)",
       "cluster 1 lists edge 0 at line 7 without both its ends"},
      {"2.3", "(cluster 1\n(nodes 0 1)\n(edges 0..1)\n)",
       "cluster 1 lists edge 1 at line 7 without both its ends"},
      {"2.3", "(cluster 1\n(edges 0)\n(nodes 0 1)\n)",
       "cluster 1 lists edge 0 at line 6 without both its ends"},
      {"2.3", "(cluster 1\n(nodes 0..2)\n(cluster 2\n(nodes 1 2)\n(edges 1)\n)\n(edges 0)\n)",
       "the edges of cluster 1 at line 11 follow one of its sub-clusters"},
      {"2.3", "(cluster 1\n(cluster 2\n(nodes 1)\n)\n(nodes 0)\n)",
       "the nodes of cluster 1 at line 9 follow one of its sub-clusters"},
      // An edge declared twice: the reader takes an id for the edge declared with it or in its
      // place.
      {"2.3", "(edge 0 1 2)\n(cluster 1\n(nodes 1 2)\n(edges 0)\n)",
       "cluster 1 lists edge 0 at line 8 without both its ends"},
      {"2.3", "(edge 1 2 0)\n(cluster 1\n(nodes 1 2)\n(edges 1..2)\n)",
       "cluster 1 lists edge 2 at line 8 without both its ends"},
      {"2.3", "(cluster 1\n(nodes 0)\n)\n(cluster 2\n(cluster 1\n(nodes 1)\n)\n)",
       "cluster 1 at line 9 has the id of a graph before it"},
      {"2.3", "(cluster 0\n(nodes 0)\n)", "cluster 0 at line 5 has the id of a graph before it"},
      {"2.3", "(cluster 2\n(nodes 0)\n3 2\n)",
       "cluster 2 at line 7 has the id of a graph before it"},
      {"2.3", "(property 0 layout \"viewLayout\"\n(node \"(1,1,0)\")\n)",
       "a node value at line 6 names no node"},
      {"2.0", "(property 0 layout \"viewLayout\"\n(node 0 \"(1,1,0)\")\n(node 3 \"(2,2,0)\")\n)",
       "node 3, given a value at line 7, is none of the nodes the file declares"},
      {"2.0",
       "(property 0 layout \"viewLayout\"\n(edge 0 \"((1,1,0))\")\n(edge 4 \"((2,2,0))\")\n)",
       "edge 4, given a value at line 7, is none of the edges the file declares"},
      {"2.0", "(cluster 1\n(nodes 0..2)\n(edges 0..1)\n)",
       "cluster 1 at line 6 has no name, which files of format versions before 2.1 give"},
      // Without its header a file is of an old version to the reader.
      {"", "(property 0 layout \"viewLayout\"\n(node 1 \"(1,1,0)\")\n(node 5 \"(2,2,0)\")\n)",
       "node 5, given a value at line 6, is none of the nodes the file declares"},
  };
  for (const Refused& refused : cases) {
    // Without the opening "(tlp" there must be no closing parenthesis at the end either, or the
    // file would be refused for that instead of for the reason under test.
    const bool header = !refused.version.empty();
    // Opening the file empties it, so each case replaces the one before. The stream is a temporary
    // that closes at the end of this statement, so the text is on disk before the tool starts.
    std::ofstream(dir / "refused.tlp")
        << (header ? "(tlp \"" + refused.version + "\"\n" : std::string())
        << "(nodes 0..2)\n(edge 0 0 1)\n(edge 1 1 2)\n"
        << refused.body << (header ? "\n)\n" : "\n");
    ProgramRun result = tool({"refused.tlp", "-o", "r.tlp"});
    EXPECT_EQ(result.status, 1) << refused.body;
    const std::string message =
        "talvex: cannot load a graph from 'refused.tlp' as TLP: " + refused.reason + "; ";
    // Tests that the output starts with the message. The "; " at its end makes sure that the
    // reason is complete, while what follows it is left open.
    EXPECT_EQ(result.err.rfind(message, 0), 0u) << refused.body << "\n" << result.err;
    EXPECT_FALSE(fs::exists(dir / "r.tlp"));
  }

  // Nested sub-graphs with edges, as the framework writes them.
  std::unique_ptr<tlp::Graph> graph(tlp::loadGraph((dir / "square.tlp").string()));
  ASSERT_NE(graph, nullptr);
  // The outer sub-graph holds every node and edge; the inner one starts empty and gets a single
  // edge. That nests one cluster in another, each with edges, the shape that the checks above must
  // not refuse by mistake.
  tlp::Graph* outer = graph->addCloneSubGraph();
  tlp::Graph* inner = outer->addSubGraph();
  const tlp::edge e = graph->edges()[1];
  // Both ends go in before the edge, as a sub-graph can hold an edge only together with them.
  inner->addNode(graph->source(e));
  inner->addNode(graph->target(e));
  inner->addEdge(e);
  ASSERT_TRUE(tlp::saveGraph(graph.get(), (dir / "nested.tlp").string()));
  ProgramRun nested = tool({"nested.tlp", "-o", "r.tlp", "--iterations", "2"});
  EXPECT_EQ(nested.status, 0) << nested.err;
  std::unique_ptr<tlp::Graph> written(tlp::loadGraph((dir / "r.tlp").string()));
  ASSERT_NE(written, nullptr);
  // Counts sub-graphs at every depth, so the inner one is included. A file read with the nesting
  // lost or with a cluster dropped could not pass for a good one on the exit status alone.
  EXPECT_EQ(written->numberOfDescendantGraphs(), 2u);
}

TEST_F(CliProgram, WarnsWhenAPluginFolderIsShadowedByOneLoadedBefore) {
  // A second copy of the built plug-ins: the build's own folder is loaded first, so the copies
  // are refused, and the tool must say which library runs instead of keeping quiet.
  fs::create_directory(dir / "copies");
  for (const char* library : {"libTalvex", "libPlanarAugmentation"}) {
    std::string file = std::string(library) + "-" + std::string(TULIP_VERSION) + ".so";
    fs::copy_file(fs::path(TALVEX_BUILD_PLUGIN_DIR) / file, dir / "copies" / file);
  }
  // With 0 iterations the run is kept short, as only the loading of the plug-ins matters. A
  // refused copy is a warning, not an error, so the status stays 0.
  ProgramRun result =
      tool({"square.tlp", "-o", "r.tlp", "--iterations", "0", "--plugins", "copies"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Both warnings end with the origin of "Talvex", even the one about the other library, because
  // that is the plug-in that the tool runs.
  const std::string comesFrom = "\"Talvex\" comes from " + std::string(TALVEX_BUILD_PLUGIN_DIR) +
                                "/libTalvex-" + std::string(TULIP_VERSION) + ".so";
  for (const char* library : {"libTalvex", "libPlanarAugmentation"}) {
    std::string warning =
        "talvex: warning: copies/" + std::string(library) + "-" + std::string(TULIP_VERSION) +
        ".so not loaded: a plug-in of the same name was loaded before; " + comesFrom;
    // The warning is looked for among all lines, so neither the order of the two nor other lines
    // on standard error matter. The comparison takes the whole line.
    bool found = false;
    for (const std::string& line : linesOf(result.err))
      found = found || line == warning;
    EXPECT_TRUE(found) << warning << "\n" << result.err;
  }
}

// The layout of `input` applied through the host in this process, as the program should apply it.
struct HostRun {
  // The comments that the plug-in sent to the progress object, in order. The tool run with "-v"
  // must print the same ones.
  std::vector<std::string> comments;
  unsigned int rollBacks = 0;
  // Null when the input could not be loaded; the caller has to check it before use.
  std::unique_ptr<tlp::Graph> graph;
};

HostRun layOutInProcess(const fs::path& input, unsigned int iterations, const char* crossable) {
  HostRun host;
  host.graph.reset(tlp::loadGraph(input.string()));
  if (!host.graph)
    return host;
  tlp::Graph* graph = host.graph.get();
  tlp::DataSet parameters;
  // The names are those under which the plug-in looks up its parameters. The data set receives
  // pointers to properties of the graph, so the graph has to outlive the call below.
  parameters.set("initial layout", graph->getProperty<tlp::LayoutProperty>("viewLayout"));
  parameters.set("size", graph->getProperty<tlp::SizeProperty>("viewSize"));
  parameters.set("nb iterations", iterations);
  parameters.set("crossable edges", graph->getProperty<tlp::BooleanProperty>(crossable));
  // The result gets a property of its own, as "viewLayout" is being read as the initial layout. It
  // is copied over "viewLayout" after the algorithm has ended.
  tlp::LayoutProperty result(graph);
  talvex_test::RecordingProgress progress;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
  // HostRun. After a failure the function therefore carries on and the test fails at its end.
  EXPECT_TRUE(graph->applyPropertyAlgorithm("Talvex", &result, error, &parameters, &progress))
      << error;
  *graph->getProperty<tlp::LayoutProperty>("viewLayout") = result;
  host.comments = progress.comments;
  // The plug-in writes this number into the same data set that carried its parameters. The lookup
  // is false when it left no such entry.
  EXPECT_TRUE(parameters.get("RollBacks", host.rollBacks));
  return host;
}

// One whole run of the tool: the names of the input and output files, which also decide the
// formats, and the thread option.
struct SuccessCase {
  std::string input;
  std::string output;
  // The tool's --threads, none when empty: the result is the host's whatever the number.
  std::string threads;
};

TEST_F(CliProgram, WritesTheHostsLayoutIntoViewLayoutAndReportsTheRun) {
  // A short name and a compressed output too: the framework's own choice of file format by name
  // takes a name one character shorter than one of its extensions ("ab.tlp") for a binary file.
  fs::copy_file(dir / "square.tlp", dir / "ab.tlp");
  const std::vector<SuccessCase> cases = {{"square.tlp", "result.tlp", ""},
                                          {"ab.tlp", "r.tlp", "1"},
                                          {"square.tlp", "result.tlp.gz", "3"}};
  for (const SuccessCase& success : cases) {
    // Adds the file names to every failure message from this pass of the loop, as the checks below
    // do not name the case themselves.
    SCOPED_TRACE(success.input + " -> " + success.output);
    // The plug-in's own delta and the result where the plug-in put it, as in the host's run.
    std::vector<std::string> arguments = {
        success.input, "--iterations",  "20", "--crossable", "sel", "-v", "--delta",
        "10",          "--no-recentre", "-o", success.output};
    // Leaves the option out altogether in the first case, so that the tool's default number of
    // threads is covered too.
    if (!success.threads.empty())
      arguments.insert(arguments.end(), {"--threads", success.threads});
    ProgramRun program = tool(arguments);
    ASSERT_EQ(program.status, 0) << program.err;
    // The same 20 iterations and the same "sel" as on the tool's command line. Change both
    // together, or the two layouts no longer match.
    HostRun expected = layOutInProcess(dir / success.input, 20, "sel");
    ASSERT_TRUE(expected.graph);

    // Every comment on its own line, in order, then the three timing values, the number of
    // drawings thrown away, the verdict, the file and the summary.
    std::vector<std::string> lines = linesOf(program.out);
    // The 9 further lines are three timings, the number of rollbacks, the verdict, the crossings,
    // the file written, the edge lengths and the overlaps. The lines are read by position from
    // here on, so a new line of output shifts every index below.
    ASSERT_EQ(lines.size(), expected.comments.size() + 9) << program.out;
    // Without any comments the loop that compares them would pass while checking nothing.
    ASSERT_FALSE(expected.comments.empty());
    for (size_t i = 0; i < expected.comments.size(); ++i)
      EXPECT_EQ(lines[i], expected.comments[i]) << i;
    // Each as "NAME: SECONDS s (wall clock: SECONDS s)".
    const char* timings[] = {"PreprocTime: ", "MainCycleTime: ", "TotalTime: "};
    const std::string wall = " s (wall clock: ";
    for (size_t i = 0; i < 3; ++i) {
      const std::string& line = lines[expected.comments.size() + i];
      ASSERT_EQ(line.rfind(timings[i], 0), 0u) << line;
      // Take "TotalTime: 0.52 s (wall clock: 0.31 s)". What remains after the name is 27
      // characters long, the separator of 16 characters is found at 4, and the two numbers are the
      // 4 characters before it and the 4 from position 20 up to the closing " s)".
      const std::string seconds = line.substr(std::string(timings[i]).size());
      const size_t wallAt = seconds.find(wall);
      ASSERT_NE(wallAt, std::string::npos) << line;
      // Leaves room for at least one character of the second number. It also guards the
      // subtraction below, which is unsigned and would wrap round to a huge length on a shorter
      // line.
      ASSERT_GT(seconds.size(), wallAt + wall.size() + 3) << line;
      EXPECT_EQ(seconds.substr(seconds.size() - 3), " s)") << line;
      for (const std::string& number :
           {seconds.substr(0, wallAt),
            seconds.substr(wallAt + wall.size(), seconds.size() - 3 - wallAt - wall.size())}) {
        // The value is empty when the text is not a complete finite number. The times differ from
        // run to run, so only their form and sign can be checked.
        std::optional<double> value = talvex_cli::parseFiniteDouble(number);
        ASSERT_TRUE(value) << line;
        EXPECT_GE(*value, 0.0) << line;
      }
    }
    // Unlike the times, this number must equal that of the run in this process, whatever the
    // number of threads.
    EXPECT_EQ(lines[expected.comments.size() + 3],
              "RollBacks: " + std::to_string(expected.rollBacks));
    // Skips the three timings and the line with the rollbacks.
    const size_t afterTimings = expected.comments.size() + 4;
    EXPECT_EQ(lines[afterTimings], "structure preserved");
    EXPECT_EQ(lines[afterTimings + 1], "crossings: 0 before, 0 after");
    EXPECT_EQ(lines[afterTimings + 2], "Result written to " + success.output);
    // Only the start of the last two lines is fixed here; the figures after it depend on the
    // drawing. The 10.000 is the delta given on the command line.
    EXPECT_EQ(lines[afterTimings + 3].rfind("edge lengths around delta 10.000: spread ", 0), 0u);
    EXPECT_EQ(lines[afterTimings + 4].rfind("overlapping node pairs: ", 0), 0u);

    // Compared after the same trip through a file, which rounds coordinates.
    ASSERT_TRUE(tlp::saveGraph(expected.graph.get(), (dir / "expected.tlp").string()));
    std::unique_ptr<tlp::Graph> reloaded(tlp::loadGraph((dir / "expected.tlp").string()));
    // Loads the compressed result through the same call, which shows that the framework can read
    // back what the tool wrote.
    std::unique_ptr<tlp::Graph> written(tlp::loadGraph((dir / success.output).string()));
    ASSERT_TRUE(reloaded);
    ASSERT_TRUE(written);
    tlp::Graph* want = reloaded.get();
    // Equal counts come first because the loops below take nodes and edges from the expected graph
    // and look them up by id in the written one.
    ASSERT_EQ(written->numberOfNodes(), want->numberOfNodes());
    ASSERT_EQ(written->numberOfEdges(), want->numberOfEdges());
    auto* layout = written->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* wantLayout = want->getProperty<tlp::LayoutProperty>("viewLayout");
    for (tlp::node n : want->nodes())
      EXPECT_EQ(layout->getNodeValue(n), wantLayout->getNodeValue(n)) << n.id;
    for (tlp::edge e : want->edges())
      EXPECT_EQ(layout->getEdgeValue(e), wantLayout->getEdgeValue(e)) << e.id;
    // The rest of the graph travels unchanged.
    auto* size = written->getProperty<tlp::SizeProperty>("viewSize");
    // Asking a graph for a property it lacks creates one with default values, so a lost "weights"
    // would show up as wrong values on the four sides and not as a null pointer.
    auto* weights = written->getProperty<tlp::DoubleProperty>("weights");
    auto* selection = written->getProperty<tlp::BooleanProperty>("sel");
    for (tlp::node n : want->nodes())
      EXPECT_EQ(size->getNodeValue(n),
                want->getProperty<tlp::SizeProperty>("viewSize")->getNodeValue(n));
    for (tlp::edge e : want->edges()) {
      EXPECT_EQ(weights->getEdgeValue(e),
                want->getProperty<tlp::DoubleProperty>("weights")->getEdgeValue(e));
      // This property was also handed to the plug-in as the crossable edges, and it must come out
      // as it went in.
      EXPECT_EQ(selection->getEdgeValue(e),
                want->getProperty<tlp::BooleanProperty>("sel")->getEdgeValue(e));
    }
  }
}

} // namespace
