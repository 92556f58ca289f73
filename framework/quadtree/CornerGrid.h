// A uniform grid of square cells over small plane rectangles, for many small queries: every
// rectangle is stored once, in the cell holding its minimum corner, and a query looks at the cells
// whose corners a meeting rectangle can have, that is the query widened towards the minimum by the
// largest stored width and height. Contract as the quad tree's for what it stores: a query yields
// exactly the stored elements whose rectangle meets the query rectangle (touching borders count),
// each once; in the order of the cells (row after row, each from the minimum x) and, within a
// cell, in the reverse order of storing, so that the order depends on the data alone.
//
// Storage is flat: the entries (rectangle and element) lie cell after cell in one vector, built by
// a counting sort, and the cells of one row follow each other, so a query reads one contiguous run
// of entries per row and chases no pointer.
//
// What it stores is up to the caller, who asks fits() first: only rectangles with finite corners,
// not reduced to a point, and no wider or higher than maxSideInCells cells. The cells are laid out
// as UniformCells lays them, with at most cellsPerElement cells per element.
#ifndef TALVEX_CORNERGRID_H
#define TALVEX_CORNERGRID_H

#include "Extent.h"
#include "UniformCells.h"

#include <tulip/Rectangle.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace talvex {

template <typename TYPE> class CornerGrid {
public:
  using Box = tlp::Rectangle<float, double>;

  static constexpr double cellsPerElement = 4.0;
  static constexpr double maxSideInCells = 4.0;

  // Empties the grid and lays it over `root` with square cells of side `cellSide`, or larger when
  // that would make more than cellsPerElement cells per element of `elementCount`. Keeps the
  // storage already grown.
  void layOut(const Box& root, double cellSide, std::size_t elementCount) {
    cells.layOut(extentOf(root), cellSide, elementCount, cellsPerElement);
    cellStart.assign(cells.count() + 1, 0);
    entries.clear();
    maxWidth = maxHeight = 0.0;
  }

  // The side of the cells laid out, 0 when the grid has a single cell for want of a root.
  double cellSide() const { return cells.side; }

  // Whether the grid as laid out stores a rectangle.
  bool fits(const Extent& e) const {
    if (!e.worthStoring() || !e.isFinite())
      return false;
    const double limit = maxSideInCells * cells.side;
    return double(e.maxX) - e.minX <= limit && double(e.maxY) - e.minY <= limit;
  }

  // After layOut: stores the elements that generate(emit) passes to emit(extent, element), which
  // must all fit; generate is called twice and must emit the same both times. placed(element, slot)
  // tells where each went, for forget().
  template <typename Generate, typename Placed> void build(Generate generate, Placed placed) {
    // Counted per cell, summed up to each cell's end, then filled from each end backwards, so that
    // the sums come down to each cell's start.
    generate([this](const Extent& e, const TYPE&) {
      ++cellStart[cellOf(e)];
      maxWidth = std::max(maxWidth, double(e.maxX) - e.minX);
      maxHeight = std::max(maxHeight, double(e.maxY) - e.minY);
    });
    for (std::size_t c = 1; c < cellStart.size(); ++c)
      cellStart[c] += cellStart[c - 1];
    entries.resize(cellStart.back());
    generate([this, &placed](const Extent& e, const TYPE& element) {
      const std::uint32_t slot = --cellStart[cellOf(e)];
      entries[slot] = Entry{e, element};
      placed(element, slot);
    });
  }

  // The element stored in `slot` is no longer reported.
  void forget(std::uint32_t slot) {
    const float undefined = std::numeric_limits<float>::quiet_NaN();
    entries[slot].extent = Extent{undefined, undefined, undefined, undefined};
  }

  // Calls visitor(element) for every stored element whose rectangle meets `query`.
  template <typename Visitor> void visit(const Box& query, Visitor visitor) const {
    const Extent q = extentOf(query);
    if (entries.empty() || !q.isDefined())
      return;
    // A meeting rectangle has its minimum corner at most its width and height below the query's,
    // and above it at most the query's maximum. The slack covers the rounding of the differences.
    const double lowX = double(q.minX) - maxWidth;
    const double lowY = double(q.minY) - maxHeight;
    const std::uint32_t x0 = cells.column(lowX - slack(lowX, maxWidth)), x1 = cells.column(q.maxX);
    const std::uint32_t y0 = cells.row(lowY - slack(lowY, maxHeight)), y1 = cells.row(q.maxY);
    for (std::uint32_t y = y0; y <= y1; ++y) {
      const std::size_t rowStart = std::size_t(y) * cells.columns;
      const Entry* end = entries.data() + cellStart[rowStart + x1 + 1];
      for (const Entry* e = entries.data() + cellStart[rowStart + x0]; e != end; ++e)
        if (e->extent.meets(q))
          visitor(e->element);
    }
  }

  // The number of elements stored, forgotten ones included.
  std::size_t size() const { return entries.size(); }

private:
  struct Entry {
    Extent extent;
    TYPE element;
  };

  static double slack(double low, double extent) {
    return std::ldexp(std::fabs(low) + extent, -48);
  }

  std::size_t cellOf(const Extent& e) const {
    return std::size_t(cells.row(e.minY)) * cells.columns + cells.column(e.minX);
  }

  UniformCells cells;
  double maxWidth = 0.0, maxHeight = 0.0; // of the stored rectangles
  std::vector<std::uint32_t> cellStart{0, 0};
  std::vector<Entry> entries;
};

} // namespace talvex

#endif
