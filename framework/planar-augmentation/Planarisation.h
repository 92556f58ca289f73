// Planarisation of a straight-line drawing in single precision: every crossing of two segments
// becomes a vertex, every segment becomes a chain of pieces through the vertices on it, and the
// result is a plane drawing when its coordinates are read exactly as floats.
//
// How: snap rounding on the grid of floats. The float points' rounding cells tile the plane in
// rows and columns (RoundingCells.h); a cell is hot when it holds an input point or a crossing of
// two segments (found exactly, located in extended precision). Every segment is routed through
// the points of all the hot cells it meets, in the order it meets them, which is the order of
// their columns and, within a column, of their rows. Input points are the points of their own
// cells and never move; several crossings in one cell become one vertex. All vertices stand on
// the vertical lines through float abscissas and rounding keeps the order of the segments along
// each of them, so no two rounded chains cross.
//
// Each segment keeps its chain sorted in that order: by the coordinate along which it runs
// furthest, then by the other one, each signed so that its source comes first. Every point of a
// piece lies between the piece's ends in this order, so a chain never meets itself and a vertex
// lying on a piece is never already in the piece's chain.
//
// The result is then checked exactly (crossings of pieces, vertices lying on pieces). Should a
// conflict remain, a further round puts a vertex lying on a piece into the piece's chain, makes the
// cell of each crossing hot and routes the pieces through the new hot cells they meet, and checks
// again. Termination: every round ends the work or inserts a vertex into a chain that does not
// hold it; a chain holds each vertex at most once and the vertices are distinct float points in
// the drawing's bounding box, a finite set. A bound on the rounds guards against pathological
// inputs and the result says whether it was reached.
#ifndef TALVEX_PLANAR_AUGMENTATION_PLANARISATION_H
#define TALVEX_PLANAR_AUGMENTATION_PLANARISATION_H

#include "RoundingCells.h"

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
