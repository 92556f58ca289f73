// A uniform grid over axis-parallel boxes that finds every pair of intersecting boxes, or the boxes
// that meet a query box, without looking at all pairs: each box is listed in the cells it covers,
// and a pair is reported only by the cell that holds the lower-left corner of the two boxes'
// intersection, so once.
#ifndef TALVEX_CHECKER_BOXGRID_H
#define TALVEX_CHECKER_BOXGRID_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace talvex_checker {

struct Box {
  double xMin, yMin, xMax, yMax;

  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool meets(const Box& other) const {
    return xMin <= other.xMax && other.xMin <= xMax && yMin <= other.yMax && other.yMin <= yMax;
  }
};

class BoxGrid {
public:
  explicit BoxGrid(const std::vector<Box>& boxes) : boxes(boxes) {
    if (boxes.empty())
      return;
    chooseCells();
    fillCells();
  }

  // Calls visit(i, j) with i < j once for every pair of boxes that meet (closed boxes).
  template <typename Visit> void forEachMeetingPair(Visit visit) const {
    for (std::size_t cell = 0; cell < cellCount(); ++cell)
      forEachPairMeetingIn(cell, visit);
  }

  // The cells, and the same for the pairs that one cell reports: each pair is reported by one
  // cell, so the cells may be taken apart (on several threads).
  std::size_t cellCount() const { return cellStart.empty() ? 0 : cellStart.size() - 1; }
  template <typename Visit> void forEachPairMeetingIn(std::size_t cell, Visit visit) const {
    for (std::size_t a = cellStart[cell]; a < cellStart[cell + 1]; ++a)
      for (std::size_t b = a + 1; b < cellStart[cell + 1]; ++b) {
        std::size_t i = entries[a], j = entries[b];
        const Box& first = boxes[i];
        const Box& second = boxes[j];
        if (!first.meets(second) ||
            cellOf(std::max(first.xMin, second.xMin), std::max(first.yMin, second.yMin)) != cell)
          continue;
        visit(std::min(i, j), std::max(i, j));
      }
  }

  // Calls visit(i) once for every box i that meets `query` (closed boxes), which need not be one
  // of the grid's: box i is reported only by the cell that holds the lower-left corner of the
  // two boxes' intersection.
  template <typename Visit> void forEachMeeting(const Box& query, Visit visit) const {
    if (boxes.empty())
      return;
    forEachCoveredCell(query, [&](std::size_t cell) {
      for (std::size_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
        const Box& box = boxes[entries[k]];
        if (box.meets(query) &&
            cellOf(std::max(box.xMin, query.xMin), std::max(box.yMin, query.yMin)) == cell)
          visit(entries[k]);
      }
    });
  }

private:
  const std::vector<Box>& boxes;
  double x0 = 0, y0 = 0, side = 1;
  std::size_t columns = 1, rows = 1;
  std::vector<std::size_t> cellStart; // entries of cell c: entries[cellStart[c] .. cellStart[c+1])
  std::vector<std::size_t> entries;

  // Cells about as large as a typical box, so that a box covers few cells, but never more cells
  // than a few per box, so that sparse drawings stay cheap.
  void chooseCells() {
    Box bounds = boxes.front();
    double sizeSum = 0;
    for (const Box& box : boxes) {
      bounds.xMin = std::min(bounds.xMin, box.xMin);
      bounds.yMin = std::min(bounds.yMin, box.yMin);
      bounds.xMax = std::max(bounds.xMax, box.xMax);
      bounds.yMax = std::max(bounds.yMax, box.yMax);
      sizeSum += std::max(box.width(), box.height());
    }
    x0 = bounds.xMin;
    y0 = bounds.yMin;
    const double count = static_cast<double>(boxes.size());
    side = std::max(sizeSum / count, std::sqrt(bounds.width() * bounds.height() / (2 * count)));
    side = std::max({side, bounds.width() / (2 * count), bounds.height() / (2 * count)});
    if (!(side > 0) || !std::isfinite(side))
      side = 1;
    columns = static_cast<std::size_t>(bounds.width() / side) + 1;
    rows = static_cast<std::size_t>(bounds.height() / side) + 1;
  }

  std::size_t columnOf(double x) const {
    return std::min(columns - 1, static_cast<std::size_t>(std::max(0.0, (x - x0) / side)));
  }
  std::size_t rowOf(double y) const {
    return std::min(rows - 1, static_cast<std::size_t>(std::max(0.0, (y - y0) / side)));
  }
  std::size_t cellOf(double x, double y) const { return rowOf(y) * columns + columnOf(x); }

  template <typename Visit> void forEachCoveredCell(const Box& box, Visit visit) const {
    for (std::size_t row = rowOf(box.yMin); row <= rowOf(box.yMax); ++row)
      for (std::size_t column = columnOf(box.xMin); column <= columnOf(box.xMax); ++column)
        visit(row * columns + column);
  }

  void fillCells() {
    cellStart.assign(columns * rows + 1, 0);
    for (const Box& box : boxes)
      forEachCoveredCell(box, [&](std::size_t cell) { ++cellStart[cell + 1]; });
    for (std::size_t cell = 0; cell + 1 < cellStart.size(); ++cell)
      cellStart[cell + 1] += cellStart[cell];
    entries.resize(cellStart.back());
    std::vector<std::size_t> next(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i)
      forEachCoveredCell(boxes[i], [&](std::size_t cell) { entries[next[cell]++] = i; });
  }
};

} // namespace talvex_checker

#endif
