// The formats of the `talvex` tool through the built program: files drawn by graphviz's `dot`
// and `neato` come in with their drawing, the tool's DOT output is drawn by `neato -n2` as it is,
// every format written reads back with its positions and bends, the framework's exports come in,
// the format can be named instead of guessed, standard input and output work as in a filter, and
// a file that cannot be read is refused on one line that names the file, the format tried and the
// formats known.
#include "Host.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/StringProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvex_test::hasLine;
using talvex_test::linesOf;
using talvex_test::ProgramRun;

namespace {

constexpr double pointsPerInch = 72;

// What graphviz itself reads from a drawn DOT file, in points: `neato -n2 -Tplain` prints the
// positions and sizes it takes (in inches) and every edge's spline.
struct PlainNode {
  double x, y, width, height;
};
struct PlainEdge {
  std::string tail, head;
  std::vector<tlp::Coord> joints; // every third point of the spline but the ends
};
struct PlainDrawing {
  std::map<std::string, PlainNode> nodes;
  std::vector<PlainEdge> edges;
};

PlainDrawing parsePlain(const std::string& text) {
  PlainDrawing drawing;
  for (const std::string& line : linesOf(text)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "node") {
      std::string name;
      PlainNode node;
      words >> name >> node.x >> node.y >> node.width >> node.height;
      node.x *= pointsPerInch;
      node.y *= pointsPerInch;
      node.width *= pointsPerInch;
      node.height *= pointsPerInch;
      drawing.nodes[name] = node;
    } else if (kind == "edge") {
      PlainEdge edge;
      size_t count = 0;
      words >> edge.tail >> edge.head >> count;
      for (size_t i = 0; i < count; ++i) {
        double x = 0, y = 0;
        words >> x >> y;
        if (i % 3 == 0 && i > 0 && i + 1 < count)
          edge.joints.emplace_back(x * pointsPerInch, y * pointsPerInch, 0);
      }
      drawing.edges.push_back(edge);
    }
  }
  return drawing;
}

std::unique_ptr<tlp::Graph> load(const fs::path& file) {
  return std::unique_ptr<tlp::Graph>(tlp::loadGraph(file.string()));
}

// -Tplain prints inches with about five significant digits.
constexpr double plainTolerance = 0.02 * pointsPerInch;

// The drawing of `graph` (read by the tool from a DOT file) is the one graphviz reads there, moved
// by `shift` (graphviz moves a drawing so that its box starts at the origin).
void expectDrawingOf(tlp::Graph* graph, const PlainDrawing& plain, tlp::Coord shift = {0, 0, 0}) {
  auto* names = graph->getProperty<tlp::StringProperty>("name");
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  ASSERT_EQ(graph->numberOfNodes(), plain.nodes.size());
  // Undirected edges once each, not twice as the framework's own import reads them.
  ASSERT_EQ(graph->numberOfEdges(), plain.edges.size());
  for (tlp::node n : graph->nodes()) {
    SCOPED_TRACE(names->getNodeValue(n));
    auto found = plain.nodes.find(names->getNodeValue(n));
    ASSERT_NE(found, plain.nodes.end());
    EXPECT_NEAR(layout->getNodeValue(n)[0] + shift[0], found->second.x, plainTolerance);
    EXPECT_NEAR(layout->getNodeValue(n)[1] + shift[1], found->second.y, plainTolerance);
    EXPECT_NEAR(size->getNodeValue(n)[0], found->second.width, plainTolerance);
    EXPECT_NEAR(size->getNodeValue(n)[1], found->second.height, plainTolerance);
  }
  // Graphviz lists the edges in an order of its own: they are matched by their ends.
  for (tlp::edge e : graph->edges()) {
    const std::string tail = names->getNodeValue(graph->source(e));
    const std::string head = names->getNodeValue(graph->target(e));
    SCOPED_TRACE(tail + " -- " + head);
    auto found = std::find_if(plain.edges.begin(), plain.edges.end(), [&](const PlainEdge& edge) {
      return edge.tail == tail && edge.head == head;
    });
    ASSERT_NE(found, plain.edges.end());
    const std::vector<tlp::Coord>& bends = layout->getEdgeValue(e);
    ASSERT_EQ(bends.size(), found->joints.size());
    for (size_t j = 0; j < bends.size(); ++j) {
      EXPECT_NEAR(bends[j][0] + shift[0], found->joints[j][0], plainTolerance);
      EXPECT_NEAR(bends[j][1] + shift[1], found->joints[j][1], plainTolerance);
    }
  }
}

class CliFormats : public talvex_test::ToolFolderTest {
protected:
  CliFormats() : ToolFolderTest("talvex-formats-") {}

  // The graph of `file` as the tool reads it (with `extra` options): run without iterations, so
  // that the drawing is the one read, and stored exactly in .tlpb. Null when the tool failed.
  std::unique_ptr<tlp::Graph> readByTool(const std::string& file,
                                         std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {file, "--iterations", "0", "-q", "-o", "read.tlpb"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProgramRun run = tool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? load(dir / "read.tlpb") : nullptr;
  }
};

// A cycle with chords and a tail, for graphviz to draw; the long chord gets bends from `dot`.
const char* const undrawnDot = "graph G { a -- b; b -- c; c -- a; c -- d; d -- e; e -- a; a -- d; "
                               "d -- f; b -- f }\n";

TEST_F(CliFormats, GraphvizDrawingsComeInWithPositionsSizesAndBends) {
  write("g.gv", undrawnDot);
  for (const char* program : {"dot", "neato"}) {
    SCOPED_TRACE(program);
    const std::string drawn = std::string(program) + ".gv";
    ASSERT_EQ(shell(std::string(program) + " -Tdot g.gv -o " + drawn).status, 0);
    ProgramRun plain = shell("neato -n2 -Tplain " + drawn);
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::unique_ptr<tlp::Graph> graph = readByTool(drawn);
    ASSERT_TRUE(graph);
    expectDrawingOf(graph.get(), parsePlain(plain.out));
  }
  // `dot` gives bends to some edge of this graph, so the bends above were compared.
  size_t joints = 0;
  for (const PlainEdge& edge : parsePlain(shell("dot -Tplain g.gv").out).edges)
    joints += edge.joints.size();
  EXPECT_GT(joints, 0u);
}

TEST_F(CliFormats, NeatoDrawsTheWrittenDotFileAsItIs) {
  write("g.gv", undrawnDot);
  ASSERT_EQ(shell("dot -Tdot g.gv -o drawn.gv").status, 0);
  ProgramRun run = tool({"drawn.gv", "--iterations", "40", "-q", "-o", "tidy.gv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same run stored exactly, as the reference.
  ASSERT_EQ(tool({"drawn.gv", "--iterations", "40", "-q", "-o", "tidy.tlpb"}).status, 0);
  std::unique_ptr<tlp::Graph> reference = load(dir / "tidy.tlpb");
  ASSERT_TRUE(reference);

  ProgramRun plain = shell("neato -n2 -Tplain tidy.gv");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const PlainDrawing drawn = parsePlain(plain.out);
  const tlp::node first = reference->nodes()[0];
  const PlainNode& firstDrawn =
      drawn.nodes.at(reference->getProperty<tlp::StringProperty>("name")->getNodeValue(first));
  const tlp::Coord& firstAt =
      reference->getProperty<tlp::LayoutProperty>("viewLayout")->getNodeValue(first);
  expectDrawingOf(reference.get(), drawn,
                  tlp::Coord(firstDrawn.x - firstAt[0], firstDrawn.y - firstAt[1], 0));

  ProgramRun png = shell("neato -n2 -Tpng tidy.gv -o tidy.png");
  ASSERT_EQ(png.status, 0) << png.err;
  const std::string bytes = talvex_test::readFile(dir / "tidy.png");
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

// A graph with bends, sizes, labels and a selection, as the framework saves it.
void writeBentGraph(const fs::path& file) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  std::vector<tlp::node> nodes;
  graph->addNodes(6, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  auto* label = graph->getProperty<tlp::StringProperty>("viewLabel");
  auto* bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  const float positions[][2] = {{0, 0}, {21.5f, 1.25f}, {20, 19}, {-1, 20}, {9, 8}, {40, 10}};
  for (size_t i = 0; i < nodes.size(); ++i) {
    layout->setNodeValue(nodes[i], tlp::Coord(positions[i][0], positions[i][1], 0));
    size->setNodeValue(nodes[i], tlp::Size(2 + i * 0.5f, 1.5f, 1));
    label->setNodeValue(nodes[i], "v" + std::to_string(i));
  }
  for (size_t i = 0; i < 4; ++i)
    graph->addEdge(nodes[i], nodes[(i + 1) % 4]);
  graph->addEdge(nodes[4], nodes[0]);
  tlp::edge bent = graph->addEdge(nodes[2], nodes[5]);
  layout->setEdgeValue(bent, {tlp::Coord(31.25f, 17.5f, 0), tlp::Coord(38, 14.75f, 0)});
  bendable->setEdgeValue(bent, true);
  ASSERT_TRUE(tlp::saveGraph(graph.get(), file.string()));
}

struct RoundTrip {
  std::string output;
  bool exact; // the format keeps every bit of the coordinates
};

TEST_F(CliFormats, EveryWrittenFormatReadsBackWithItsPositionsAndBends) {
  writeBentGraph(dir / "bent.tlp");
  const std::vector<std::string> run = {"bent.tlp", "--iterations", "30", "--bendable",
                                        "bendable", "-q",           "-o"};
  auto withOutput = [&](const std::string& output) {
    std::vector<std::string> arguments = run;
    arguments.push_back(output);
    return tool(arguments);
  };
  ASSERT_EQ(withOutput("reference.tlpb").status, 0);
  std::unique_ptr<tlp::Graph> reference = load(dir / "reference.tlpb");
  ASSERT_TRUE(reference);
  auto* expected = reference->getProperty<tlp::LayoutProperty>("viewLayout");
  bool someBends = false;
  for (tlp::edge e : reference->edges())
    someBends = someBends || !expected->getEdgeValue(e).empty();
  ASSERT_TRUE(someBends);

  const std::vector<RoundTrip> trips = {{"r.tlp", false},  {"r.tlp.gz", false}, {"r.tlpz", false},
                                        {"r.tlpb", true},  {"r.tlpb.gz", true}, {"r.gml", false},
                                        {"r.json", false}, {"r.gv", true},      {"r.dot", true}};
  for (const RoundTrip& trip : trips) {
    SCOPED_TRACE(trip.output);
    ProgramRun written = withOutput(trip.output);
    ASSERT_EQ(written.status, 0) << written.err;
    std::unique_ptr<tlp::Graph> graph = readByTool(trip.output);
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->numberOfNodes(), reference->numberOfNodes());
    ASSERT_EQ(graph->numberOfEdges(), reference->numberOfEdges());
    auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    auto near = [&](const tlp::Coord& a, const tlp::Coord& b) {
      if (trip.exact)
        return a[0] == b[0] && a[1] == b[1];
      // Six significant digits.
      return std::fabs(a[0] - b[0]) <= 1e-5 * std::max(1.f, std::fabs(b[0])) &&
             std::fabs(a[1] - b[1]) <= 1e-5 * std::max(1.f, std::fabs(b[1]));
    };
    for (size_t i = 0; i < graph->numberOfNodes(); ++i)
      EXPECT_TRUE(near(layout->getNodeValue(graph->nodes()[i]),
                       expected->getNodeValue(reference->nodes()[i])))
          << "node " << i;
    for (size_t i = 0; i < graph->numberOfEdges(); ++i) {
      const std::vector<tlp::Coord>& bends = layout->getEdgeValue(graph->edges()[i]);
      const std::vector<tlp::Coord>& want = expected->getEdgeValue(reference->edges()[i]);
      ASSERT_EQ(bends.size(), want.size()) << "edge " << i;
      for (size_t j = 0; j < bends.size(); ++j)
        EXPECT_TRUE(near(bends[j], want[j])) << "edge " << i << " bend " << j;
      EXPECT_EQ(graph->nodePos(graph->source(graph->edges()[i])),
                reference->nodePos(reference->source(reference->edges()[i])));
    }
  }
  // The DOT file keeps the labels and the selection too: it can be tidied again as it is.
  ProgramRun again =
      tool({"r.gv", "--iterations", "5", "--bendable", "bendable", "-q", "-o", "again.tlpb"});
  ASSERT_EQ(again.status, 0) << again.err;
  std::unique_ptr<tlp::Graph> fromDot = load(dir / "again.tlpb");
  ASSERT_TRUE(fromDot);
  auto* labels = fromDot->getProperty<tlp::StringProperty>("viewLabel");
  EXPECT_EQ(labels->getNodeValue(fromDot->nodes()[3]), "v3");
  auto* selection = fromDot->getProperty<tlp::StringProperty>("bendable");
  EXPECT_EQ(selection->getEdgeValue(fromDot->edges()[5]), "true");
  EXPECT_EQ(selection->getEdgeValue(fromDot->edges()[0]), "");
}

TEST_F(CliFormats, ReadsTheFrameworksExportsAndOtherFormats) {
  writeBentGraph(dir / "bent.tlp");
  std::unique_ptr<tlp::Graph> graph = load(dir / "bent.tlp");
  ASSERT_TRUE(graph);
  for (const auto& [plugin, file] : std::vector<std::pair<std::string, std::string>>{
           {"GML Export", "export.gml"}, {"JSON Export", "export.json"}}) {
    std::ofstream stream(dir / file);
    tlp::DataSet parameters;
    ASSERT_TRUE(tlp::exportGraph(graph.get(), stream, plugin, parameters));
  }
  ASSERT_TRUE(tlp::saveGraph(graph.get(), (dir / "export.tlp.gz").string()));
  ASSERT_TRUE(tlp::saveGraph(graph.get(), (dir / "export.tlpb").string()));
  for (const char* file : {"export.gml", "export.json", "export.tlp.gz", "export.tlpb"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<tlp::Graph> read = readByTool(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->numberOfNodes(), graph->numberOfNodes());
    ASSERT_EQ(read->numberOfEdges(), graph->numberOfEdges());
    auto* layout = read->getProperty<tlp::LayoutProperty>("viewLayout");
    auto* want = graph->getProperty<tlp::LayoutProperty>("viewLayout");
    for (size_t i = 0; i < read->numberOfNodes(); ++i)
      EXPECT_EQ(layout->getNodeValue(read->nodes()[i]), want->getNodeValue(graph->nodes()[i]));
  }

  // GEXF with its drawing.
  write("g.gexf", R"(<?xml version="1.0" encoding="UTF-8"?>
<gexf xmlns="http://www.gexf.net/1.2draft" xmlns:viz="http://www.gexf.net/1.2draft/viz">
  <graph defaultedgetype="undirected">
    <nodes>
      <node id="0" label="a"><viz:position x="0" y="0" z="0"/></node>
      <node id="1" label="b"><viz:position x="20" y="0" z="0"/></node>
      <node id="2" label="c"><viz:position x="10" y="15" z="0"/></node>
    </nodes>
    <edges>
      <edge id="0" source="0" target="1"/><edge id="1" source="1" target="2"/>
      <edge id="2" source="2" target="0"/>
    </edges>
  </graph>
</gexf>
)");
  std::unique_ptr<tlp::Graph> gexf = readByTool("g.gexf");
  ASSERT_TRUE(gexf);
  ASSERT_EQ(gexf->numberOfEdges(), 3u);
  EXPECT_EQ(gexf->getProperty<tlp::LayoutProperty>("viewLayout")->getNodeValue(gexf->nodes()[2]),
            tlp::Coord(10, 15, 0));

  // Formats without a drawing: drawn first by a layout of the framework.
  write("g.net", "*Vertices 4\n1 \"a\"\n2 \"b\"\n3 \"c\"\n4 \"d\"\n*Edges\n1 2\n2 3\n3 1\n3 4\n");
  write("g.dl", "dl n=4 format=edgelist1\ndata:\n1 2\n2 3\n3 1\n3 4\n");
  for (const char* file : {"g.net", "g.dl"}) {
    SCOPED_TRACE(file);
    ProgramRun run =
        tool({file, "--initial", "Random layout", "--iterations", "5", "-q", "-o", "in.tlpb"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::unique_ptr<tlp::Graph> read = load(dir / "in.tlpb");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numberOfNodes(), 4u);
    EXPECT_EQ(read->numberOfEdges(), 4u);
  }
}

TEST_F(CliFormats, FormatsCanBeNamedAndStreamsUsed) {
  writeBentGraph(dir / "bent.tlp");
  // Names that say nothing of the format.
  ASSERT_EQ(tool({"bent.tlp", "--iterations", "0", "-q", "--to", "gml", "-o", "graph.data"}).status,
            0);
  std::unique_ptr<tlp::Graph> back = readByTool("graph.data", {"--from", "GML"});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->numberOfEdges(), 6u);

  // A filter: standard input to standard output, every message on standard error.
  ProgramRun filter = shell("cat bent.tlp | " + talvex_test::shellQuoted(TALVEX_CLI_PATH) +
                            " - --iterations 10 --to tlpb -o - > piped.tlpb");
  ASSERT_EQ(filter.status, 0) << filter.err;
  EXPECT_EQ(filter.out, "");
  EXPECT_TRUE(hasLine(filter.err, "structure preserved")) << filter.err;
  std::unique_ptr<tlp::Graph> piped = load(dir / "piped.tlpb");
  ASSERT_TRUE(piped);
  EXPECT_EQ(piped->numberOfNodes(), 6u);
  // A DOT text on standard input is recognised by its first bytes.
  write("g.gv", undrawnDot);
  ASSERT_EQ(shell("dot -Tdot g.gv -o drawn.gv").status, 0);
  ProgramRun dotIn =
      talvex_test::runTool(dir, {"-", "--iterations", "0", "-q", "-o", "fromdot.tlpb"}, "drawn.gv");
  ASSERT_EQ(dotIn.status, 0) << dotIn.err;
  std::unique_ptr<tlp::Graph> fromDot = load(dir / "fromdot.tlpb");
  ASSERT_TRUE(fromDot);
  EXPECT_EQ(fromDot->numberOfEdges(), 9u);
}

struct Refusal {
  std::vector<std::string> arguments;
  std::string start; // what the one line begins with, after "talvex: "
  std::string knownList;
};

TEST_F(CliFormats, RefusesUnreadableFilesOnOneLineNamingFileFormatAndFormatsKnown) {
  writeBentGraph(dir / "bent.tlp");
  ASSERT_EQ(tool({"bent.tlp", "--iterations", "0", "-q", "-o", "bent.tlpb"}).status, 0);
  const std::string whole = talvex_test::readFile(dir / "bent.tlpb");
  write("truncated.tlpb", whole.substr(0, whole.size() / 2));
  write("empty.tlp", "");
  write("broken.gv", "graph { a -- ");
  write("graph.xyz", "graph { a -- b }");
  write("nodeless.gv", "graph { }");
  const std::string inputs = "formats known: dot gv (DOT), ";
  const std::string outputs = "formats known: tlp (TLP), ";
  const std::vector<Refusal> refusals = {
      {{"graph.xyz", "-o", "r.tlp"},
       "cannot tell the format of 'graph.xyz' from its name; name it with --from FORMAT; ",
       inputs},
      {{"empty.tlp", "-o", "r.tlp"},
       "cannot load a graph from 'empty.tlp' as TLP: the file is empty; ",
       inputs},
      {{"truncated.tlpb", "-o", "r.tlp"},
       "cannot load a graph from 'truncated.tlpb' as TLPB: ",
       inputs},
      {{"broken.gv", "-o", "r.tlp"}, "cannot load a graph from 'broken.gv' as DOT: ", inputs},
      {{"nodeless.gv", "-o", "r.tlp"},
       "the graph of 'nodeless.gv' has no node: there is nothing to lay out",
       ""},
      {{"graph.xyz", "--from", "nonsense", "-o", "r.tlp"},
       "unknown input format 'nonsense' (given with --from); ",
       inputs},
      {{"bent.tlp", "-o", "result"},
       "cannot tell the format of output file 'result' from its name; name it with --to FORMAT; ",
       outputs},
      {{"bent.tlp", "--to", "docx", "-o", "r.tlp"},
       "unknown output format 'docx' (given with --to); ",
       outputs},
      {{"bent.tlp", "-o", "r.tlp", "--picture", "p.jpg"},
       "cannot tell the picture format of 'p.jpg' (given with --picture): name it .svg or .png",
       ""},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.arguments.front() + " " + refusal.start);
    ProgramRun run = tool(refusal.arguments);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("talvex: " + refusal.start, 0), 0u) << lines[0];
    if (!refusal.knownList.empty()) {
      EXPECT_NE(lines[0].find(refusal.knownList), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(fs::exists(dir / "r.tlp"));
    EXPECT_FALSE(fs::exists(dir / "result"));
  }
}

} // namespace
