// An independent exact check that a straight-line drawing is plane: no two edges cross, no node
// lies inside an edge, no two edges overlap along a piece. It reads the coordinates exactly as the
// layout stores them (floats) and decides every orientation exactly, with big integers where a
// floating-point filter cannot, so it shares no geometry code with what it checks.
#ifndef TALVEX_TESTS_PLANARITY_CHECK_H
#define TALVEX_TESTS_PLANARITY_CHECK_H

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <string>
#include <vector>

namespace talvex_test {

struct P2 {
  float x;
  float y;
};

bool samePoint(P2 a, P2 b);
P2 positionOf(const tlp::LayoutProperty* layout, tlp::node n);

struct Violations {
  std::vector<std::string> crossings, nodesInside, overlaps;

  bool none() const { return crossings.empty() && nodesInside.empty() && overlaps.empty(); }
  // The three counts and the first few of each kind.
  std::string summary() const;
};

// The orientation of three float points (+1 counter-clockwise, -1 clockwise, 0 collinear), by the
// same independent big-integer arithmetic: the reference for the project's own predicates.
int referenceOrientation(P2 a, P2 b, P2 c);

// Self-loops are ignored; edges of zero length are points that can only lie inside other edges.
Violations checkPlanarity(const tlp::Graph* graph, const tlp::LayoutProperty* layout);

} // namespace talvex_test

#endif
