// Placeholder bodies until the unit is written.
#include "TalvexData.h"

void TalvexData::createSegmentedGraph(tlp::BooleanProperty*, tlp::BooleanProperty*, tlp::DoubleProperty*) {}
void TalvexData::divideEdgeInSegments(OEdgeData*) {}
