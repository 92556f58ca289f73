// The "Planar Augmentation" algorithm: makes a straight-line drawing planar by replacing every
// crossing of two edges with a node at the crossing point and splitting the crossing edges there.
#include "Planarisation.h"

#include <tulip/IntegerProperty.h>
#include <tulip/LayoutProperty.h>
#include <tulip/TulipPluginHeaders.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// These two names serve both to declare the parameters in the constructor and to look them up in
// readParameters, so changing one here changes both uses together.
const char* const coordinatesName = "coordinates";
const char* const originalEltsName = "original elts";

const char* const coordinatesHelp =
    "The drawing to make planar: the position of every node. Edges are straight segments between "
    "the positions of their ends (bends are ignored). The nodes added at crossings get their "
    "positions here.";
const char* const originalEltsHelp =
    "Filled for every element of the graph: for a node its own id, or -1 for a node added at a "
    "crossing; for an edge its own id, or the id of the edge of which it is a piece.";

// A layout property stores a position that its equality takes for the default value (every
// coordinate within the square root of float epsilon of it) as that default, so a node added near
// the default position would move there. Such a node gets its depth moved by this much instead,
// which keeps its position in the plane as computed.
constexpr float depthShift = 1e-3f;

// With a default of (0, 0, 0), a position of (0.0001, 0, 0) compares equal to it although its x
// differs, so its depth becomes 0.001, beyond the tolerance of about 0.000345. A position whose x
// and y match the default exactly is left alone, as storing the default would not move it in the
// plane.
tlp::Coord storablePosition(tlp::Coord position, const tlp::LayoutProperty& layout) {
  const tlp::Coord fallback = layout.getNodeDefaultValue();
  if (position == fallback && (position.x() != fallback.x() || position.y() != fallback.y()))
    position.setZ(fallback.z() + depthShift);
  return position;
}

// Borrowed pointers taken from the data set: readParameters fills them and nothing here deletes
// them.
struct Parameters {
  tlp::LayoutProperty* coordinates = nullptr;
  tlp::IntegerProperty* originalElts = nullptr;
};

// Reads the property named `name` of type T* from the parameters, or explains why it cannot. The
// properties are read and written by element id: they may belong to another graph whose elements
// have the same ids, as a working copy of a graph shares its original's layout.
template <typename T>
bool readProperty(const tlp::DataSet& dataSet, const std::string& name, const std::string& kind,
                  T*& property, std::string& error) {
  const std::string expected = "\"" + name + "\" (" + kind + ")";
  if (!dataSet.exists(name)) {
    error = "Planar Augmentation: the parameter " + expected + " is missing";
    return false;
  }
  // The stored type name is compared with that of T* before the typed read, so a property of
  // another kind ends in an error message and is never read as a T.
  if (dataSet.getTypeName(name) != typeid(T*).name()) {
    error = "Planar Augmentation: the parameter " + expected + " has the wrong type";
    return false;
  }
  dataSet.get(name, property);
  // An entry can exist with the right pointer type and still hold null, which neither earlier test
  // detects.
  if (property == nullptr) {
    error = "Planar Augmentation: the parameter " + expected + " is null";
    return false;
  }
  return true;
}

} // namespace

class PlanarAugmentation : public tlp::Algorithm {
public:
  PLUGININFORMATION("Planar Augmentation", "Talvex developers", "2025",
                    "Makes a straight-line drawing planar: every crossing of two edges becomes a "
                    "node at the crossing point and the crossing edges are split there; a node "
                    "lying on an edge splits it too. Edge bends are ignored and self-loops are "
                    "left alone.",
                    "1.1", "Topology Update")

  explicit PlanarAugmentation(tlp::PluginContext* context) : tlp::Algorithm(context) {
    addInOutParameter<tlp::LayoutProperty*>(coordinatesName, coordinatesHelp, "viewLayout");
    addInOutParameter<tlp::IntegerProperty*>(originalEltsName, originalEltsHelp, "");
  }

  // Runs the same validation as run and discards the pointers; run repeats it, so it does not
  // depend on check having been called.
  bool check(std::string& errorMessage) override {
    Parameters parameters;
    return readParameters(parameters, errorMessage);
  }

  bool run() override {
    Parameters parameters;
    std::string error;
    if (!readParameters(parameters, error))
      return fail(error);
    // A copy, because writeResult adds nodes to the graph while still needing the old list. Its
    // order defines the vertex numbers: v below nodes.size() is nodes[v], anything higher is an
    // added point.
    const std::vector<tlp::node> nodes = graph->nodes();
    std::vector<tlp::edge> segmentEdges;
    const planarisation::Planarisation result =
        planarisation::planarise(readPoints(nodes, parameters), readSegments(segmentEdges));
    // Nothing has been written to the graph or the properties at this point, which is what makes
    // the message true.
    if (!result.complete)
      return fail("Planar Augmentation: the crossings of this drawing could not be separated in "
                  "single precision; the graph is left unchanged");
    writeResult(nodes, segmentEdges, result, parameters);
    return true;
  }

private:
  // Always returns false, so that run can report and leave in one statement; the message is
  // dropped when there is no progress object.
  bool fail(const std::string& error) {
    if (pluginProgress != nullptr)
      pluginProgress->setError(error);
    return false;
  }

  bool readParameters(Parameters& parameters, std::string& error) const {
    if (dataSet == nullptr) {
      error = "Planar Augmentation: the parameters \"coordinates\" and \"original elts\" are "
              "missing";
      return false;
    }
    if (!readProperty(*dataSet, coordinatesName, "a layout property", parameters.coordinates,
                      error) ||
        !readProperty(*dataSet, originalEltsName, "an integer property", parameters.originalElts,
                      error))
      return false;
    // Only x and y are tested, since the search for crossings uses them alone; depth enters later,
    // in addedDepths.
    for (tlp::node n : graph->nodes()) {
      const tlp::Coord& c = parameters.coordinates->getNodeValue(n);
      if (!std::isfinite(c.x()) || !std::isfinite(c.y())) {
        error = "Planar Augmentation: the position of node " + std::to_string(n.id) +
                " in \"coordinates\" is not finite";
        return false;
      }
    }
    return true;
  }

  static std::vector<planarisation::Point> readPoints(const std::vector<tlp::node>& nodes,
                                                      const Parameters& parameters) {
    std::vector<planarisation::Point> points;
    points.reserve(nodes.size());
    for (tlp::node n : nodes) {
      const tlp::Coord& c = parameters.coordinates->getNodeValue(n);
      points.push_back({c.x(), c.y()});
    }
    return points;
  }

  // Every edge but the self-loops, as segments between node positions in graph->nodes().
  std::vector<planarisation::Segment> readSegments(std::vector<tlp::edge>& segmentEdges) const {
    // The two lists grow together, so segment s comes from segmentEdges[s]. If the first of three
    // edges is a self-loop, segment 0 is the second edge.
    std::vector<planarisation::Segment> segments;
    for (tlp::edge e : graph->edges()) {
      const auto& [source, target] = graph->ends(e);
      if (source == target)
        continue;
      segments.push_back({graph->nodePos(source), graph->nodePos(target)});
      segmentEdges.push_back(e);
    }
    return segments;
  }

  // The depth of an added node: interpolated along the first chain that holds it, on the
  // coordinate along which that segment runs furthest.
  static std::vector<float> addedDepths(const std::vector<tlp::node>& nodes,
                                        const std::vector<tlp::edge>& segmentEdges,
                                        const planarisation::Planarisation& result,
                                        const Parameters& parameters, tlp::Graph* graph) {
    // The starting zeros do not survive: planarise returns only added points that some chain
    // holds, and a chain holding one has more than two vertices.
    std::vector<float> depths(result.addedPoints.size(), 0.0f);
    std::vector<bool> known(result.addedPoints.size(), false);
    for (std::size_t s = 0; s < result.chains.size(); ++s) {
      const auto& chain = result.chains[s];
      if (chain.size() <= 2)
        continue;
      const auto& [sourceNode, targetNode] = graph->ends(segmentEdges[s]);
      const tlp::Coord& source = parameters.coordinates->getNodeValue(sourceNode);
      const tlp::Coord& target = parameters.coordinates->getNodeValue(targetNode);
      // Taking the longer axis keeps the divisor below away from zero: a chain only grows when its
      // segment's ends differ in position.
      const bool alongX = std::fabs(target.x() - source.x()) >= std::fabs(target.y() - source.y());
      const double from = alongX ? source.x() : source.y();
      const double span = (alongX ? target.x() : target.y()) - from;
      for (std::uint32_t v : chain) {
        // Existing nodes keep their own depth. A crossing lies on at least two chains whose depths
        // may differ there, and the lowest segment index wins.
        if (v < nodes.size() || known[v - nodes.size()])
          continue;
        const std::size_t added = v - nodes.size();
        const planarisation::Point& p = result.addedPoints[added];
        // From (0, 0, 0) to (10, 4, 20), a point at x = 5 gives t = 0.5 and depth 10.
        const double t = ((alongX ? p.x : p.y) - from) / span;
        depths[added] = static_cast<float>(source.z() + t * (double(target.z()) - source.z()));
        known[added] = true;
      }
    }
    return depths;
  }

  void writeResult(const std::vector<tlp::node>& nodes, const std::vector<tlp::edge>& segmentEdges,
                   const planarisation::Planarisation& result, const Parameters& parameters) {
    tlp::IntegerProperty* originalElts = parameters.originalElts;
    for (tlp::node n : nodes)
      originalElts->setNodeValue(n, static_cast<int>(n.id));
    // Covers self-loops and unsplit edges too, and must come before the pieces are added, whose
    // origin is not their own id.
    for (tlp::edge e : graph->edges())
      originalElts->setEdgeValue(e, static_cast<int>(e.id));

    // Needs the ends of the original edges, so it has to precede their deletion.
    const std::vector<float> depths = addedDepths(nodes, segmentEdges, result, parameters, graph);
    std::vector<tlp::node> added;
    graph->addNodes(static_cast<unsigned int>(result.addedPoints.size()), added);
    for (std::size_t i = 0; i < added.size(); ++i) {
      const planarisation::Point& p = result.addedPoints[i];
      parameters.coordinates->setNodeValue(
          added[i], storablePosition(tlp::Coord(p.x, p.y, depths[i]), *parameters.coordinates));
      originalElts->setNodeValue(added[i], -1);
    }
    // With 4 original nodes, vertex 5 is added[1].
    auto nodeOf = [&](std::uint32_t v) {
      return v < nodes.size() ? nodes[v] : added[v - nodes.size()];
    };

    std::vector<std::pair<tlp::node, tlp::node>> pieces;
    std::vector<int> pieceOrigins;
    std::vector<tlp::edge> splitEdges;
    for (std::size_t s = 0; s < result.chains.size(); ++s) {
      const auto& chain = result.chains[s];
      // A chain of just its two ends was not split, so its edge stays in the graph with its id.
      if (chain.size() <= 2)
        continue;
      splitEdges.push_back(segmentEdges[s]);
      // With 4 original nodes, the chain 0, 4, 5, 1 gives the pieces (0, 4), (4, 5) and (5, 1),
      // directed from source to target like the edge they replace, each with that edge's id as
      // origin.
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        pieces.emplace_back(nodeOf(chain[i]), nodeOf(chain[i + 1]));
        pieceOrigins.push_back(static_cast<int>(segmentEdges[s].id));
      }
    }
    std::vector<tlp::edge> pieceEdges;
    graph->addEdges(pieces, pieceEdges);
    for (std::size_t i = 0; i < pieceEdges.size(); ++i)
      originalElts->setEdgeValue(pieceEdges[i], pieceOrigins[i]);
    // Deleted last: while the split edges still exist, no piece can receive one of their ids, so
    // an origin recorded above cannot be confused with a new edge.
    graph->delEdges(splitEdges);
  }
};

PLUGIN(PlanarAugmentation)
