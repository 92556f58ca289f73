// Placeholder bodies until the unit is written.
#include "PlaneMap.h"

namespace PlMap {
PlaneMap::PlaneMap(tlp::Graph* g, tlp::LayoutProperty* l) : graph(g), layout(l), infiniteFace(new Face) {}
PlaneMap::~PlaneMap() { delete infiniteFace; }
void PlaneMap::getExtendedFaces() { extendedFaces.push_back(new ExtendedFace); }
} // namespace PlMap
