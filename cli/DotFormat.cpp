#include "DotFormat.h"

#include <tulip/BooleanProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>
#include <tulip/StringProperty.h>

#include <graphviz/cgraph.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace talvex_cli {

namespace {

// Graphviz measures node sizes in inches and positions in points.
constexpr double pointsPerInch = 72;
// Graphviz's node size when a file gives none.
constexpr double defaultWidthInches = 0.75;
constexpr double defaultHeightInches = 0.5;
const char* const directedAttribute = "directed";

// The attributes this format turns into the drawing, not into string properties.
bool isDrawingAttribute(const std::string& name) {
  return name == "pos" || name == "width" || name == "height" || name == "label" ||
         name.rfind("view", 0) == 0;
}

// Graphviz's parser reports through a global function; this keeps its first message while the
// parser runs.
std::string* parserMessages = nullptr;

int keepParserMessage(char* message) {
  if (parserMessages && parserMessages->empty()) {
    *parserMessages = message;
    while (!parserMessages->empty() &&
           (parserMessages->back() == '\n' || parserMessages->back() == ' '))
      parserMessages->pop_back();
  }
  return 0;
}

class ParserMessages {
public:
  explicit ParserMessages(std::string& text) : previous(agseterrf(keepParserMessage)) {
    parserMessages = &text;
    agseterr(AGERR);
  }
  ~ParserMessages() {
    parserMessages = nullptr;
    agseterrf(previous);
  }

private:
  agusererrf previous;
};

struct GraphCloser {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

// "x,y" (graphviz also allows "x,y,z" and a trailing '!' that pins the node).
bool parsePoint(const char* text, tlp::Coord& point) {
  char* end = nullptr;
  const double x = std::strtod(text, &end);
  if (end == text || *end != ',')
    return false;
  const char* second = end + 1;
  const double y = std::strtod(second, &end);
  if (end == second)
    return false;
  point = tlp::Coord(static_cast<float>(x), static_cast<float>(y), 0);
  return true;
}

// The bends of an edge drawn as graphviz's "pos": the joints of the first B-spline (its points
// p0 c c p1 c c p2 ...), or every inner point when the count is not that of a B-spline. The
// arrow-head points "s,x,y" and "e,x,y" are not part of the line.
std::vector<tlp::Coord> bendsOf(const char* pos) {
  std::string spline(pos);
  spline = spline.substr(0, spline.find(';'));
  std::istringstream tokens(spline);
  std::vector<tlp::Coord> points;
  for (std::string token; tokens >> token;) {
    tlp::Coord point;
    if (token.rfind("s,", 0) != 0 && token.rfind("e,", 0) != 0 && parsePoint(token.c_str(), point))
      points.push_back(point);
  }
  std::vector<tlp::Coord> bends;
  if (points.size() < 3)
    return bends;
  const bool bSpline = (points.size() - 1) % 3 == 0;
  const size_t step = bSpline ? 3 : 1;
  for (size_t i = step; i + 1 < points.size(); i += step)
    bends.push_back(points[i]);
  return bends;
}

double inchesOr(const char* text, double fallback) {
  if (!text || !*text)
    return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end != text && value >= 0 ? value : fallback;
}

const char* attributeOf(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));
  return value ? value : "";
}

// Every attribute declared for `kind` that the drawing does not use becomes a string property.
template <typename Element>
void keepOtherAttributes(Agraph_t* dot, int kind, tlp::Graph* graph,
                         const std::vector<std::pair<void*, Element>>& elements) {
  for (Agsym_t* symbol = agnxtattr(dot, kind, nullptr); symbol;
       symbol = agnxtattr(dot, kind, symbol)) {
    if (isDrawingAttribute(symbol->name))
      continue;
    auto* property = graph->getProperty<tlp::StringProperty>(symbol->name);
    for (const auto& [object, element] : elements) {
      const char* value = agxget(object, symbol);
      if (value && *value) {
        if constexpr (std::is_same_v<Element, tlp::node>)
          property->setNodeValue(element, value);
        else
          property->setEdgeValue(element, value);
      }
    }
  }
}

std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  return result + "\"";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string point(const tlp::Coord& at) {
  return number(at[0]) + "," + number(at[1]);
}

// The B-spline "p0 c c p1 c c p2 ..." that draws the polyline through `points` straight: the two
// control points of each piece lie on it at its thirds.
std::string straightSpline(const std::vector<tlp::Coord>& points) {
  std::string spline = point(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const tlp::Coord& from = points[i - 1];
    const tlp::Coord& to = points[i];
    spline += " " + point(from + (to - from) / 3.f) + " " + point(from + (to - from) * (2.f / 3)) +
              " " + point(to);
  }
  return spline;
}

// Where the line from the centre of a box of half sides `half` towards `toward` leaves the box;
// the centre when `toward` lies inside. Graphviz draws edges from the nodes' borders.
tlp::Coord borderPoint(const tlp::Coord& centre, const tlp::Size& half, const tlp::Coord& toward) {
  const tlp::Coord direction = toward - centre;
  float along = 1;
  if (direction[0] != 0)
    along = std::min(along, std::fabs(half[0] / direction[0]));
  if (direction[1] != 0)
    along = std::min(along, std::fabs(half[1] / direction[1]));
  return centre + direction * along;
}

// A node's DOT name: the graph's "name" property when it names every node once, else n<index>.
std::vector<std::string> nodeNames(tlp::Graph* graph) {
  std::vector<std::string> names;
  if (graph->existProperty("name")) {
    auto* property = dynamic_cast<tlp::StringProperty*>(graph->getProperty("name"));
    std::set<std::string> seen;
    for (tlp::node n : graph->nodes())
      if (property && !property->getNodeValue(n).empty() &&
          seen.insert(property->getNodeValue(n)).second)
        names.push_back(property->getNodeValue(n));
    if (names.size() == graph->numberOfNodes())
      return names;
    names.clear();
  }
  for (unsigned int i = 0; i < graph->numberOfNodes(); ++i)
    names.push_back("n" + std::to_string(i));
  return names;
}

// The string and boolean properties that travel as attributes, with the value each element has.
std::vector<tlp::PropertyInterface*> attributeProperties(tlp::Graph* graph) {
  std::vector<tlp::PropertyInterface*> properties;
  for (const std::string& name : graph->getProperties()) {
    tlp::PropertyInterface* property = graph->getProperty(name);
    const bool kept = dynamic_cast<tlp::StringProperty*>(property) ||
                      dynamic_cast<tlp::BooleanProperty*>(property);
    if (kept && !isDrawingAttribute(name) && name != "name")
      properties.push_back(property);
  }
  return properties;
}

template <typename Element>
std::string attributesOf(const std::vector<tlp::PropertyInterface*>& properties, Element element) {
  std::string text;
  for (tlp::PropertyInterface* property : properties) {
    std::string value;
    if constexpr (std::is_same_v<Element, tlp::node>)
      value = property->getNodeStringValue(element);
    else
      value = property->getEdgeStringValue(element);
    const bool boolean = dynamic_cast<tlp::BooleanProperty*>(property) != nullptr;
    if (!value.empty() && !(boolean && value == "false"))
      text += ", " + quoted(property->getName()) + "=" + quoted(value);
  }
  return text;
}

} // namespace

tlp::Graph* readDot(const std::string& text, std::string& error) {
  std::string message;
  std::unique_ptr<Agraph_t, GraphCloser> dot;
  {
    ParserMessages capture(message);
    dot.reset(agmemread(text.c_str()));
  }
  if (!dot) {
    error = message.empty() ? "graphviz's parser found no graph in it" : message;
    return nullptr;
  }

  std::unique_ptr<tlp::Graph> graph(tlp::newGraph());
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  auto* label = graph->getProperty<tlp::StringProperty>("viewLabel");
  auto* name = graph->getProperty<tlp::StringProperty>("name");
  graph->setAttribute(directedAttribute, agisdirected(dot.get()) != 0);

  std::unordered_map<Agnode_t*, tlp::node> nodeOf;
  std::vector<std::pair<void*, tlp::node>> nodes;
  std::vector<Agedge_t*> dotEdges;
  for (Agnode_t* dotNode = agfstnode(dot.get()); dotNode; dotNode = agnxtnode(dot.get(), dotNode)) {
    const tlp::node n = graph->addNode();
    nodeOf[dotNode] = n;
    nodes.emplace_back(dotNode, n);
    tlp::Coord position(0, 0, 0);
    if (parsePoint(attributeOf(dotNode, "pos"), position))
      layout->setNodeValue(n, position);
    const float width = pointsPerInch * inchesOr(attributeOf(dotNode, "width"), defaultWidthInches);
    const float height =
        pointsPerInch * inchesOr(attributeOf(dotNode, "height"), defaultHeightInches);
    size->setNodeValue(n, tlp::Size(width, height, std::min(width, height)));
    const std::string nodeName = agnameof(dotNode);
    const std::string nodeLabel = attributeOf(dotNode, "label");
    name->setNodeValue(n, nodeName);
    label->setNodeValue(n, nodeLabel.empty() || nodeLabel == "\\N" ? nodeName : nodeLabel);
    for (Agedge_t* e = agfstout(dot.get(), dotNode); e; e = agnxtout(dot.get(), e))
      dotEdges.push_back(e);
  }

  // In the order of the text, not grouped by their first node.
  std::sort(dotEdges.begin(), dotEdges.end(),
            [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  std::vector<std::pair<void*, tlp::edge>> edges;
  for (Agedge_t* dotEdge : dotEdges) {
    const tlp::edge e = graph->addEdge(nodeOf[agtail(dotEdge)], nodeOf[aghead(dotEdge)]);
    edges.emplace_back(dotEdge, e);
    layout->setEdgeValue(e, bendsOf(attributeOf(dotEdge, "pos")));
  }
  keepOtherAttributes(dot.get(), AGNODE, graph.get(), nodes);
  keepOtherAttributes(dot.get(), AGEDGE, graph.get(), edges);
  return graph.release();
}

std::string writeDot(tlp::Graph* graph) {
  bool directed = true;
  graph->getAttribute(directedAttribute, directed);
  auto* layout = graph->getProperty<tlp::LayoutProperty>("viewLayout");
  auto* size = graph->getProperty<tlp::SizeProperty>("viewSize");
  auto* label = graph->getProperty<tlp::StringProperty>("viewLabel");
  const std::vector<std::string> names = nodeNames(graph);
  const std::vector<tlp::PropertyInterface*> properties = attributeProperties(graph);

  std::ostringstream text;
  text << (directed ? "digraph" : "graph") << " {\n";
  text << "  node [shape=box, fixedsize=true];\n";
  std::unordered_map<unsigned int, const std::string*> nameOf;
  unsigned int index = 0;
  for (tlp::node n : graph->nodes()) {
    const std::string& nodeName = names[index++];
    nameOf[n.id] = &nodeName;
    const tlp::Size& box = size->getNodeValue(n);
    // Numbers are quoted: DOT's own numerals have no exponent.
    text << "  " << quoted(nodeName) << " [label=" << quoted(label->getNodeValue(n)) << ", pos=\""
         << point(layout->getNodeValue(n)) << "\", width=\"" << number(box[0] / pointsPerInch)
         << "\", height=\"" << number(box[1] / pointsPerInch) << "\"";
    text << attributesOf(properties, n) << "];\n";
  }
  const char* link = directed ? " -> " : " -- ";
  for (tlp::edge e : graph->edges()) {
    const auto [source, target] = graph->ends(e);
    std::vector<tlp::Coord> line = {layout->getNodeValue(source)};
    for (const tlp::Coord& bend : layout->getEdgeValue(e))
      line.push_back(bend);
    line.push_back(layout->getNodeValue(target));
    if (source != target) {
      line.front() = borderPoint(line.front(), size->getNodeValue(source) / 2.f, line[1]);
      line.back() =
          borderPoint(line.back(), size->getNodeValue(target) / 2.f, line[line.size() - 2]);
    }
    text << "  " << quoted(*nameOf[source.id]) << link << quoted(*nameOf[target.id]) << " [pos=\""
         << straightSpline(line) << "\"" << attributesOf(properties, e) << "];\n";
  }
  text << "}\n";
  return text.str();
}

} // namespace talvex_cli
