// A quad tree over plane rectangles, standing in for the framework's quad-tree template that the
// packaged headers lack. Contract: constructed over a root rectangle; insert() stores an element
// once under its rectangle and never stores one of zero width and zero height; getElements()
// appends every stored element whose rectangle meets the query rectangle (possibly a few more
// nearby), never one twice.
#ifndef TALVEX_QUADTREENODE_H
#define TALVEX_QUADTREENODE_H

#include <tulip/Rectangle.h>

#include <utility>
#include <vector>

namespace talvex {

// Placeholder: a flat list until the real tree is written.
template <typename TYPE>
class QuadTreeNode {
public:
  using Box = tlp::Rectangle<float, double>;

  explicit QuadTreeNode(const Box&) {}

  void insert(const Box& box, const TYPE& element) {
    if (box[0][0] == box[1][0] && box[0][1] == box[1][1])
      return;
    entries.emplace_back(box, element);
  }
  void getElements(const Box& query, std::vector<TYPE>& result) const {
    for (const auto& entry : entries)
      if (entry.first.intersect(query))
        result.push_back(entry.second);
  }

private:
  std::vector<std::pair<Box, TYPE>> entries;
};

} // namespace talvex

#endif
