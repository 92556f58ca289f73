// The visibility index of a working graph: for every working node that sees few segments, the
// segments it sees, in ascending id; for every segment, the regions of its input edge when they
// are few. Built from the region sets and the segment lists of the input edges, again only when
// these have changed: segments made or deleted, nodes made, region sets changed by a caller. The
// segments made or deleted since count as the spatial index says (SpatialIndex::
// rebuiltSegmentMeets), nodes made since are not listed. The queries only read; they are safe to
// call from many threads at once.
#ifndef TALVEX_TALVEXVISIBILITYINDEX_H
#define TALVEX_TALVEXVISIBILITYINDEX_H

#include "TalvexRecords.h"

#include <tulip/Graph.h>

#include <cstddef>
#include <cstdint>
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

  // A node whose regions are bounded by at most this many segments (counted once per region)
  // gets the list of the segments it sees; one that sees more is answered from the segment tree.
  static constexpr std::size_t listLimit = 64;

  void rebuild(const RecordMap<tlp::edge, OEdgeData>& oEdges,
               const RecordMap<tlp::node, SNodeData>& sNodes);
  // Node n, made since the build or under a deleted node's id, has no list until the next build.
  void forgetNode(tlp::node n) {
    if (n.id < listed.size())
      listed[n.id] = 0;
    if (n.id < seesEveryUncrossable.size())
      seesEveryUncrossable[n.id] = 0;
  }

  // Whether node n touched at the build a region bounded by every input edge that is not
  // crossable (the one region of a drawing without cycles, for instance): it then sees every
  // segment that is not crossable, whatever the segment's regions.
  bool seesEverySegmentNotCrossable(tlp::node n) const {
    return n.id < seesEveryUncrossable.size() && seesEveryUncrossable[n.id] != 0;
  }
  // Whether node n has its list of seen segments.
  bool isListed(tlp::node n) const { return n.id < listed.size() && listed[n.id] != 0; }
  // The segments a listed node sees: those of the input edges that bound one of its regions at
  // the build, ascending id, each once.
  const tlp::edge* seenBegin(tlp::node n) const { return seen.data() + seenStart[n.id]; }
  const tlp::edge* seenEnd(tlp::node n) const { return seen.data() + seenStart[n.id + 1]; }
  // What the last build found for segment s; nothing known (few is false) for a segment made
  // since.
  const SegmentRegions& regionsOf(tlp::edge s) const {
    static const SegmentRegions unknown;
    return s.id < segmentRegions.size() ? segmentRegions[s.id] : unknown;
  }

private:
  void markNodesSeeingEverySegment(const RecordMap<tlp::edge, OEdgeData>& oEdges,
                                   const RecordMap<tlp::node, SNodeData>& sNodes,
                                   unsigned int regionCount, std::size_t nodeIds);

  // seen[seenStart[n]] up to seen[seenStart[n + 1]] are the segments node n sees, when listed.
  std::vector<std::uint32_t> seenStart;
  std::vector<tlp::edge> seen;
  std::vector<unsigned char> listed;
  std::vector<unsigned char> seesEveryUncrossable;
  std::vector<SegmentRegions> segmentRegions;
};

#endif
