// Choosing "delta" and "gamma" from the drawing itself, so that the layout keeps the drawing's
// scale: the median edge of the result close to the input's median edge; and putting the result
// back where the drawing was.
//
// Edges do not settle at length delta. They settle where the repulsions stop them, and those
// grow with the node sizes (distances are measured between borders, and while nodes grow their
// ideal distances are enlarged by what they still have to grow): measured over drawings made by
// dot and neato and over generated grids, trees and triangulations, the median edge comes out
// near delta where nodes are small against the edges, and near 1.5 x the node side + up to
// 5 x delta where nodes are about as wide as the edges are long. The first choice inverts that
// model; a second run, when the first result misses the input's median edge by more than a
// tenth, corrects delta by the ratio of the edge lengths beyond the node side, which is what
// delta controls.
#ifndef TALVEX_CLI_SCALECHOICE_H
#define TALVEX_CLI_SCALECHOICE_H

#include "StructureChecker.h"

#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace talvex_cli {

// What the choice reads from a drawing.
struct DrawingScale {
  // Median drawn length of the edges (through their bends); 0 without edges.
  double medianEdgeLength = 0;
  // Median of the larger side of the nodes; 0 without nodes.
  double medianNodeSide = 0;
};

DrawingScale measureScale(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                          const tlp::SizeProperty* size);

struct ScaleParameters {
  double delta;
  double gamma;
};

// The parameters of the first run; none when the drawing has no edge of positive length, since
// there is then no scale to keep. `gamma` is the user's when given, a tenth of delta otherwise:
// node-edge repulsion reaching further than that spreads drawings with many edges well beyond
// their scale.
std::optional<ScaleParameters> firstScaleChoice(const DrawingScale& input,
                                                std::optional<double> gamma);

// Whether a result whose median edge is `resultMedian` keeps the input's scale closely enough to
// need no second run: within a tenth of the input's median edge.
bool keepsScale(const DrawingScale& input, double resultMedian);

// The parameters of the calibrating second run after `tried` gave a median edge `resultMedian`
// and, when `madeOverlaps`, overlapping node pairs that the input did not have. None when that
// result needs no second run (it keeps the scale and made no overlaps) or when they would be
// those of the first run. Delta is corrected by the ratio of the input's and the result's edge
// lengths beyond the node side, by at most 4 either way, and at least doubled after overlaps.
std::optional<ScaleParameters> calibratedScaleChoice(const DrawingScale& input,
                                                     const ScaleParameters& tried,
                                                     double resultMedian, bool madeOverlaps,
                                                     std::optional<double> gamma);

// How far a median edge is from the input's, as a factor: 1 when equal, 2 for twice or half.
double scaleMiss(const DrawingScale& input, double resultMedian);

// Runs the layout with `parameters` into a new `result`; returns why it failed, empty on success.
using LayoutRunner = std::function<std::string(tlp::DataSet& parameters,
                                               std::unique_ptr<tlp::LayoutProperty>& result)>;

// Lays out the drawing (`layout` and `size` of `graph`, also given in `parameters`) with delta,
// and gamma unless given, chosen to keep its scale: a first run with firstScaleChoice, a second
// with calibratedScaleChoice when the first needs one, and of the two the result
// that makes fewer overlapping node pairs beyond the input's, then the one nearer the input's
// median edge. Each run's parameters and median edge, and the parameters kept, are printed on
// lines starting with "Scale:". On success `result` holds the result kept and `parameters` the
// parameter set of its run (with its timing values). When `stopped` answers true after the
// first run (the user stopped it), that run is kept and no second one is made.
std::string layOutAtDrawingScale(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                 const tlp::SizeProperty* size, std::optional<double> gamma,
                                 tlp::DataSet& parameters, const LayoutRunner& runLayout,
                                 std::ostream& out, std::unique_ptr<tlp::LayoutProperty>& result,
                                 const std::function<bool()>& stopped = nullptr);

// Moves the nodes and bends of `result` so that the centroid of its nodes is that of `input`.
// The forces depend on differences of positions only, so this is the layout with its centre
// held in place. Where a float's step is about the size of the drawing's details, rounding the
// moved coordinates can change the structure of a result that kept the input's (as
// `inputStructure`, prepared from `input`, compares them): then `result` stays where the layout
// put it. Returns whether it moved.
bool restoreCentroid(tlp::Graph* graph, const tlp::LayoutProperty* input,
                     tlp::LayoutProperty* result,
                     const talvex_checker::StructureBaseline& inputStructure);

} // namespace talvex_cli

#endif
