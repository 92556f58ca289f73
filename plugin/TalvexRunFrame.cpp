// The frame of a run: the working positions are the input drawing moved so that its centre lies
// at the origin, and the result is the working drawing moved back.
#include "Talvex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

template <typename Convert>
void copyConverted(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                   tlp::LayoutProperty& to, Convert convert) {
  for (tlp::node n : graph->nodes())
    to.setNodeValue(n, convert(from.getNodeValue(n)));
  std::vector<tlp::Coord> bends;
  for (tlp::edge e : graph->edges()) {
    bends = from.getEdgeValue(e);
    for (tlp::Coord& bend : bends)
      bend = convert(bend);
    to.setEdgeValue(e, bends);
  }
}

} // namespace

RunFrame::RunFrame(const tlp::Graph* graph, const tlp::LayoutProperty& drawing) {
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
}

tlp::Coord RunFrame::toWorking(const tlp::Coord& p) const {
  return tlp::Coord(static_cast<float>(p.getX() - centreX), static_cast<float>(p.getY() - centreY),
                    p.getZ());
}

tlp::Coord RunFrame::toOutput(const tlp::Coord& p) const {
  return tlp::Coord(static_cast<float>(p.getX() + centreX), static_cast<float>(p.getY() + centreY),
                    p.getZ());
}

void RunFrame::copyToWorking(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                             tlp::LayoutProperty& to) const {
  copyConverted(graph, from, to, [this](const tlp::Coord& p) { return toWorking(p); });
}

void RunFrame::copyToOutput(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                            tlp::LayoutProperty& to) const {
  copyConverted(graph, from, to, [this](const tlp::Coord& p) { return toOutput(p); });
}

void copyDrawing(const tlp::Graph* graph, const tlp::LayoutProperty& from,
                 tlp::LayoutProperty& to) {
  copyConverted(graph, from, to, [](const tlp::Coord& p) { return p; });
}
