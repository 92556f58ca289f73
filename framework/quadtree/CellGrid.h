// A uniform grid of square cells over plane rectangles, built once from a set of elements and then
// only queried. Contract as the quad tree's: an element of zero width and zero height, or with an
// undefined (NaN) coordinate, is not stored; a query yields exactly the stored elements whose
// rectangle meets the query rectangle (touching borders count), each once, in no particular order.
//
// Storage is flat: the elements of every cell lie side by side in one vector, cell after cell, so
// a query reads a few runs of contiguous memory and chases no pointer. An element is stored in
// every cell its rectangle meets, and a query reports it only from the cell that holds the
// minimum corner of the overlap of the two rectangles, so that it comes once.
//
// Degenerate input: a root of zero, infinite or undefined extent gets one cell. The number of cells
// never exceeds cellsPerElement times the number of elements, nor the stored entries
// entriesPerElement times (the cells grow instead), so that a drawing spread over a huge plane or
// with very long elements costs no more memory than a dense one.
#ifndef TALVEX_CELLGRID_H
#define TALVEX_CELLGRID_H

#include "Extent.h"
#include "UniformCells.h"

#include <tulip/Rectangle.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvex {

template <typename TYPE> class CellGrid {
public:
  using Box = tlp::Rectangle<float, double>;

  static constexpr double cellsPerElement = 4.0;
  static constexpr double entriesPerElement = 8.0;

  // An element and its rectangle, as build() takes them.
  struct Item {
    Box box;
    TYPE element;
  };

  // Replaces the content by `items` in a grid laid over `root` with square cells of side
  // `cellSide` or more. Keeps the storage already grown.
  void build(const Box& root, double cellSide, const std::vector<Item>& items) {
    layOut(extentOf(root), cellSide, items.size());
    // Long elements are stored in many cells: the cells grow until the entries stay within
    // entriesPerElement per element.
    const double entryCap = entriesPerElement * double(std::max<std::size_t>(items.size(), 1));
    while (cellCount() > 1 && double(entryCount(items)) > entryCap)
      layOut(extentOf(root), cells.side * 2.0, items.size());
    cellStart.assign(cellCount() + 1, 0);
    // Counted per cell, turned into start offsets, then filled in.
    forEachStoredCell(
        items, [this](std::size_t cell, const Item&, const Extent&) { ++cellStart[cell + 1]; });
    for (std::size_t c = 0; c < cellCount(); ++c)
      cellStart[c + 1] += cellStart[c];
    entries.resize(cellStart.back());
    std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    forEachStoredCell(items, [this, &next](std::size_t cell, const Item& item, const Extent& e) {
      entries[next[cell]++] = Entry{e, item.element};
    });
  }

  // Calls visitor(element) once for every stored element whose rectangle meets `query`.
  template <typename Visitor> void visit(const Box& query, Visitor visitor) const {
    const Extent q = extentOf(query);
    if (!q.isDefined() || entries.empty())
      return;
    const std::uint32_t x0 = column(q.minX), x1 = column(q.maxX);
    const std::uint32_t y0 = row(q.minY), y1 = row(q.maxY);
    for (std::uint32_t y = y0; y <= y1; ++y)
      for (std::uint32_t x = x0; x <= x1; ++x) {
        const std::size_t cell = std::size_t(y) * cells.columns + x;
        for (std::uint32_t i = cellStart[cell]; i < cellStart[cell + 1]; ++i) {
          const Extent& e = entries[i].extent;
          // Reported from the cell of the overlap's minimum corner only.
          if (e.meets(q) && column(std::max(e.minX, q.minX)) == x &&
              row(std::max(e.minY, q.minY)) == y)
            visitor(entries[i].element);
        }
      }
  }

  void getElements(const Box& query, std::vector<TYPE>& result) const {
    visit(query, [&result](const TYPE& element) { result.push_back(element); });
  }

  std::size_t cellCount() const { return cells.count(); }
  double cellSide() const { return cells.side; }

private:
  struct Entry {
    Extent extent;
    TYPE element;
  };

  void layOut(const Extent& root, double cellSide, std::size_t elementCount) {
    cells.layOut(root, cellSide, elementCount, cellsPerElement);
  }
  std::uint32_t column(float x) const { return cells.column(x); }
  std::uint32_t row(float y) const { return cells.row(y); }

  std::size_t entryCount(const std::vector<Item>& items) const {
    std::size_t count = 0;
    for (const Item& item : items) {
      const Extent e = extentOf(item.box);
      if (e.worthStoring())
        count += std::size_t(column(e.maxX) - column(e.minX) + 1) * (row(e.maxY) - row(e.minY) + 1);
    }
    return count;
  }

  template <typename F> void forEachStoredCell(const std::vector<Item>& items, F f) const {
    for (const Item& item : items) {
      const Extent e = extentOf(item.box);
      if (!e.worthStoring())
        continue;
      const std::uint32_t x0 = column(e.minX), x1 = column(e.maxX);
      const std::uint32_t y0 = row(e.minY), y1 = row(e.maxY);
      for (std::uint32_t y = y0; y <= y1; ++y)
        for (std::uint32_t x = x0; x <= x1; ++x)
          f(std::size_t(y) * cells.columns + x, item, e);
    }
  }

  UniformCells cells;
  std::vector<std::uint32_t> cellStart{0, 0};
  std::vector<Entry> entries;
};

} // namespace talvex

#endif
