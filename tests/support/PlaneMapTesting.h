// What tests reach of the planar map beyond its interface.
#ifndef TALVEX_TESTS_PLANEMAP_TESTING_H
#define TALVEX_TESTS_PLANEMAP_TESTING_H

#include "PlaneMap.h"

#include <memory>

namespace PlMap {

class PlaneMapTesting {
public:
  // The map built with its own numbering of components, as on a host without the framework's
  // "Connected Component" algorithm.
  static std::unique_ptr<PlaneMap> withOwnNumbering(tlp::Graph* graph,
                                                    tlp::LayoutProperty* layout) {
    return std::unique_ptr<PlaneMap>(
        new PlaneMap(graph, layout, PlaneMap::ComponentNumbering::own));
  }
};

} // namespace PlMap

#endif
