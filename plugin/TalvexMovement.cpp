// Placeholder bodies until the unit is written.
#include "Talvex.h"

void Talvex::calculateMaxMovements(TalvexData&, tlp::SizeProperty*) {}
void Talvex::updateInstanceMaxMovements(TalvexData&, tlp::node, tlp::edge, tlp::SizeProperty*) {}
double Talvex::getMinSecant(double, int, int) { return 1; }
void Talvex::moveNodes(TalvexData&) {}
