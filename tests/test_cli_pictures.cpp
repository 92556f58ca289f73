// The tool's pictures, read back: a PNG decodes at the stated size and shows the edge kinds in
// their colours; an SVG parses with one element per node and per edge, crossable edges dashed and
// bendable ones in their own colour; the comparison shows both drawings and rings every crossing
// that changed, where it is.
#include "CliOptions.h"
#include "Host.h"
#include "Pictures.h"
#include "StructureChecker.h"
#include "TempFolder.h"
#include "ToolProgram.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/StringProperty.h>
#include <tulip/TlpTools.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using talvex_test::ProgramRun;

namespace {

// Counts what an SVG file draws, parsed by Python's XML parser: node boxes (filled paths), edges
// (stroked paths without fill), dashed and bendable-coloured edges, red rings, text runs, and the
// size of the picture.
const char* const svgCounter = R"PY(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
counts = dict(nodes=0, edges=0, dashed=0, bendable=0, rings=0)
for element in root.iter(ns + 'path'):
    if element in [p for d in root.iter(ns + 'defs') for p in d.iter(ns + 'path')]:
        continue
    style = element.get('style', '')
    if 'fill:rgb(86%,91%,98%)' in style:
        counts['nodes'] += 1
    elif 'fill:none' in style and 'stroke:rgb(85%,10%,10%)' in style:
        counts['rings'] += 1
    elif 'fill:none' in style:
        counts['edges'] += 1
        counts['dashed'] += 'stroke-dasharray' in style
        counts['bendable'] += 'stroke:rgb(90%,50%,10%)' in style
for key, value in sorted(counts.items()):
    print(key, value)
print('width', root.get('width'))
print('height', root.get('height'))
)PY";

// Runs the counting script on one picture and keeps what it prints as text, one key and one value
// per line, so a size compares as "500pt" and a count as "5". A failing script is reported but
// does not stop the caller. A key that was not printed then reads as an empty string from the map,
// which matches none of the expected numbers.
std::map<std::string, std::string> svgCounts(const fs::path& dir, const fs::path& svg) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. Python therefore finds the whole script when the next statement starts it.
  std::ofstream(dir / "count.py") << svgCounter;
  ProgramRun run = talvex_test::runShell(dir, "/usr/bin/python3 count.py " +
                                                  talvex_test::shellQuoted(svg.string()));
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> counts;
  for (const std::string& line : talvex_test::linesOf(run.out)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    counts[key] = value;
  }
  return counts;
}

// The square with a crossable diagonal, a bendable edge with a bend, sizes and labels.
void writeSquare(const fs::path& file) {
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  std::vector<tlp::node> nodes;
  graph->addNodes(5, nodes);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  auto* label = graph->getProperty<tlp::StringProperty>("viewLabel");
  // The first four points are the corners of a slightly skewed square, joined in a ring below. The
  // fifth lies inside it, just above the diagonal from node 0 to node 2: at x = 10 that line is at
  // y = 9.7, and the node is at 12. No two edges cross in this drawing.
  const float positions[][2] = {{0, 0}, {30, 1}, {29, 28}, {-1, 30}, {10, 12}};
  for (size_t i = 0; i < nodes.size(); ++i) {
    layout->setNodeValue(nodes[i], tlp::Coord(positions[i][0], positions[i][1], 0));
    size->setNodeValue(nodes[i], tlp::Size(3, 3, 1));
    label->setNodeValue(nodes[i], "n" + std::to_string(i));
  }
  auto* crossable = graph->getProperty<tlp::BooleanProperty>("crossable");
  auto* bendable = graph->getProperty<tlp::BooleanProperty>("bendable");
  for (size_t i = 0; i < 4; ++i)
    graph->addEdge(nodes[i], nodes[(i + 1) % 4]);
  // With the four sides, this diagonal and the bent edge after it, the graph has six edges.
  // Exactly one is marked crossable and one bendable, which the picture counts rely on.
  crossable->setEdgeValue(graph->addEdge(nodes[0], nodes[2]), true);
  tlp::edge bent = graph->addEdge(nodes[4], nodes[3]);
  // The single bend at (2, 20) leads the edge from (10, 12) to (-1, 30) between the diagonal and
  // the left side, so it touches neither.
  layout->setEdgeValue(bent, {tlp::Coord(2, 20, 0)});
  bendable->setEdgeValue(bent, true);
  // A fatal assertion leaves only this helper, but googletest skips the test body once a fatal
  // failure was recorded during SetUp. No test runs on a square that was not saved.
  ASSERT_TRUE(tlp::saveGraph(graph.get(), file.string()));
}

class CliPictures : public talvex_test::ToolFolderTest {
protected:
  CliPictures() : ToolFolderTest("talvex-pictures-") {}

  void SetUp() override {
    ToolFolderTest::SetUp();
    writeSquare(dir / "square.tlp");
  }

  // Runs the tool quietly on the square for 20 iterations with both edge properties named. The
  // extra arguments go behind the fixed ones, so each caller has to supply its own outputs.
  ProgramRun toolOnSquare(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"square.tlp", "--iterations", "20",       "--crossable",
                                          "crossable",  "--bendable",   "bendable", "-q"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return tool(arguments);
  }
};

// The kinds overlap: a blue or orange pixel is also counted as drawn.
struct PixelKinds {
  size_t drawn = 0;  // not white
  size_t blue = 0;   // crossable edges
  size_t orange = 0; // bendable edges
};

TEST_F(CliPictures, PngDecodesAtTheStatedSizeWithEdgeKindsInTheirColours) {
  ProgramRun run = toolOnSquare({"-o", "r.tlp", "--picture", "r.png", "--picture-size", "320x200"});
  ASSERT_EQ(run.status, 0) << run.err;
  cairo_surface_t* image = cairo_image_surface_create_from_png((dir / "r.png").c_str());
  // Cairo reports a failed load through the status of the surface it returns, not through a null
  // pointer, so the status is checked before size and pixels are read.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 320);
  EXPECT_EQ(cairo_image_surface_get_height(image), 200);
  const unsigned char* data = cairo_image_surface_get_data(image);
  // Rows are stepped by the stride because cairo may pad them; width times four need not be the
  // distance between two rows.
  const int stride = cairo_image_surface_get_stride(image);
  PixelKinds kinds;
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
      // Native-endian 0xAARRGGBB words.
      const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
      const int red = pixel >> 16 & 0xff, green = pixel >> 8 & 0xff, blue = pixel & 0xff;
      // Each comparison adds 0 or 1. The ranges leave room for smoothed line edges: a 90%, 50%,
      // 10% orange is about (230, 128, 26) and counts as orange, while a pale node fill of 86%,
      // 91%, 98%, about (219, 232, 250), counts as drawn but not as blue, since its red is above
      // 120.
      kinds.drawn += red < 250 || green < 250 || blue < 250;
      kinds.blue += blue > 150 && red < 120;
      kinds.orange += red > 180 && green > 90 && green < 170 && blue < 90;
    }
  // The pixel pointer belongs to the surface, so the surface is released only after the loop has
  // read everything.
  cairo_surface_destroy(image);
  // These are lower bounds, not exact counts, because the number of coloured pixels depends on
  // line width, smoothing and where the run moved the nodes.
  EXPECT_GT(kinds.drawn, 500u);
  EXPECT_GT(kinds.blue, 10u);
  EXPECT_GT(kinds.orange, 10u);
}

TEST_F(CliPictures, SvgHasOneElementPerNodeAndEdgeWithTheEdgeKindsToldApart) {
  ProgramRun run = toolOnSquare({"-o", "r.tlp", "--picture", "r.svg", "--picture-size", "500x400"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> counts = svgCounts(dir, dir / "r.svg");
  EXPECT_EQ(counts["nodes"], "5");
  // Four sides, the diagonal and the bent edge. The bent edge must come out as one path, not one
  // per piece, or this would be 7.
  EXPECT_EQ(counts["edges"], "6");
  EXPECT_EQ(counts["dashed"], "1");
  EXPECT_EQ(counts["bendable"], "1");
  EXPECT_EQ(counts["rings"], "0");
  EXPECT_EQ(counts["width"], "500pt");
  EXPECT_EQ(counts["height"], "400pt");

  // The picture as the main output, and the comparison of input and result.
  ASSERT_EQ(toolOnSquare({"-o", "only.svg", "--compare", "both.svg"}).status, 0);
  counts = svgCounts(dir, dir / "only.svg");
  EXPECT_EQ(counts["nodes"], "5");
  EXPECT_EQ(counts["edges"], "6");
  counts = svgCounts(dir, dir / "both.svg");
  // Both drawings of the same graph are in one picture, so the counts double: 2 x 5 nodes and 2 x
  // 6 edges. No rings are expected, since the result should cross in the same places as the input.
  EXPECT_EQ(counts["nodes"], "10");
  EXPECT_EQ(counts["edges"], "12");
  EXPECT_EQ(counts["rings"], "0");
}

TEST_F(CliPictures, ComparisonRingsTheCrossingsThatChanged) {
  // Two drawings of a path a-b and an edge c-d: crossing in the first, apart in the second.
  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  std::vector<tlp::node> nodes;
  graph->addNodes(4, nodes);
  const tlp::edge ab = graph->addEdge(nodes[0], nodes[1]);
  const tlp::edge cd = graph->addEdge(nodes[2], nodes[3]);
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  size->setAllNodeValue(tlp::Size(1, 1, 1));
  // These layouts are attached to the graph without being registered under a name. They are
  // declared after the graph, so they are destroyed before it.
  tlp::LayoutProperty crossing(graph.get()), apart(graph.get());
  // In the first drawing a-b runs from (0, 0) to (10, 10) and c-d from (0, 10) to (10, 0), meeting
  // at (5, 5). In the second they are parallel, at y = 0 and y = 10.
  const float first[][2] = {{0, 0}, {10, 10}, {0, 10}, {10, 0}};
  const float second[][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  for (size_t i = 0; i < 4; ++i) {
    crossing.setNodeValue(nodes[i], tlp::Coord(first[i][0], first[i][1], 0));
    apart.setNodeValue(nodes[i], tlp::Coord(second[i][0], second[i][1], 0));
  }
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph.get(), &crossing, &apart);
  ASSERT_EQ(report.changedPairs.size(), 1u);
  // The comparison includes the order within the pair: the edge added first comes first.
  EXPECT_EQ(report.changedPairs[0], std::make_pair(ab, cd));
  const std::vector<tlp::Coord> marks =
      talvex_cli::crossingPoints(graph.get(), &crossing, report.changedPairs);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], tlp::Coord(5, 5, 0));
  // The same pair yields no point in the drawing where its edges do not meet, so a mark depends on
  // the layout passed in and not just on the list of pairs.
  EXPECT_TRUE(talvex_cli::crossingPoints(graph.get(), &apart, report.changedPairs).empty());

  talvex_cli::PictureScene scene{graph.get(), size, nullptr, nullptr, {}};
  // The scene keeps pointers to the two layouts, which must stay alive until the picture is
  // rendered. Only the first panel gets marks, so exactly one ring is expected below, along with 2
  // x 4 nodes and 2 x 2 edges.
  scene.panels.push_back({&crossing, "input", marks});
  scene.panels.push_back({&apart, "result", {}});
  std::string bytes, error;
  ASSERT_TRUE(
      talvex_cli::renderPicture(scene, talvex_cli::PictureKind::svg, {400, 200}, bytes, error))
      << error;
  std::ofstream(dir / "marks.svg", std::ios::binary) << bytes;
  std::map<std::string, std::string> counts = svgCounts(dir, dir / "marks.svg");
  EXPECT_EQ(counts["rings"], "1");
  EXPECT_EQ(counts["nodes"], "8");
  EXPECT_EQ(counts["edges"], "4");
}

} // namespace
