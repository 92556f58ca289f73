// The structure checker: compares two drawings of one graph on what no continuous motion of the
// drawing can change unless a node passes through an edge. It looks at the edges that are not
// crossable, each drawn as the polyline source -> bends -> target, and compares:
//
//  1. the crossings of every pair of edges, counted by direction (the sign of the cross product
//     of the two edges' directions at the crossing);
//  2. the cyclic order of the edges around every node, by the direction in which each edge
//     leaves the node;
//  3. for every node and every cycle of a cycle basis of the drawn graph, the winding number of
//     the cycle around the node; a cycle through the node is measured just to its left side
//     there, where the value cannot change while the edges at the node turn.
//
// The order of the crossings along an edge is not compared: three edges that cross one another
// can turn their small triangle inside out without any node passing through an edge.
//
// Contacts, where an edge meets a node or another edge other than at a proper crossing or at a
// node both edges end at (a node on an edge, an edge ending on another, collinear overlaps,
// polylines touching at a bend), may open up either way, as the smallest move of the elements
// there opens them: each pair of pieces in contact, in either drawing, may account for one
// crossing of the two edges in either direction, and the cycles through an edge that a node is
// in contact with may wind either way around that node. Everything else is compared exactly.
//
// Bendable edges gain and lose bends during a run; removing a bend may sweep the edge over a
// piece of another edge that crossed it twice in opposite directions, so for pairs involving a
// bendable edge only the algebraic sum of their crossings must stay, and no count may grow.
#ifndef TALVEX_CHECKER_STRUCTURECHECKER_H
#define TALVEX_CHECKER_STRUCTURECHECKER_H

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace talvex_checker {

struct CheckOptions {
  // Edges that nodes may pass through: left out of every comparison. May be null.
  const tlp::BooleanProperty* crossable = nullptr;
  // Edges whose bends come and go: their crossings are compared by algebraic sum. May be null.
  const tlp::BooleanProperty* bendable = nullptr;
  // How many differences of each kind are described in words.
  std::size_t describedPerKind = 3;
  // The threads the comparison runs on, 0 for all of the machine's hardware threads. The report
  // is the same for any number.
  unsigned int threads = 0;
};

struct StructureReport {
  // Crossings among the checked edges, each crossing of two polylines counted once.
  std::size_t crossingsBefore = 0;
  std::size_t crossingsAfter = 0;
  // Pairs of edges whose crossings differ.
  std::size_t changedCrossingPairs = 0;
  // Those pairs, the edge of lower index first.
  std::vector<std::pair<tlp::edge, tlp::edge>> changedPairs;
  // Nodes around which the edges lie in another cyclic order.
  std::size_t changedRotations = 0;
  // Nodes around which some cycle of the basis winds another number of times.
  std::size_t changedWindings = 0;
  // The first differences of each kind, one sentence each: which edges, node and cycle.
  std::vector<std::string> differences;
  // Every element that a difference involves, so that a caller can tell where the drawing
  // changed: the two edges of each changed crossing pair, each node whose edges lie in another
  // order with its edges, and each node that lies on another side of a cycle with the edges that
  // the rightward ray from it crosses another number of times (among which an edge that moved
  // over the node usually is). Ascending, without repeats.
  std::vector<tlp::node> involvedNodes;
  std::vector<tlp::edge> involvedEdges;

  bool preserved() const;
  // "structure preserved", or "structure changed: " followed by what differs.
  std::string verdict() const;
  // "crossings: <before> before, <after> after".
  std::string crossingCounts() const;
};

// A first drawing prepared once for many comparisons with it, as a run compares each block's
// drawing with its input: compare(after) gives the report of compareStructure(graph, before,
// after, options). The graph must not change meanwhile; the drawing `before` is read only here.
class StructureBaseline {
public:
  StructureBaseline(const tlp::Graph* graph, const tlp::LayoutProperty* before,
                    const CheckOptions& options = CheckOptions());
  ~StructureBaseline();
  StructureBaseline(const StructureBaseline&) = delete;
  StructureBaseline& operator=(const StructureBaseline&) = delete;

  StructureReport compare(const tlp::LayoutProperty* after) const;

private:
  struct Prepared;
  CheckOptions options;
  std::unique_ptr<const Prepared> prepared;
};

// Compares the drawing `after` of `graph` with the drawing `before` (node positions and edge
// bends of the two layout properties).
StructureReport compareStructure(const tlp::Graph* graph, const tlp::LayoutProperty* before,
                                 const tlp::LayoutProperty* after,
                                 const CheckOptions& options = CheckOptions());

} // namespace talvex_checker

#endif
