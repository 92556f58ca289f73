// Placeholder bodies until the unit is written.
#include "TalvexData.h"

Box TalvexData::getBox(const tlp::Coord&, float, float) const { return {}; }
Box TalvexData::combineBoxes(const Box& a, const Box&) const { return a; }
Box TalvexData::getSNodeBox(tlp::node) const { return {}; }
Box TalvexData::getSEdgeBox(tlp::edge) const { return {}; }
void TalvexData::getNearbySNodes(tlp::node, double, std::vector<tlp::node>&, bool) const {}
void TalvexData::getNearbySEdges(tlp::node, double, std::vector<tlp::edge>&, bool) const {}
void TalvexData::buildQuadTrees() {}
