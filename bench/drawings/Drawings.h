// Generated drawings for benchmarks and tests: planar straight-line drawings of any size, the same
// for the same seed on one platform.
//
// Every generator returns a new root graph (the caller deletes it) whose nodes have ids 0 .. n-1
// in grid order (row by row from the bottom left), whose "viewLayout" holds the node positions
// (z = 0, no edge bends) and whose "viewSize" holds the node sizes. The nodes sit on a grid of
// `spacing` (the layout's default "delta"), each moved by up to `jitter` along each axis, with
// width and height each between `minNodeSide` and `maxNodeSide`: no two nodes overlap, no node
// overlaps an edge it is not an end of, and no two edges cross.
#ifndef TALVEX_DRAWINGS_H
#define TALVEX_DRAWINGS_H

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>

#include <string>

namespace talvex_drawings {

constexpr double spacing = 10.0;
constexpr double jitter = 2.0;
constexpr float minNodeSide = 1.0f;
constexpr float maxNodeSide = 3.0f;

// A grid of nodeCount nodes in rows of ceil(sqrt(nodeCount)) (the last row may be short), each
// node joined to its right and upper neighbours.
tlp::Graph* jitteredGrid(unsigned int nodeCount, unsigned int seed);

// The nodes of jitteredGrid with its edges, every grid cell cut into two triangles by a diagonal
// chosen at random (a cell missing its last corner in the short row becomes one triangle): every
// inner face is a triangle.
tlp::Graph* randomTriangulation(unsigned int nodeCount, unsigned int seed);

// A random spanning tree of jitteredGrid's edges (Kruskal's method on a shuffled edge list): a
// connected tree of nodeCount - 1 edges whose only face is the outer one.
tlp::Graph* randomTree(unsigned int nodeCount, unsigned int seed);

enum class Kind { Grid, Triangulation, Tree };

// The generator of each kind, and its name ("grid", "triangulation", "tree").
tlp::Graph* makeDrawing(Kind kind, unsigned int nodeCount, unsigned int seed);
std::string kindName(Kind kind);

// Gives every everyKth-th edge (counting from the first in the graph's edge order)
// bendsPerEdge bends, evenly spaced on the straight line between its ends, in "viewLayout":
// the drawing looks the same and stays without crossings.
void addBends(tlp::Graph* graph, unsigned int everyKth, unsigned int bendsPerEdge);

// A boolean edge property named `name` on the graph, true on every everyKth-th edge (counting
// from the first in the graph's edge order), false elsewhere: a selection of crossable or
// bendable edges.
tlp::BooleanProperty* selectEdges(tlp::Graph* graph, const std::string& name,
                                  unsigned int everyKth);

} // namespace talvex_drawings

#endif
