// Pictures of drawings, rendered with cairo into SVG or PNG bytes: edges with their bends
// (crossable edges dashed blue, bendable ones orange, the others dark grey), node boxes, labels
// where the graph has them, and red rings around marked points. Two drawings go side by side.
#ifndef TALVEX_CLI_PICTURES_H
#define TALVEX_CLI_PICTURES_H

#include "CliOptions.h"

#include <tulip/BooleanProperty.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>
#include <tulip/SizeProperty.h>

#include <string>
#include <utility>
#include <vector>

namespace talvex_cli {

struct PicturePanel {
  const tlp::LayoutProperty* layout = nullptr;
  std::string title; // written above the drawing; none when empty
  std::vector<tlp::Coord> marks;
};

struct PictureScene {
  tlp::Graph* graph = nullptr;
  const tlp::SizeProperty* size = nullptr;
  const tlp::BooleanProperty* crossable = nullptr; // may be null
  const tlp::BooleanProperty* bendable = nullptr;  // may be null
  std::vector<PicturePanel> panels;
};

enum class PictureKind { svg, png };

// The picture of `scene`, `size` pixels (SVG: points) large; false with `error` set when cairo
// fails.
bool renderPicture(const PictureScene& scene, PictureKind kind, PictureSize size,
                   std::string& bytes, std::string& error);

// The points where the edges of each pair cross in `layout`.
std::vector<tlp::Coord> crossingPoints(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                       const std::vector<std::pair<tlp::edge, tlp::edge>>& pairs);

} // namespace talvex_cli

#endif
