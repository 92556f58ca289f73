/*
 * Draws one or more layouts of the same graph side by side on a cairo surface and collects the
 * encoded bytes in a string. For each panel a Frame is fitted to the drawing, then edges, nodes,
 * marks and title are painted in that order, so that nodes cover the edge ends and rings lie on
 * top. Cairo keeps the first error of a context, so the status is checked after the drawing
 * instead of after each call. The crossing finder is independent of cairo and works in drawing
 * coordinates, which the frame later maps for the rings.
 */
#include "Pictures.h"

#include <tulip/StringProperty.h>

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace talvex_cli {

namespace {

constexpr double margin = 12;
constexpr double titleHeight = 22;
// Sizes are in units of the picture, after scaling: a node box never shrinks below this, so nodes
// stay visible in a large drawing.
constexpr double smallestBox = 3;
constexpr double smallestLabelFont = 6;
constexpr double largestLabelFont = 13;

struct Colour {
  double red, green, blue;
};
const Colour plainEdge{0.25, 0.25, 0.28};
const Colour crossableEdge{0.15, 0.4, 0.85};
const Colour bendableEdge{0.9, 0.5, 0.1};
const Colour nodeFill{0.86, 0.91, 0.98};
const Colour nodeOutline{0.2, 0.3, 0.5};
const Colour markColour{0.85, 0.1, 0.1};

void setColour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

// The result runs from source over the bends in their stored order to target, so it holds at least
// two points, and callers may read points[0] unchecked.
std::vector<tlp::Coord> polyline(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                 tlp::edge e) {
  const auto [source, target] = graph->ends(e);
  std::vector<tlp::Coord> points = {layout->getNodeValue(source)};
  for (const tlp::Coord& bend : layout->getEdgeValue(e))
    points.push_back(bend);
  points.push_back(layout->getNodeValue(target));
  return points;
}

// Maps drawing coordinates into a panel of the picture, y pointing down.
struct Frame {
  double scale = 1, offsetX = 0, offsetY = 0;
  double x(double drawingX) const { return offsetX + drawingX * scale; }
  // The minus sign flips the axis: a larger y in the drawing lies higher in the picture.
  double y(double drawingY) const { return offsetY - drawingY * scale; }
};

// Fits node boxes and bends into the panel less its margins, centred. For example, a drawing from
// (0, 0) to (100, 50) in a 400 by 300 panel at the origin has 376 by 276 usable; the scale is
// min(3.76, 5.52) = 3.76, offsetX is 12 and offsetY is 12 + 44 + 188 = 244. Drawing y 50 then
// lands at 56 and y 0 at 244, with equal space above and below.
Frame frameFor(const PictureScene& scene, const tlp::LayoutProperty* layout, double left,
               double top, double width, double height) {
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
  // Nodes count with half their box on each side, bends as bare points. The callers pass absolute
  // sizes, since a negative one would shrink the bounds.
  auto include = [&](double x, double y, double halfWidth, double halfHeight) {
    minX = std::min(minX, x - halfWidth);
    maxX = std::max(maxX, x + halfWidth);
    minY = std::min(minY, y - halfHeight);
    maxY = std::max(maxY, y + halfHeight);
  };
  for (tlp::node n : scene.graph->nodes()) {
    const tlp::Coord& at = layout->getNodeValue(n);
    const tlp::Size& box = scene.size->getNodeValue(n);
    include(at[0], at[1], std::fabs(box[0]) / 2, std::fabs(box[1]) / 2);
  }
  for (tlp::edge e : scene.graph->edges())
    for (const tlp::Coord& bend : layout->getEdgeValue(e))
      include(bend[0], bend[1], 0, 0);
  Frame frame;
  // Without nodes and bends the bounds keep their starting values, with the minimum above the
  // maximum, and the default frame is returned.
  if (minX > maxX)
    return frame;
  // The lower limit avoids a division by zero when all points share an x or a y; the other axis
  // then normally decides the scale.
  const double spanX = std::max(maxX - minX, 1e-9), spanY = std::max(maxY - minY, 1e-9);
  const double usableWidth = std::max(1.0, width - 2 * margin);
  const double usableHeight = std::max(1.0, height - 2 * margin);
  // One scale for both axes keeps the proportions of the drawing; the axis with room to spare is
  // centred by the offsets below.
  frame.scale = std::min(usableWidth / spanX, usableHeight / spanY);
  frame.offsetX = left + margin + (usableWidth - spanX * frame.scale) / 2 - minX * frame.scale;
  frame.offsetY = top + margin + (usableHeight - spanY * frame.scale) / 2 + maxY * frame.scale;
  return frame;
}

bool selected(const tlp::BooleanProperty* selection, tlp::edge e) {
  return selection && selection->getEdgeValue(e);
}

void drawEdges(cairo_t* cr, const PictureScene& scene, const tlp::LayoutProperty* layout,
               const Frame& frame) {
  const double dashes[] = {6, 4};
  for (tlp::edge e : scene.graph->edges()) {
    const bool crossable = selected(scene.crossable, e);
    const bool bendable = selected(scene.bendable, e);
    // Crossable takes precedence for the colour, while the width follows bendable alone: an edge
    // that is both is dashed blue and 1.8 wide.
    setColour(cr, crossable ? crossableEdge : bendable ? bendableEdge : plainEdge);
    cairo_set_line_width(cr, bendable ? 1.8 : 1.2);
    // A count of 0 turns dashing off, which each plain edge needs after a dashed one.
    cairo_set_dash(cr, dashes, crossable ? 2 : 0, 0);
    const std::vector<tlp::Coord> points = polyline(scene.graph, layout, e);
    cairo_move_to(cr, frame.x(points[0][0]), frame.y(points[0][1]));
    for (size_t i = 1; i < points.size(); ++i)
      cairo_line_to(cr, frame.x(points[i][0]), frame.y(points[i][1]));
    cairo_stroke(cr);
  }
  // The dash setting outlives this function, and the node outlines drawn next must be solid.
  cairo_set_dash(cr, dashes, 0, 0);
}

const tlp::StringProperty* labelsOf(tlp::Graph* graph) {
  if (!graph->existProperty("viewLabel"))
    return nullptr;
  // The cast gives null when viewLabel is a property of another type; the nodes are then drawn
  // without labels.
  return dynamic_cast<tlp::StringProperty*>(graph->getProperty("viewLabel"));
}

void drawNodes(cairo_t* cr, const PictureScene& scene, const tlp::LayoutProperty* layout,
               const Frame& frame) {
  const tlp::StringProperty* labels = labelsOf(scene.graph);
  cairo_set_line_width(cr, 1);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (tlp::node n : scene.graph->nodes()) {
    const tlp::Coord& at = layout->getNodeValue(n);
    const tlp::Size& box = scene.size->getNodeValue(n);
    const double width = std::max(smallestBox, std::fabs(box[0]) * frame.scale);
    const double height = std::max(smallestBox, std::fabs(box[1]) * frame.scale);
    const double x = frame.x(at[0]), y = frame.y(at[1]);
    cairo_rectangle(cr, x - width / 2, y - height / 2, width, height);
    setColour(cr, nodeFill);
    // Keeps the rectangle as the current path, so that the outline below can stroke it.
    cairo_fill_preserve(cr);
    setColour(cr, nodeOutline);
    cairo_stroke(cr);
    if (!labels)
      continue;
    const std::string& label = labels->getNodeValue(n);
    // The font follows the box height up to a limit: 30 high gives 13, 10 high gives 7, and 8 high
    // gives 5.6, which is below the smallest font, so the label is left out. The label's width
    // plays no part.
    const double font = std::min(largestLabelFont, height * 0.7);
    if (label.empty() || font < smallestLabelFont)
      continue;
    cairo_set_font_size(cr, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The bearings are the distance from the text origin to the corner of its ink. Subtracting
    // them centres the visible glyphs on the node, not the origin and baseline.
    cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing,
                  y - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, label.c_str());
  }
}

void drawMarks(cairo_t* cr, const std::vector<tlp::Coord>& marks, const Frame& frame) {
  setColour(cr, markColour);
  cairo_set_line_width(cr, 2);
  for (const tlp::Coord& mark : marks) {
    // Showing a label leaves a current point behind, and cairo_arc would join it to the ring with
    // a line. The radius of 7 is not scaled, so rings look alike in every drawing.
    cairo_new_sub_path(cr);
    cairo_arc(cr, frame.x(mark[0]), frame.y(mark[1]), 7, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
}

void drawTitle(cairo_t* cr, const std::string& title, double left, double width) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 14);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, title.c_str(), &extents);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, left + (width - extents.width) / 2 - extents.x_bearing, titleHeight - 6);
  cairo_show_text(cr, title.c_str());
}

void drawScene(cairo_t* cr, const PictureScene& scene, PictureSize size) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The lower limit of 1 avoids a division by zero; a scene without panels becomes a blank white
  // picture.
  const double panelWidth = double(size.width) / std::max<size_t>(1, scene.panels.size());
  for (size_t i = 0; i < scene.panels.size(); ++i) {
    const PicturePanel& panel = scene.panels[i];
    const double left = panelWidth * i;
    // Only a panel with a title gives up the strip at its top, so panels side by side may get
    // different scales.
    const double top = panel.title.empty() ? 0 : titleHeight;
    const Frame frame = frameFor(scene, panel.layout, left, top, panelWidth, size.height - top);
    drawEdges(cr, scene, panel.layout, frame);
    drawNodes(cr, scene, panel.layout, frame);
    drawMarks(cr, panel.marks, frame);
    if (!panel.title.empty())
      drawTitle(cr, panel.title, left, panelWidth);
  }
}

// Write callback for the SVG and the PNG stream alike. Cairo calls it with successive chunks, so
// it must append, and closure must point to a string that outlives the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// The z component of the cross product, which is zero when the two vectors are parallel or one of
// them is zero.
double crossOf(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

} // namespace

// Cairo and fontconfig keep the fonts they loaded for the life of the process; a picture is made
// once or twice a run, so they are let go after each, which also keeps memory checkers quiet.
struct FontRelease {
  ~FontRelease() {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

bool renderPicture(const PictureScene& scene, PictureKind kind, PictureSize size,
                   std::string& bytes, std::string& error) {
  // Declared first and so destroyed last, on every return: the context and the surface must be
  // gone before cairo's static data is reset.
  const FontRelease fontRelease;
  bytes.clear();
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
      kind == PictureKind::svg
          ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, size.width, size.height)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  {
    // The inner scope ends the context before the surface is encoded and finished.
    std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
    drawScene(cr.get(), scene, size);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(cairo_status(cr.get()));
      return false;
    }
  }
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (kind == PictureKind::png)
    status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
  // Finishing writes out what remains of an SVG through appendBytes, so the surface status is read
  // only afterwards, or a late failure would be missed. An earlier PNG error is kept.
  cairo_surface_finish(surface.get());
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

// Tests each piece of one edge against each piece of the other, so a pair may give several points
// or none. It solves p + t*r = q + u*s. For (0, 0)-(4, 4) and (0, 4)-(4, 0) the denominator is
// -32, t and u are both -16 / -32 = 0.5, and the point is (2, 2).
std::vector<tlp::Coord> crossingPoints(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                                       const std::vector<std::pair<tlp::edge, tlp::edge>>& pairs) {
  std::vector<tlp::Coord> points;
  for (const auto& [first, second] : pairs) {
    const std::vector<tlp::Coord> a = polyline(graph, layout, first);
    const std::vector<tlp::Coord> b = polyline(graph, layout, second);
    for (size_t i = 1; i < a.size(); ++i)
      for (size_t j = 1; j < b.size(); ++j) {
        const double px = a[i - 1][0], py = a[i - 1][1];
        const double rx = a[i][0] - px, ry = a[i][1] - py;
        const double qx = b[j - 1][0], qy = b[j - 1][1];
        const double sx = b[j][0] - qx, sy = b[j][1] - qy;
        const double denominator = crossOf(rx, ry, sx, sy);
        // Parallel pieces, overlapping ones included, have no single crossing point, and the
        // divisions below would fail.
        if (denominator == 0)
          continue;
        const double t = crossOf(qx - px, qy - py, sx, sy) / denominator;
        const double u = crossOf(qx - px, qy - py, rx, ry) / denominator;
        // The strict bounds leave out contact at the end of a piece, so edges that share a node
        // get no mark there.
        if (t > 0 && t < 1 && u > 0 && u < 1)
          points.emplace_back(static_cast<float>(px + t * rx), static_cast<float>(py + t * ry), 0);
      }
  }
  return points;
}

} // namespace talvex_cli
