// Planarisation of a straight-line drawing in single precision: every crossing of two segments
// becomes a vertex, every segment becomes a chain of pieces through the vertices on it, and the
// result is a plane drawing when its coordinates are read exactly as floats.
//
// How: each segment keeps its chain sorted in a fixed lexicographic order of the plane (by the
// coordinate along which the segment runs furthest, then the other one, each signed so that the
// segment's source comes first). Every point of a piece lies between the piece's ends in that
// order, so a chain never meets itself and a vertex lying on a piece is never already in the
// piece's chain. Rounds repeat until no conflict is left: find every crossing of two pieces and
// every vertex lying inside a piece (exactly, on the floats), then put each vertex that lies inside
// a piece into the piece's chain, and each crossing's point, rounded to floats, into both chains
// (an existing vertex at that point or one float step away takes the crossing instead of a new
// one, which merges crossings closer together than single precision separates). The rounding can
// make new pieces cross near the rounded point; the next round finds and splits those. When the
// rounded point does not lie between the ends of a piece (a piece shorter than a float step), an
// end of one piece lying between the ends of the other takes the crossing.
//
// Termination: every round either ends the work or inserts at least one vertex into a chain that
// does not hold it; a chain holds each vertex at most once and every vertex is a distinct float
// point inside the drawing's bounding box, a finite set. Conflicts only appear where rounding
// moved a piece by a float step, so in practice the rounds end after two or three; a bound on
// their number guards against pathological inputs, and the result says whether it was reached.
#ifndef TALVEX_PLANAR_AUGMENTATION_PLANARISATION_H
#define TALVEX_PLANAR_AUGMENTATION_PLANARISATION_H

#include "ExactGeometry.h"

#include <cstdint>
#include <vector>

namespace planarisation {

// A segment between two input points (indices). A segment whose ends are at one position has no
// inside: nothing splits it and it crosses nothing.
struct Segment {
  std::uint32_t source;
  std::uint32_t target;
};

struct Planarisation {
  // Positions of the vertices added at crossings; added vertex i has vertex index
  // points.size() + i. Every added vertex lies on at least two chains.
  std::vector<Point> addedPoints;
  // For every segment, its vertices from source to target: the segment's own ends first and
  // last, and between them the input points and added vertices it passes through. A segment
  // that is not split has the chain {source, target}.
  std::vector<std::vector<std::uint32_t>> chains;
  // False when the bound on the number of rounds was reached before the drawing was plane.
  bool complete = false;
};

// Input points must be finite.
Planarisation planarise(const std::vector<Point>& points, const std::vector<Segment>& segments);

} // namespace planarisation

#endif
