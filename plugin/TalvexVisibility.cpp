// Placeholder bodies until the unit is written.
#include "PlaneMap.h"
#include "TalvexData.h"

void TalvexData::getBoundaryEdges() {}
void TalvexData::getSGraphExtendedFaces(PlMap::PlaneMap&, tlp::IntegerProperty*) {}
void TalvexData::writeBoundaryEdges(std::vector<PlMap::ExtendedFace*>&) {}
