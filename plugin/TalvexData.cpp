// Placeholder bodies until the unit is written.
#include "TalvexData.h"

bool shareRegion(const RegionSet&, const RegionSet&) { return false; }
OEdgeData::OEdgeData(tlp::edge e, tlp::node src, tlp::node tgt, bool isCrossable, bool isFlexible, double strgth)
    : theEdge(e), source(src), target(tgt), crossable(isCrossable), flexible(isFlexible), strength(strgth) {}
SNodeData::SNodeData(tlp::node n, bool o, double s, double maxMove) : theNode(n), isONode(o), strength(s) { clear(maxMove); }
void SNodeData::clear(double maxMove) { force = tlp::Coord(0, 0, 0); for (double& r : zoneRadius) r = maxMove; }
SEdgeData::SEdgeData(tlp::edge e, OEdgeData* o) : theEdge(e), oEdge(o), strength(o->strength), crossable(o->crossable), flexible(o->flexible) {}
TalvexData::TalvexData(tlp::Graph* g, tlp::LayoutProperty* l, tlp::SizeProperty* s, double d, double gm, tlp::BooleanProperty*, tlp::BooleanProperty*, tlp::DoubleProperty*)
    : oGraph(g), sGraph(nullptr), oLayout(l), sLayout(l), oSize(s), nTree(nullptr), eTree(nullptr), delta(d), gamma(gm), temperature(1), maxMovement(d * maxMovementFactor), actractionPower(1), repulsionPower(2) {}
TalvexData::~TalvexData() {}
void TalvexData::setTemperature(int, int) {}
void TalvexData::reset() {}
bool TalvexData::nodeComp(const tlp::node& a, const tlp::node& b) { return a.id < b.id; }
bool TalvexData::edgeComp(const tlp::edge& a, const tlp::edge& b) { return a.id < b.id; }
bool TalvexData::sees(tlp::node, const OEdgeData*) const { return false; }
