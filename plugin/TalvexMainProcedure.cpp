// Placeholder bodies until the unit is written.
#include "Talvex.h"

bool Talvex::mainProcedure(tlp::Graph*, tlp::LayoutProperty*, tlp::SizeProperty*, double, double, unsigned int, tlp::BooleanProperty*, tlp::BooleanProperty*, tlp::DoubleProperty*) { return true; }
bool Talvex::expandNodes(TalvexData&, tlp::SizeProperty*) { return true; }
void Talvex::refreshGravCentre(TalvexData&) {}
void Talvex::returnCurrentLayout(TalvexData&) {}
