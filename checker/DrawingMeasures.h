// Simple measures of how good a drawing is, for comparing a drawing before and after a layout:
// how far the drawn edge pieces are from the wanted length, and how many nodes overlap.
#ifndef TALVEX_CHECKER_DRAWINGMEASURES_H
#define TALVEX_CHECKER_DRAWINGMEASURES_H

#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <cstddef>
#include <vector>

namespace talvex_checker {

// The mean length of the drawn pieces (each edge cut at its bends); 0 without edges.
double meanPieceLength(const tlp::Graph* graph, const tlp::LayoutProperty* layout);

// The spread of the lengths of the drawn pieces (each edge cut at its bends) around `delta`: the
// root mean square of (length - delta), divided by delta. 0 when every piece has length delta,
// and also for a graph without edges.
double lengthSpreadAround(const tlp::Graph* graph, const tlp::LayoutProperty* layout, double delta);

// The drawn length of every edge (from its source through its bends to its target), in the
// graph's edge order.
std::vector<double> edgeLengths(const tlp::Graph* graph, const tlp::LayoutProperty* layout);

// The median of the values (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// The median of edgeLengths; 0 without edges.
double medianEdgeLength(const tlp::Graph* graph, const tlp::LayoutProperty* layout);

// The number of pairs of nodes whose rectangles (position +- half the size, in x and y) overlap
// with a positive area.
std::size_t overlappingNodePairs(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                 const tlp::SizeProperty* size);

} // namespace talvex_checker

#endif
