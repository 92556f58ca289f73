// The visibility index of a working graph: for every region, the segments of the input edges that
// bound it, and for every segment the regions of its input edge when they are few. Built from the
// region sets at every rebuild of the spatial index, or when a caller has changed the region sets;
// the segments made or deleted since count as the spatial index says (SpatialIndex::
// rebuiltSegmentMeets). The queries only read; they are safe to call from many threads at once.
#ifndef TALVEX_TALVEXVISIBILITYINDEX_H
#define TALVEX_TALVEXVISIBILITYINDEX_H

#include "TalvexRecords.h"

#include <tulip/Graph.h>

#include <cstddef>
#include <vector>

class VisibilityIndex {
public:
  // The regions of a segment's input edge: `few` when they are at most two, then held in
  // `regions` (noRegion fills the places left).
  struct SegmentRegions {
    static constexpr unsigned int noRegion = ~0u;
    bool few = false;
    unsigned int regions[2] = {noRegion, noRegion};
  };

  void rebuild(const RecordMap<tlp::edge, OEdgeData>& oEdges);

  // The number of segments on the boundaries of the regions, counted once per region.
  std::size_t segmentCount(const RegionSet& regions) const;
  // The segments bounding region r, as pointers into the index.
  const tlp::edge* regionBegin(unsigned int r) const;
  const tlp::edge* regionEnd(unsigned int r) const;
  // What the last build found for segment s; nothing known (few is false) for a segment made
  // since.
  const SegmentRegions& regionsOf(tlp::edge s) const {
    static const SegmentRegions unknown;
    return s.id < segmentRegions.size() ? segmentRegions[s.id] : unknown;
  }

private:
  // regionSegments[regionStart[r]] up to regionStart[r + 1] are the segments bounding region r.
  std::vector<std::size_t> regionStart;
  std::vector<tlp::edge> regionSegments;
  std::vector<SegmentRegions> segmentRegions;
};

#endif
