// Drawings on which keeping the structure is hard: many crossings, thin faces, nodes of very
// different sizes, edges that already bend, coordinates far from the origin. Every generator is
// the same for the same seed on one platform and returns a new root graph (the caller deletes it)
// with the node positions in "viewLayout" (z = 0) and the node sizes in "viewSize".
#ifndef TALVEX_HARDDRAWINGS_H
#define TALVEX_HARDDRAWINGS_H

#include <tulip/Graph.h>

namespace talvex_drawings {

// nodeCount nodes of side 1 placed uniformly in a square of `side` from the origin, and edgeCount
// straight edges, each between two distinct random nodes that are not joined yet and at most
// `reach` apart (reach 0: any two nodes). Fewer edges when the pairs run out.
tlp::Graph* denseRandom(unsigned int nodeCount, unsigned int edgeCount, double side, double reach,
                        unsigned int seed);

// A random tree of nodes of side 1: node k > 0 hangs from a node drawn uniformly among nodes
// 0 .. k-1 and sits childDistance from it at a uniformly random angle, so that the edges cross.
tlp::Graph* angleTree(unsigned int nodeCount, double childDistance, unsigned int seed);

// A random planar straight-line drawing of nodes of side 1: points on a jittered grid of spacing
// 10, joined to their grid neighbours (diagonals included), shortest candidates first, whenever
// the new edge crosses no edge taken before and passes at least 1 from every other node's
// centre; then every edge is dropped with probability 0.15.
tlp::Graph* randomPlanar(unsigned int nodeCount, unsigned int seed);

// A random planar drawing like randomPlanar on a grid stretched eight times along x (spacing 40
// by 5), so that its faces are long and thin, whose nodes are tiny (sides 0.01 to 0.3) or, one in
// five, huge (sides 4 to 15): the huge ones overlap the edges and nodes around them.
tlp::Graph* thinFacesMixedSizes(unsigned int nodeCount, unsigned int seed);

// Gives about `edgeShare` of the edges (drawn at random) one to three bends each, one at a time:
// a bend goes near a random point of a piece of the edge, off the line, and is kept only when
// the two new pieces cross no other piece and the triangle they cut off holds no node's centre,
// so that the drawing keeps its structure.
void addRandomBends(tlp::Graph* graph, double edgeShare, unsigned int seed);

// Moves every node and every bend of "viewLayout" by (dx, dy); the single-precision positions
// round to the float grid there.
void translate(tlp::Graph* graph, double dx, double dy);

// The median of the straight distances between the ends of the edges in "viewLayout", 0 without
// edges: a delta that suits a drawing whatever its scale.
double medianEdgeLength(tlp::Graph* graph);

} // namespace talvex_drawings

#endif
