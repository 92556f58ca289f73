// A quad tree over plane rectangles, standing in for the framework's quad-tree template that the
// packaged headers lack. Contract: constructed over a root rectangle; insert() stores an element
// once under its rectangle and never stores one of zero width and zero height; getElements()
// appends exactly the stored elements whose rectangle meets the query rectangle (touching
// borders count), each once, in no particular order.
//
// Design: a loose quad tree over square cells. The root cell is the square of side max(width,
// height) at the root rectangle's minimum corner; every cell splits into four squares of half its
// side. A cell's loose bounds are the cell grown by half its side on every side, and an element
// lives in exactly one cell whose loose bounds hold its whole rectangle: it descends from the root
// towards the child holding its centre as long as it fits there, and stops at a leaf or where it
// no longer fits. A leaf splits once it holds more than leafCapacity elements, so the tree is as
// deep as the elements are dense, never deeper than maxDepth. A query visits only cells whose
// loose bounds meet the query, so it costs about the depth plus the elements nearby.
//
// Storage is flat and reused: cells in one vector, entries in another, each cell's entries a list
// linked through indices. Inserting allocates nothing once the vectors have grown, and clear()
// keeps their capacity for the next rebuild.
//
// Degenerate input: a root of zero, infinite or undefined extent never splits, so everything is
// stored in the root cell. Elements that do not fit into the root cell (outside the root, or
// larger than it) stay in the root cell too, and the root cell is searched by every query, so
// they are still found. A rectangle given with its corners swapped is taken as the rectangle they
// span. A rectangle with an undefined (NaN) coordinate meets nothing, so it is not stored.
#ifndef TALVEX_QUADTREENODE_H
#define TALVEX_QUADTREENODE_H

#include "Extent.h"

#include <tulip/Rectangle.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvex {

template <typename TYPE> class QuadTreeNode {
public:
  using Box = tlp::Rectangle<float, double>;

  // Past this many elements a leaf splits into four.
  static constexpr std::uint32_t leafCapacity = 8;
  // Cells of the deepest level have side rootSide / 2^maxDepth; piles of elements on one spot
  // stop there.
  static constexpr std::uint32_t maxDepth = 24;

  explicit QuadTreeNode(const Box& root) { clear(root); }

  // Empties the tree and lays it over a new root rectangle, keeping the storage already grown.
  void clear(const Box& root) {
    rootBox = root;
    cells.clear();
    entries.clear();
    const Extent r = extentOf(root);
    const double side =
        std::max(static_cast<double>(r.maxX) - r.minX, static_cast<double>(r.maxY) - r.minY);
    const bool divisible =
        std::isfinite(r.minX) && std::isfinite(r.minY) && std::isfinite(side) && side > 0.0;
    depthLimit = divisible ? maxDepth : 0;
    sides[0] = divisible ? side : 0.0;
    for (std::uint32_t d = 1; d <= maxDepth; ++d)
      sides[d] = sides[d - 1] / 2.0;
    cells.emplace_back(divisible ? r.minX : 0.0, divisible ? r.minY : 0.0, 0);
  }

  // Whether insert() stores an element under this rectangle.
  static bool stores(const Box& box) { return extentOf(box).worthStoring(); }
  // Whether getElements() for query `query` returns an element stored under `box`.
  static bool meets(const Box& box, const Box& query) {
    return extentOf(box).meets(extentOf(query));
  }

  void insert(const Box& box, const TYPE& element) {
    if (!stores(box))
      return;
    const Extent e = extentOf(box);
    const std::int32_t entry = static_cast<std::int32_t>(entries.size());
    entries.push_back(Entry{e, element, none});
    std::int32_t cell = 0;
    while (cells[cell].firstChild != none) {
      const std::int32_t child = childFitting(cell, e);
      if (child == none)
        break;
      cell = child;
    }
    link(cell, entry);
    if (cells[cell].firstChild == none && cells[cell].count > leafCapacity)
      split(cell);
  }

  void getElements(const Box& query, std::vector<TYPE>& result) const {
    visit(query, [&result](const TYPE& element) { result.push_back(element); });
  }

  // Calls visitor(element) for every element that getElements() would append, in the same order.
  template <typename Visitor> void visit(const Box& query, Visitor visitor) const {
    const Extent q = extentOf(query);
    if (!q.isDefined())
      return;
    // Depth-first: a visited cell pushes at most four children, so the stack never holds more
    // than three cells per level plus four.
    std::array<std::int32_t, 3 * maxDepth + 4> stack;
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Cell& cell = cells[stack[--top]];
      for (std::int32_t i = cell.head; i != none; i = entries[i].next)
        if (entries[i].extent.meets(q))
          visitor(entries[i].element);
      if (cell.firstChild != none)
        for (std::int32_t child = cell.firstChild; child < cell.firstChild + 4; ++child)
          if (looseBounds(child).meets(q))
            stack[top++] = child;
    }
  }

  // Number of stored elements.
  std::size_t size() const { return entries.size(); }
  // The root rectangle the tree was laid over.
  const Box& root() const { return rootBox; }

private:
  static constexpr std::int32_t none = -1;

  // A rectangle with ordered corners.
  // Loose bounds of a cell, in double precision so that they hold exactly what was stored.
  struct Bounds {
    double minX, minY, maxX, maxY;
    bool meets(const Extent& o) const {
      return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
    bool holds(const Extent& o) const {
      return minX <= o.minX && o.maxX <= maxX && minY <= o.minY && o.maxY <= maxY;
    }
  };
  struct Entry {
    Extent extent;
    TYPE element;
    std::int32_t next;
  };
  struct Cell {
    double minX, minY; // minimum corner of the square cell
    std::uint32_t depth;
    std::int32_t firstChild = none; // the four children are consecutive
    std::int32_t head = none;       // first entry of the cell's list
    std::uint32_t count = 0;        // entries in the list

    Cell(double x, double y, std::uint32_t d) : minX(x), minY(y), depth(d) {}
  };

  Bounds looseBounds(std::int32_t cell) const {
    const Cell& c = cells[cell];
    const double side = sides[c.depth];
    const double margin = side / 2.0;
    return Bounds{c.minX - margin, c.minY - margin, c.minX + side + margin, c.minY + side + margin};
  }

  // The child of `cell` (which has children) holding the centre of e, if e fits in its loose
  // bounds; none otherwise.
  std::int32_t childFitting(std::int32_t cell, const Extent& e) const {
    const Cell& c = cells[cell];
    const double half = sides[c.depth + 1];
    const double centreX = (static_cast<double>(e.minX) + e.maxX) / 2.0;
    const double centreY = (static_cast<double>(e.minY) + e.maxY) / 2.0;
    const std::int32_t child =
        c.firstChild + (centreX >= c.minX + half ? 1 : 0) + (centreY >= c.minY + half ? 2 : 0);
    return looseBounds(child).holds(e) ? child : none;
  }

  void link(std::int32_t cell, std::int32_t entry) {
    entries[entry].next = cells[cell].head;
    cells[cell].head = entry;
    ++cells[cell].count;
  }

  // Gives the leaf `cell` four children and moves down every entry that fits into one of them;
  // a child left over capacity splits in turn.
  void split(std::int32_t cell) {
    const std::uint32_t depth = cells[cell].depth;
    if (depth >= depthLimit)
      return;
    const double x = cells[cell].minX, y = cells[cell].minY, half = sides[depth + 1];
    const std::int32_t first = static_cast<std::int32_t>(cells.size());
    cells.emplace_back(x, y, depth + 1);
    cells.emplace_back(x + half, y, depth + 1);
    cells.emplace_back(x, y + half, depth + 1);
    cells.emplace_back(x + half, y + half, depth + 1);
    cells[cell].firstChild = first;

    std::int32_t remaining = cells[cell].head;
    cells[cell].head = none;
    cells[cell].count = 0;
    while (remaining != none) {
      const std::int32_t entry = remaining;
      remaining = entries[entry].next;
      const std::int32_t child = childFitting(cell, entries[entry].extent);
      link(child != none ? child : cell, entry);
    }
    for (std::int32_t child = first; child < first + 4; ++child)
      if (cells[child].count > leafCapacity)
        split(child);
  }

  Box rootBox;
  std::vector<Cell> cells;
  std::vector<Entry> entries;
  std::array<double, maxDepth + 1> sides; // side of the cells of each depth
  std::uint32_t depthLimit = 0;
};

} // namespace talvex

#endif
