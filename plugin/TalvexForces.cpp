// Placeholder bodies until the unit is written.
#include "Talvex.h"

void Talvex::calculateForces(TalvexData&, tlp::SizeProperty*) {}
tlp::Coord Talvex::getGravityActraction(TalvexData&, tlp::node) { return {}; }
tlp::Coord Talvex::getAdjacentNodeActraction(TalvexData&, tlp::edge, tlp::SizeProperty*) { return {}; }
tlp::Coord Talvex::getNodeRepulsion(TalvexData&, tlp::node, tlp::node, tlp::SizeProperty*) { return {}; }
void Talvex::computeEdgeRepulsion(TalvexData&, tlp::node, tlp::edge, tlp::SizeProperty*, std::vector<tlp::Coord>&) {}
double Talvex::sizeDifference(TalvexData&, tlp::node, tlp::SizeProperty*) { return 0; }
