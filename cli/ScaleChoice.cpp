#include "ScaleChoice.h"

#include "DrawingMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace talvex_cli {

namespace {

// The model: median edge = nodeSideShare x side + (1 + growthSlope x min(1, side / edge)) x delta.
const double nodeSideShare = 1.5;
const double growthSlope = 4.0;
// Below a twentieth of the node side, repulsion moves too little per iteration to part nodes that
// grow into each other: overlaps are left.
const double smallestDeltaPerSide = 1.0 / 20.0;
const double gammaPerDelta = 0.1;
// A result this close to the input's median edge (as a share of it) needs no second run.
const double scaleTolerance = 0.1;
// The second run changes delta by at most this factor either way, and by at least the second
// factor upwards after a first run that made overlaps: room between the nodes comes first.
const double largestCorrection = 4.0;
const double overlapCorrection = 2.0;
// Of an edge length, at least this share counts as being beyond the node side.
const double leastExcessShare = 0.1;

double smallestDelta(const DrawingScale& input) {
  return smallestDeltaPerSide * input.medianNodeSide;
}

ScaleParameters withGamma(double delta, std::optional<double> gamma) {
  return {delta, gamma ? *gamma : gammaPerDelta * delta};
}

// The part of an edge length that delta controls: what lies beyond the node side.
double lengthBeyondNodes(const DrawingScale& input, double length) {
  return std::max(length - input.medianNodeSide, leastExcessShare * length);
}

} // namespace

DrawingScale measureScale(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                          const tlp::SizeProperty* size) {
  std::vector<double> sides;
  sides.reserve(graph->numberOfNodes());
  for (tlp::node n : graph->nodes()) {
    const tlp::Size& s = size->getNodeValue(n);
    sides.push_back(std::max(std::fabs(s.getW()), std::fabs(s.getH())));
  }
  DrawingScale scale;
  scale.medianEdgeLength = talvex_checker::medianEdgeLength(graph, layout);
  scale.medianNodeSide = talvex_checker::median(sides);
  return scale;
}

std::optional<ScaleParameters> firstScaleChoice(const DrawingScale& input,
                                                std::optional<double> gamma) {
  const double edge = input.medianEdgeLength;
  const double side = input.medianNodeSide;
  if (!(edge > 0) || !std::isfinite(edge) || !std::isfinite(side))
    return std::nullopt;
  const double slope = 1 + growthSlope * std::min(1.0, side / edge);
  const double delta = std::max((edge - nodeSideShare * side) / slope, smallestDelta(input));
  // Nodes without size and edges beyond them: delta is the edge length itself.
  return withGamma(delta > 0 ? delta : edge, gamma);
}

bool keepsScale(const DrawingScale& input, double resultMedian) {
  return std::fabs(resultMedian - input.medianEdgeLength) <=
         scaleTolerance * input.medianEdgeLength;
}

std::optional<ScaleParameters> calibratedScaleChoice(const DrawingScale& input,
                                                     const ScaleParameters& tried,
                                                     double resultMedian, bool madeOverlaps,
                                                     std::optional<double> gamma) {
  if (!madeOverlaps && keepsScale(input, resultMedian))
    return std::nullopt;
  double correction = largestCorrection;
  if (resultMedian > 0)
    correction =
        lengthBeyondNodes(input, input.medianEdgeLength) / lengthBeyondNodes(input, resultMedian);
  correction = std::clamp(correction, 1 / largestCorrection, largestCorrection);
  if (madeOverlaps)
    correction = std::max(correction, overlapCorrection);
  const double delta = std::max(tried.delta * correction, smallestDelta(input));
  if (!(delta > 0) || delta == tried.delta)
    return std::nullopt;
  return withGamma(delta, gamma);
}

double scaleMiss(const DrawingScale& input, double resultMedian) {
  if (!(resultMedian > 0))
    return std::numeric_limits<double>::infinity();
  const double ratio = resultMedian / input.medianEdgeLength;
  return std::max(ratio, 1 / ratio);
}

bool restoreCentroid(tlp::Graph* graph, const tlp::LayoutProperty* input,
                     tlp::LayoutProperty* result,
                     const talvex_checker::StructureBaseline& inputStructure) {
  if (graph->numberOfNodes() == 0)
    return false;
  // Sums in double precision, so that the shift is the difference of the centroids to float
  // precision whatever the number of nodes.
  double shiftX = 0, shiftY = 0;
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord& from = input->getNodeValue(n);
    const tlp::Coord& to = result->getNodeValue(n);
    shiftX += double(from.x()) - to.x();
    shiftY += double(from.y()) - to.y();
  }
  const double count = graph->numberOfNodes();
  tlp::LayoutProperty moved(graph);
  moved = *result;
  moved.translate(tlp::Coord(float(shiftX / count), float(shiftY / count), 0), graph);
  // The result that changed the structure already moves anyway: only a kept one is worth keeping
  // in place.
  if (!inputStructure.compare(&moved).preserved() && inputStructure.compare(result).preserved())
    return false;
  *result = moved;
  return true;
}

namespace {

// One layout with chosen parameters, and the median edge of its result. Parameter sets are
// copied by construction only: the framework's assignment of a parameter set loses the values it
// held.
struct ScaledRun {
  ScaledRun(const tlp::DataSet& base, const ScaleParameters& scale)
      : scale(scale), parameters(base) {
    parameters.set("delta", scale.delta);
    parameters.set("gamma", scale.gamma);
  }

  std::string run(const tlp::Graph* graph, const DrawingScale& input, const LayoutRunner& runLayout,
                  std::ostream& out) {
    out << "Scale: delta " << scale.delta << ", gamma " << scale.gamma
        << " for the input's median edge " << input.medianEdgeLength << std::endl;
    const std::string error = runLayout(parameters, result);
    if (!error.empty())
      return error;
    medianEdge = talvex_checker::medianEdgeLength(graph, result.get());
    out << "Scale: median edge " << medianEdge << " after the run" << std::endl;
    return "";
  }

  const ScaleParameters scale;
  tlp::DataSet parameters;
  std::unique_ptr<tlp::LayoutProperty> result;
  double medianEdge = 0;
};

// Sets every value of `from` in `to`, replacing those of the same name.
void copyValues(const tlp::DataSet& from, tlp::DataSet& to) {
  tlp::Iterator<std::pair<std::string, tlp::DataType*>>* values = from.getValues();
  while (values->hasNext()) {
    const std::pair<std::string, tlp::DataType*> value = values->next();
    to.setData(value.first, value.second);
  }
  delete values;
}

} // namespace

std::string layOutAtDrawingScale(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                 const tlp::SizeProperty* size, std::optional<double> gamma,
                                 tlp::DataSet& parameters, const LayoutRunner& runLayout,
                                 std::ostream& out, std::unique_ptr<tlp::LayoutProperty>& result,
                                 const std::function<bool()>& stopped) {
  const DrawingScale input = measureScale(graph, layout, size);
  const std::optional<ScaleParameters> firstScale = firstScaleChoice(input, gamma);
  if (!firstScale) {
    out << "Scale: no edge to measure the drawing by; the plug-in's delta and gamma apply"
        << std::endl;
    return runLayout(parameters, result);
  }
  ScaledRun first(parameters, *firstScale);
  std::string error = first.run(graph, input, runLayout, out);
  if (!error.empty())
    return error;
  // Only overlaps the layout made count: those of the input are allowed to stay.
  const std::size_t inputOverlaps = talvex_checker::overlappingNodePairs(graph, layout, size);
  auto madeOverlaps = [&](const ScaledRun& run) {
    const std::size_t overlaps =
        talvex_checker::overlappingNodePairs(graph, run.result.get(), size);
    return overlaps > inputOverlaps ? overlaps - inputOverlaps : 0;
  };
  ScaledRun* kept = &first;
  const std::size_t firstMade = madeOverlaps(first);
  const std::optional<ScaleParameters> secondScale =
      stopped && stopped()
          ? std::nullopt
          : calibratedScaleChoice(input, first.scale, first.medianEdge, firstMade > 0, gamma);
  std::unique_ptr<ScaledRun> second;
  if (secondScale) {
    second = std::make_unique<ScaledRun>(parameters, *secondScale);
    error = second->run(graph, input, runLayout, out);
    if (!error.empty())
      return error;
    const std::size_t secondMade = madeOverlaps(*second);
    if (secondMade < firstMade ||
        (secondMade == firstMade &&
         scaleMiss(input, second->medianEdge) < scaleMiss(input, first.medianEdge)))
      kept = second.get();
  }
  out << "Scale: kept delta " << kept->scale.delta << ", gamma " << kept->scale.gamma << std::endl;
  copyValues(kept->parameters, parameters);
  result = std::move(kept->result);
  return "";
}

} // namespace talvex_cli
