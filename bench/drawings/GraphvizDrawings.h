// Layered and spring drawings made by graphviz on generated graphs, with the edges straightened:
// boxes tens of units wide, multi-edges drawn on top of each other, nodes lying exactly on edges
// and collinear overlapping edges. The graphs are the same for the same seed; the drawings are
// what the installed `dot` or `neato` makes of them.
#ifndef TALVEX_GRAPHVIZDRAWINGS_H
#define TALVEX_GRAPHVIZDRAWINGS_H

#include <tulip/Graph.h>

#include <string>

namespace talvex_drawings {

// Whether both `dot` and `neato` can be found on the PATH.
bool graphvizAvailable();

// A random directed acyclic graph in the graphviz text format, with nodes n0 .. n<nodeCount-1>
// drawn as boxes 36 to 86 units wide and 22 to 43 high. The seed also picks the variant: plain,
// every edge doubled, some edges repeated two or three times, or edges that skip many layers. A
// few edges in every variant take no part in the layering, so that some join nodes of one layer.
std::string randomLayeredGraphText(unsigned int nodeCount, unsigned int seed);

// Runs `program` ("dot" or "neato", nothing else) on the graph text with -Tplain and turns its
// output into a new root graph (the caller deletes it): node k for the k-th node listed, with
// its centre in "viewLayout" and its box in "viewSize", both in points (72 to the inch), and one
// straight edge per edge listed, from tail to head, without graphviz's spline points. Null when
// the program is not one of the two, cannot run or prints nothing usable.
tlp::Graph* graphvizDrawing(const std::string& graphText, const std::string& program);

// graphvizDrawing of randomLayeredGraphText(nodeCount, seed).
tlp::Graph* layeredDrawing(unsigned int nodeCount, unsigned int seed, const std::string& program);

} // namespace talvex_drawings

#endif
