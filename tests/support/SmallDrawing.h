// Small drawings for tests of the engine and the working model: a fresh graph drawn node by node
// in its "viewLayout" and "viewSize", and on top of it the optional selections of a run, the
// working model built from it and the working sizes the engine treats its nodes with.
#ifndef TALVEX_TESTS_SMALL_DRAWING_H
#define TALVEX_TESTS_SMALL_DRAWING_H

#include "Talvex.h"
#include "TalvexData.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <memory>
#include <vector>

namespace talvex_test {

// A fresh graph (the framework loaded first) with its drawing; it goes with the object.
class SmallGraph {
public:
  SmallGraph();
  ~SmallGraph();
  SmallGraph(const SmallGraph&) = delete;
  SmallGraph& operator=(const SmallGraph&) = delete;

  tlp::node addNode(const tlp::Coord& position, const tlp::Size& nodeSize = tlp::Size(1, 1, 1));
  // A rigid edge; bends are the edge's bend points in the layout.
  tlp::edge addEdge(tlp::node source, tlp::node target, const std::vector<tlp::Coord>& bends = {});

  tlp::Graph* graph;
  tlp::LayoutProperty* layout;
  tlp::SizeProperty* size;
};

// A small graph with the selections a test gives it, its working model and working sizes.
class SmallDrawing : public SmallGraph {
public:
  // The optional selections a drawing may have; a model is built with those it has and without
  // the others, as a run without them would be.
  enum Selection : unsigned int {
    noSelections = 0,
    crossableEdges = 1u << 0,
    bendableEdges = 1u << 1,
    strengths = 1u << 2,
  };

  explicit SmallDrawing(unsigned int selections = noSelections);

  // An edge selected as bendable; the drawing must have that selection.
  tlp::edge addBendableEdge(tlp::node source, tlp::node target,
                            const std::vector<tlp::Coord>& bends = {});

  // Builds the working model of `input` (the drawing's graph or one of its sub-graphs; the
  // graph itself when null) with the drawing's selections, in place of any earlier one.
  void build(double delta, double gamma, tlp::Graph* input = nullptr);

  // Working sizes of the model, all squares: every node of side `side`, also nodes added later.
  void setWorkingSides(float side);
  // Every node at its full size (the larger side of its input size; 1 for a bend node), so that
  // no node has anything left to grow.
  void setFullWorkingSides();
  void setWorkingSide(tlp::node n, float side);

  // Null where the drawing lacks the selection.
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* bendable = nullptr;
  tlp::DoubleProperty* strength = nullptr;
  std::unique_ptr<TalvexData> data;
  // Made on the working graph by the first working size set after a build; it goes before the
  // model, which owns that graph.
  std::unique_ptr<tlp::SizeProperty> sSize;
  Talvex talvex{nullptr};

private:
  tlp::SizeProperty& workingSizes();
};

} // namespace talvex_test

#endif
