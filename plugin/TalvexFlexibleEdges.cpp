// Placeholder bodies until the unit is written.
#include "Talvex.h"

void Talvex::refreshFlexibleEdges(TalvexData& data) { data.reset(); }
void Talvex::expandFlexibleEdge(TalvexData&, OEdgeData*) {}
void Talvex::contractFlexibleEdge(TalvexData&, OEdgeData*) {}
bool Talvex::areNodesCutOut(TalvexData&, tlp::node, tlp::node, tlp::node) { return false; }
