// Plane boxes, the index of boxes around a point and the even-odd test of points against walks:
// what lets the placement of components in faces skip the faces far from a component.
#include "PlaneMapInternals.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace PlMap {

namespace {

const float infinity = std::numeric_limits<float>::infinity();

// The bucket of value among count buckets of the given width from origin, the outer ones taking
// everything beyond. Monotone in value, so that the buckets of a range's ends bound the bucket of
// every value in it.
unsigned int bucketOf(float value, float origin, float width, unsigned int count) {
  const float bucket = std::floor((value - origin) / width);
  if (!(bucket > 0))
    return 0;
  return bucket >= count - 1 ? count - 1 : static_cast<unsigned int>(bucket);
}

// The number of buckets of the given width over extent, for about `wanted` of them: one when the
// extent is flat or not finite.
unsigned int bucketCount(float extent, unsigned int wanted, float& width) {
  if (!(extent > 0 && extent < infinity) || wanted <= 1) {
    width = 1;
    return 1;
  }
  width = extent / wanted;
  return wanted;
}

// Counting sort of items into buckets: fills start (one entry per bucket and one more) and
// bucketed, each bucket's items in the order visitBuckets meets them.
template <typename VisitBuckets>
void fillBuckets(size_t bucketTotal, size_t itemCount, VisitBuckets visitBuckets,
                 std::vector<unsigned int>& start, std::vector<unsigned int>& bucketed) {
  start.assign(bucketTotal + 1, 0);
  for (unsigned int i = 0; i < itemCount; ++i)
    visitBuckets(i, [&](size_t bucket) { ++start[bucket + 1]; });
  for (size_t bucket = 1; bucket < start.size(); ++bucket)
    start[bucket] += start[bucket - 1];
  bucketed.resize(start.back());
  std::vector<unsigned int> next(start.begin(), start.end() - 1);
  for (unsigned int i = 0; i < itemCount; ++i)
    visitBuckets(i, [&](size_t bucket) { bucketed[next[bucket]++] = i; });
}

} // namespace

PlaneBox PlaneBox::of(const std::vector<tlp::node>& nodes, tlp::LayoutProperty* layout) {
  PlaneBox box;
  box.minX = box.minY = infinity;
  box.maxX = box.maxY = -infinity;
  for (tlp::node n : nodes) {
    const tlp::Coord& position = layout->getNodeValue(n);
    box.minX = std::min(box.minX, position.x());
    box.minY = std::min(box.minY, position.y());
    box.maxX = std::max(box.maxX, position.x());
    box.maxY = std::max(box.maxY, position.y());
  }
  return box;
}

bool PlaneBox::contains(const tlp::Coord& point) const {
  return point.x() >= minX && point.x() <= maxX && point.y() >= minY && point.y() <= maxY;
}

BoxIndex::BoxIndex(const std::vector<PlaneBox>& boxes) {
  bounds.minX = bounds.minY = infinity;
  bounds.maxX = bounds.maxY = -infinity;
  unsigned int boxCount = 0;
  for (const PlaneBox& box : boxes) {
    if (box.isEmpty())
      continue;
    ++boxCount;
    bounds.minX = std::min(bounds.minX, box.minX);
    bounds.minY = std::min(bounds.minY, box.minY);
    bounds.maxX = std::max(bounds.maxX, box.maxX);
    bounds.maxY = std::max(bounds.maxY, box.maxY);
  }
  if (boxCount == 0)
    return;
  const unsigned int side = std::ceil(std::sqrt(double(boxCount)));
  columns = bucketCount(bounds.maxX - bounds.minX, side, cellWidth);
  rows = bucketCount(bounds.maxY - bounds.minY, side, cellHeight);

  auto firstColumn = [&](const PlaneBox& b) {
    return bucketOf(b.minX, bounds.minX, cellWidth, columns);
  };
  auto lastColumn = [&](const PlaneBox& b) {
    return bucketOf(b.maxX, bounds.minX, cellWidth, columns);
  };
  auto firstRow = [&](const PlaneBox& b) {
    return bucketOf(b.minY, bounds.minY, cellHeight, rows);
  };
  auto lastRow = [&](const PlaneBox& b) { return bucketOf(b.maxY, bounds.minY, cellHeight, rows); };
  auto isWide = [&](const PlaneBox& b) {
    return (lastColumn(b) - firstColumn(b) + 1ull) * (lastRow(b) - firstRow(b) + 1ull) >
           cellsOfAWideBox;
  };
  auto cellsOf = [&](unsigned int i, auto count) {
    const PlaneBox& b = boxes[i];
    if (b.isEmpty() || isWide(b))
      return;
    for (unsigned int r = firstRow(b); r <= lastRow(b); ++r)
      for (unsigned int c = firstColumn(b); c <= lastColumn(b); ++c)
        count(size_t(r) * columns + c);
  };
  fillBuckets(size_t(columns) * rows, boxes.size(), cellsOf, cellStart, cellBoxes);
  for (unsigned int i = 0; i < boxes.size(); ++i)
    if (!boxes[i].isEmpty() && isWide(boxes[i]))
      wideBoxes.push_back(i);
}

void BoxIndex::candidates(const tlp::Coord& point, std::vector<unsigned int>& result) const {
  result.clear();
  if (!bounds.contains(point))
    return;
  const size_t cell = size_t(bucketOf(point.y(), bounds.minY, cellHeight, rows)) * columns +
                      bucketOf(point.x(), bounds.minX, cellWidth, columns);
  std::merge(cellBoxes.begin() + cellStart[cell], cellBoxes.begin() + cellStart[cell + 1],
             wideBoxes.begin(), wideBoxes.end(), std::back_inserter(result));
}

namespace {

exact::Point planePoint(const tlp::Coord& c) {
  return {c.x(), c.y()};
}

} // namespace

WalkIndex::WalkIndex(const std::vector<tlp::node>& walk, tlp::LayoutProperty* layout) {
  sides.reserve(walk.size());
  float maxY = -infinity;
  minY = infinity;
  for (size_t i = 0, previous = walk.size() - 1; i < walk.size(); previous = i++) {
    const exact::Point a = planePoint(layout->getNodeValue(walk[i]));
    sides.push_back({a, planePoint(layout->getNodeValue(walk[previous]))});
    minY = std::min(minY, a.y);
    maxY = std::max(maxY, a.y);
  }
  if (sides.size() <= sidesOfAShortWalk)
    return;
  bands = bucketCount(maxY - minY, std::ceil(std::sqrt(double(sides.size()))), bandHeight);
  auto firstBand = [&](const Side& s) {
    return bucketOf(std::min(s.a.y, s.b.y), minY, bandHeight, bands);
  };
  auto lastBand = [&](const Side& s) {
    return bucketOf(std::max(s.a.y, s.b.y), minY, bandHeight, bands);
  };
  auto isTall = [&](const Side& s) { return lastBand(s) - firstBand(s) + 1 > bandsOfATallSide; };
  auto bandsOf = [&](unsigned int i, auto count) {
    if (isTall(sides[i]))
      return;
    for (unsigned int band = firstBand(sides[i]); band <= lastBand(sides[i]); ++band)
      count(band);
  };
  fillBuckets(bands, sides.size(), bandsOf, bandStart, bandSides);
  for (unsigned int i = 0; i < sides.size(); ++i)
    if (isTall(sides[i]))
      tallSides.push_back(i);
}

bool WalkIndex::encloses(const tlp::Coord& point) const {
  const exact::Point p = planePoint(point);
  exact::LocationCount count;
  if (bandStart.empty()) {
    for (const Side& side : sides)
      count.add(exact::rayHit(p, side.a, side.b));
    return count.location() == exact::Location::inside;
  }
  // A side that the ray crosses or that holds the point spans the point's height, so it is in
  // the point's band or tall.
  const unsigned int band = bucketOf(point.y(), minY, bandHeight, bands);
  for (unsigned int k = bandStart[band]; k < bandStart[band + 1]; ++k)
    count.add(exact::rayHit(p, sides[bandSides[k]].a, sides[bandSides[k]].b));
  for (unsigned int i : tallSides)
    count.add(exact::rayHit(p, sides[i].a, sides[i].b));
  return count.location() == exact::Location::inside;
}

bool WalkIndex::encloses(const std::vector<tlp::node>& walk, tlp::LayoutProperty* layout,
                         const tlp::Coord& point) {
  std::vector<exact::Point> polygon;
  polygon.reserve(walk.size());
  for (tlp::node n : walk)
    polygon.push_back(planePoint(layout->getNodeValue(n)));
  return exact::locate(planePoint(point), polygon.data(), polygon.size()) ==
         exact::Location::inside;
}

} // namespace PlMap
