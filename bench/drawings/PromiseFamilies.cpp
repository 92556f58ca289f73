/*
 * Keeps a table of named recipes, each turning a node count and a seed into a FamilyDrawing. The
 * recipes call the generators, shift, bend or mark their graphs where needed, and hand the raw
 * pointer to `of`, which makes the result its owner. Looking up a family builds no drawing; that
 * happens when its `make` is called.
 */
#include "PromiseFamilies.h"

#include "Drawings.h"
#include "GraphvizDrawings.h"
#include "HardDrawings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talvex_drawings {

namespace {

// Takes ownership of the graph, which may be null, and leaves both edge selections null.
FamilyDrawing of(tlp::Graph* graph, double delta = 10) {
  FamilyDrawing drawing;
  drawing.graph.reset(graph);
  drawing.delta = delta;
  return drawing;
}

// Random drawings as dense as 60 nodes in a 100 x 100 square with one and a half edges per node;
// large ones join only nodes at most 100 apart, so that the crossings grow with the node count.
tlp::Graph* dense(unsigned int nodeCount, unsigned int seed) {
  // The area grows with the node count from 60 nodes on. 60 nodes give side 100, 90 edges and no
  // limit on reach; 240 give side 200, 360 edges and reach 100. The limit sets in above 135 nodes,
  // where the side passes 150.
  const double side = 100 * std::sqrt(std::max(1.0, nodeCount / 60.0));
  return denseRandom(nodeCount, nodeCount * 3 / 2, side, side > 150 ? 100 : 0, seed);
}

tlp::Graph* farPlanar(unsigned int nodeCount, unsigned int seed, double offset) {
  tlp::Graph* graph = randomPlanar(nodeCount, seed);
  // The shift comes last, so randomPlanar makes its crossing and clearance tests near the origin,
  // before the coarser rounding.
  translate(graph, offset, offset);
  return graph;
}

// Graphviz drawings of varied sizes up to nodeCount, with the median edge length as delta.
FamilyDrawing graphviz(unsigned int nodeCount, unsigned int seed, const char* program) {
  // The seed picks the size between half and nodeCount: for 30, seeds 0 to 15 give 15 to 30 nodes,
  // and seed 16 starts again at 15.
  const unsigned int half = std::max(2u, nodeCount / 2);
  tlp::Graph* graph = layeredDrawing(half + seed % (nodeCount - half + 1), seed, program);
  // A null graph must not reach medianEdgeLength; it is passed on with the default delta so that
  // the caller can see the failure.
  return of(graph, graph ? std::max(1.0, medianEdgeLength(graph)) : 10);
}

FamilyDrawing withFlexibleEdges(tlp::Graph* graph, unsigned int crossableEvery,
                                unsigned int bendableEvery) {
  // The drawing owns the graph from here on, and the selections are stored beside it as plain
  // pointers.
  FamilyDrawing drawing = of(graph);
  drawing.crossable = selectEdges(graph, "crossable", crossableEvery);
  drawing.bendable = selectEdges(graph, "bendable", bendableEvery);
  return drawing;
}

} // namespace

const std::vector<DrawingFamily>& drawingFamilies() {
  // Built once, on the first call, and kept until the program ends, so references to its entries
  // stay valid.
  static const std::vector<DrawingFamily> families = {
      {"dense-40", 40, false,
       [](unsigned int n, unsigned int seed) {
         return of(denseRandom(n, n * 3 / 2, 100 * std::sqrt(std::max(1.0, n / 40.0)), 0, seed));
       }},
      {"dense-60", 60, false, [](unsigned int n, unsigned int seed) { return of(dense(n, seed)); }},
      {"angle-tree", 120, false,
       [](unsigned int n, unsigned int seed) { return of(angleTree(n, 10, seed)); }},
      {"random-planar", 100, false,
       [](unsigned int n, unsigned int seed) { return of(randomPlanar(n, seed)); }},
      {"thin-mixed-sizes", 100, false,
       [](unsigned int n, unsigned int seed) { return of(thinFacesMixedSizes(n, seed)); }},
      {"rigid-bends", 100, false,
       [](unsigned int n, unsigned int seed) {
         tlp::Graph* graph = randomPlanar(n, seed);
         addRandomBends(graph, 0.3, seed);
         return of(graph);
       }},
      {"far-1e5", 100, false,
       [](unsigned int n, unsigned int seed) { return of(farPlanar(n, seed, 1e5)); }},
      {"far-1e6", 100, false,
       [](unsigned int n, unsigned int seed) { return of(farPlanar(n, seed, 1e6)); }},
      {"dot", 30, true, [](unsigned int n, unsigned int seed) { return graphviz(n, seed, "dot"); }},
      {"neato", 30, true,
       [](unsigned int n, unsigned int seed) { return graphviz(n, seed, "neato"); }},
      {"dense-flexible", 60, false,
       [](unsigned int n, unsigned int seed) { return withFlexibleEdges(dense(n, seed), 7, 5); }},
      {"planar-flexible", 100, false,
       [](unsigned int n, unsigned int seed) {
         return withFlexibleEdges(randomPlanar(n, seed), 6, 4);
       }},
  };
  return families;
}

const DrawingFamily& drawingFamily(const std::string& name) {
  for (const DrawingFamily& family : drawingFamilies())
    if (family.name == name)
      return family;
  throw std::out_of_range("no drawing family named " + name);
}

} // namespace talvex_drawings
