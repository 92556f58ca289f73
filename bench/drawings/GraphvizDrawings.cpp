#include "GraphvizDrawings.h"

#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace talvex_drawings {

namespace {

constexpr double pointsPerInch = 72;

// Graphviz works in points and prints inches rounded to five digits in its plain output: back in
// points and rounded to half points, the values are dot's own again (it places on half points),
// so that nodes and edges that dot lines up stay exactly in line.
float points(double inches) {
  return static_cast<float>(std::round(inches * pointsPerInch * 2) / 2);
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

// The program's standard output for the graph text, empty when it fails.
std::string runGraphviz(const std::string& graphText, const std::string& program) {
  char path[] = "/tmp/talvex-graphviz-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return "";
  const bool written =
      write(fd, graphText.data(), graphText.size()) == static_cast<ssize_t>(graphText.size());
  close(fd);
  std::string output;
  if (written) {
    // The program is one of two fixed names and the path comes from mkstemp: nothing in the
    // command line is taken from outside.
    const std::string command = program + " -Tplain " + path + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
      if (pclose(pipe) != 0)
        output.clear();
    }
  }
  unlink(path);
  return output;
}

} // namespace

bool graphvizAvailable() {
  return onPath("dot") && onPath("neato");
}

std::string randomLayeredGraphText(unsigned int nodeCount, unsigned int seed) {
  std::mt19937 rng(seed);
  const unsigned int variant = seed % 4;
  std::ostringstream text;
  text << "digraph g {\n  node [shape=box, label=\"\", fixedsize=true];\n";
  std::uniform_real_distribution<double> width(0.5, 1.2), height(0.3, 0.6);
  for (unsigned int k = 0; k < nodeCount; ++k)
    text << "  n" << k << " [width=" << width(rng) << ", height=" << height(rng) << "];\n";

  // Every node but the first hangs from an earlier one, then about half as many edges again
  // join random pairs forwards; the variant skipping layers joins nodes far apart in the order.
  // A sixth as many edges take no part in the layering (constraint=false) and may join nodes of
  // one layer: drawn straight, such an edge runs exactly through the nodes between its ends there.
  struct Edge {
    unsigned int tail, head;
    bool layered;
  };
  std::vector<Edge> edges;
  for (unsigned int k = 1; k < nodeCount; ++k) {
    const unsigned int low = variant == 3 ? 0 : (k > 4 ? k - 4 : 0);
    edges.push_back({std::uniform_int_distribution<unsigned int>(low, k - 1)(rng), k, true});
  }
  if (nodeCount > 1) {
    std::uniform_int_distribution<unsigned int> pick(0, nodeCount - 1);
    for (unsigned int extra = 0; extra < nodeCount / 2 + nodeCount / 6; ++extra) {
      const unsigned int a = pick(rng), b = pick(rng);
      if (a != b)
        edges.push_back({std::min(a, b), std::max(a, b), extra < nodeCount / 2});
    }
  }
  std::bernoulli_distribution repeated(0.2);
  std::uniform_int_distribution<int> copies(2, 3);
  for (const Edge& e : edges) {
    const int times = variant == 1 ? 2 : (variant == 2 && repeated(rng) ? copies(rng) : 1);
    for (int t = 0; t < times; ++t)
      text << "  n" << e.tail << " -> n" << e.head
           << (e.layered ? ";\n" : " [constraint=false];\n");
  }
  text << "}\n";
  return text.str();
}

tlp::Graph* graphvizDrawing(const std::string& graphText, const std::string& program) {
  if (program != "dot" && program != "neato")
    return nullptr;
  std::istringstream output(runGraphviz(graphText, program));
  tlp::Graph* graph = tlp::newGraph();
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  std::map<std::string, tlp::node> byName;
  bool stopped = false;
  for (std::string line; !stopped && std::getline(output, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "node") {
      std::string name;
      double x, y, w, h;
      if (!(fields >> name >> x >> y >> w >> h))
        break;
      const tlp::node n = graph->addNode();
      byName[name] = n;
      layout->setNodeValue(n, tlp::Coord(points(x), points(y), 0));
      size->setNodeValue(n, tlp::Size(points(w), points(h), 1));
    } else if (kind == "edge") {
      std::string tail, head;
      fields >> tail >> head;
      const auto from = byName.find(tail), to = byName.find(head);
      if (from == byName.end() || to == byName.end())
        break;
      graph->addEdge(from->second, to->second);
    } else
      stopped = kind == "stop";
  }
  if (!stopped || graph->isEmpty()) {
    delete graph;
    return nullptr;
  }
  return graph;
}

tlp::Graph* layeredDrawing(unsigned int nodeCount, unsigned int seed, const std::string& program) {
  return graphvizDrawing(randomLayeredGraphText(nodeCount, seed), program);
}

} // namespace talvex_drawings
