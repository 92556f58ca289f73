// The layout of a uniform grid of square cells over a root rectangle, shared by the grids: the
// cells' side and counts, and the column and row that hold a coordinate. The number of cells never
// exceeds a given number per element (the cells grow instead), so that a drawing spread over a
// huge plane costs no more memory than a dense one; a root of zero, infinite or undefined extent,
// or a side that is not a positive number, gets one cell.
#ifndef TALVEX_UNIFORMCELLS_H
#define TALVEX_UNIFORMCELLS_H

#include "Extent.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace talvex {

struct UniformCells {
  double originX = 0.0, originY = 0.0;
  double side = 0.0; // 0 for a single cell laid for want of a root or a side
  std::uint32_t columns = 1, rows = 1;

  // Cells of side cellSide or more over `root`, at most cellsPerElement x elementCount of them.
  void layOut(const Extent& root, double cellSide, std::size_t elementCount,
              double cellsPerElement) {
    originX = root.minX;
    originY = root.minY;
    const double width = double(root.maxX) - root.minX, height = double(root.maxY) - root.minY;
    columns = rows = 1;
    side = 0.0;
    inverseSide = 0.0;
    if (!std::isfinite(width) || !std::isfinite(height) || !(cellSide > 0.0) ||
        !std::isfinite(cellSide))
      return;
    side = cellSide;
    const double cap = std::max(1.0, cellsPerElement * double(elementCount));
    double cellsX = std::max(1.0, std::ceil(width / side));
    double cellsY = std::max(1.0, std::ceil(height / side));
    // Rounding the counts up may leave them a little above the cap: the cells grow until not.
    while (cellsX * cellsY > cap) {
      side *= std::max(1.01, std::sqrt(cellsX * cellsY / cap));
      cellsX = std::max(1.0, std::ceil(width / side));
      cellsY = std::max(1.0, std::ceil(height / side));
    }
    columns = static_cast<std::uint32_t>(cellsX);
    rows = static_cast<std::uint32_t>(cellsY);
    inverseSide = 1.0 / side;
  }

  std::size_t count() const { return std::size_t(columns) * rows; }

  // The column and row holding a coordinate, clamped to the grid; monotonic in the coordinate.
  std::uint32_t column(double x) const { return cellAt(x, originX, columns); }
  std::uint32_t row(double y) const { return cellAt(y, originY, rows); }

private:
  double inverseSide = 0.0;

  std::uint32_t cellAt(double v, double origin, std::uint32_t count) const {
    if (count == 1)
      return 0;
    // The floor of c without computing it: it is positive exactly when c >= 1, and for such a c
    // below count - 1 the conversion, which truncates, gives it (no undefined c passes the tests).
    const double c = (v - origin) * inverseSide;
    if (!(c >= 1.0))
      return 0;
    return c >= count - 1 ? count - 1 : static_cast<std::uint32_t>(c);
  }
};

} // namespace talvex

#endif
