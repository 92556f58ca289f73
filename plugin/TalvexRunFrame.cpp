// The frame of a run: the working positions are the input drawing moved so that its centre lies
// at the origin, and the result is the working drawing moved back.
#include "Talvex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Writes convert(point, its value in `same`, its value in `other`) for every node position and
// bend of the elements of `graph`; a bend beyond the bends an edge has in `same` is compared
// with nothing.
template <typename Convert>
void copyConverted(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                   tlp::LayoutProperty& to, const tlp::LayoutProperty& same,
                   const tlp::LayoutProperty& other, Convert convert) {
  for (tlp::node n : graph->nodes())
    writeNodeValue(to, n,
                   convert(from.getNodeValue(n), &same.getNodeValue(n), &other.getNodeValue(n)));
  std::vector<tlp::Coord> bends;
  for (tlp::edge e : graph->edges()) {
    bends = from.getEdgeValue(e);
    const std::vector<tlp::Coord>& sameBends = same.getEdgeValue(e);
    const std::vector<tlp::Coord>& otherBends = other.getEdgeValue(e);
    for (std::size_t k = 0; k < bends.size(); ++k)
      bends[k] = k < sameBends.size() ? convert(bends[k], &sameBends[k], &otherBends[k])
                                      : convert(bends[k], nullptr, nullptr);
    writeEdgeValue(to, e, bends);
  }
}

} // namespace

RunFrame::RunFrame(tlp::Graph* graph, const tlp::LayoutProperty& drawing)
    : graph(graph), input(graph), inputInFrame(graph) {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  auto include = [&](const tlp::Coord& p) {
    minX = std::min(minX, static_cast<double>(p.getX()));
    minY = std::min(minY, static_cast<double>(p.getY()));
    maxX = std::max(maxX, static_cast<double>(p.getX()));
    maxY = std::max(maxY, static_cast<double>(p.getY()));
  };
  for (tlp::node n : graph->nodes())
    include(drawing.getNodeValue(n));
  for (tlp::edge e : graph->edges())
    for (const tlp::Coord& bend : drawing.getEdgeValue(e))
      include(bend);
  // An empty drawing, or one with coordinates that are not finite, stays where it is.
  const double x = (minX + maxX) / 2, y = (minY + maxY) / 2;
  if (std::isfinite(x) && std::isfinite(y)) {
    centreX = x;
    centreY = y;
  }
  copyDrawing(graph, drawing, input);
  copyConverted(
      graph, input, inputInFrame, input, input,
      [this](const tlp::Coord& p, const tlp::Coord*, const tlp::Coord*) { return toWorking(p); });
}

tlp::Coord RunFrame::toWorking(const tlp::Coord& p) const {
  return tlp::Coord(static_cast<float>(p.getX() - centreX), static_cast<float>(p.getY() - centreY),
                    p.getZ());
}

tlp::Coord RunFrame::toOutput(const tlp::Coord& p) const {
  return tlp::Coord(static_cast<float>(p.getX() + centreX), static_cast<float>(p.getY() + centreY),
                    p.getZ());
}

// A point where the input has it, in either form, is given the input's point in the other form
// exactly: moving into the frame and back rounds, and a point that did not move must not.
void RunFrame::copyToWorking(const tlp::LayoutProperty& from, tlp::LayoutProperty& to) const {
  copyConverted(graph, from, to, input, inputInFrame,
                [this](const tlp::Coord& p, const tlp::Coord* inInput, const tlp::Coord* inFrame) {
                  return inInput != nullptr && p == *inInput ? *inFrame : toWorking(p);
                });
}

void RunFrame::copyToOutput(const tlp::LayoutProperty& from, tlp::LayoutProperty& to) const {
  copyConverted(graph, from, to, inputInFrame, input,
                [this](const tlp::Coord& p, const tlp::Coord* inFrame, const tlp::Coord* inInput) {
                  return inFrame != nullptr && p == *inFrame ? *inInput : toOutput(p);
                });
}

void copyDrawing(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                 tlp::LayoutProperty& to) {
  for (tlp::node n : graph->nodes())
    writeNodeValue(to, n, from.getNodeValue(n));
  for (tlp::edge e : graph->edges())
    writeEdgeValue(to, e, from.getEdgeValue(e));
}

void writeNodeValue(tlp::LayoutProperty& to, tlp::node n, const tlp::Coord& position) {
  if (std::memcmp(&to.getNodeValue(n), &position, sizeof position) != 0)
    to.setNodeValue(n, position);
}

void writeEdgeValue(tlp::LayoutProperty& to, tlp::edge e, const std::vector<tlp::Coord>& bends) {
  const std::vector<tlp::Coord>& current = to.getEdgeValue(e);
  if (current.size() != bends.size() ||
      (!bends.empty() &&
       std::memcmp(current.data(), bends.data(), bends.size() * sizeof(tlp::Coord)) != 0))
    to.setEdgeValue(e, bends);
}
