// Variations of the generated drawings, for runs that must keep their structure: crossing edges,
// small components inside the faces of a grid, nodes of very different sizes. Each changes a
// graph made by Drawings.h in place and is the same for the same seed on one platform.
#ifndef TALVEX_MOREDRAWINGS_H
#define TALVEX_MOREDRAWINGS_H

#include <tulip/Graph.h>

namespace talvex_drawings {

// Adds `count` straight edges, each between two random nodes at most three grid spacings apart
// that are not yet joined: chords across the faces that cross the edges around them.
void addCrossingEdges(tlp::Graph* graph, unsigned int count, unsigned int seed);

// For a drawing of jitteredGrid(nodeCount, ...): puts into every grid cell, with probability
// one half, an isolated node, a single edge or a small triangle, of 1 x 1 nodes about the cell's
// centre, clear of the cell's sides.
void addInnerComponents(tlp::Graph* graph, unsigned int nodeCount, unsigned int seed);

// Gives every node a side between 0.3 and 5, with a few large ones: some nodes of the drawing
// then overlap edges and other nodes.
void mixSizes(tlp::Graph* graph, unsigned int seed);

} // namespace talvex_drawings

#endif
