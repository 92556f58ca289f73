// Components, their outer faces, the nesting of components in faces and the extended faces.
#include "PlaneMapInternals.h"

#include "libGeometry.h"

#include <tulip/PluginLister.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

namespace PlMap {

namespace {

const char* const connectedComponentAlgorithm = "Connected Component";

double outerArea(const ConnComp* component) {
  return component->externalFace->area;
}

// Component indices arrive as doubles; anything that is not a valid index counts as 0.
unsigned int componentIndex(double value) {
  return value >= 0 && value < std::numeric_limits<unsigned int>::max()
             ? static_cast<unsigned int>(value)
             : 0;
}

template <typename Handle>
void append(std::vector<Handle>& into, const std::vector<Handle>& elements) {
  into.insert(into.end(), elements.begin(), elements.end());
}

// Sorted first, the elements go into the set at its end each, in linear time.
template <typename Handle> void fillSet(std::set<Handle>& into, std::vector<Handle>& elements) {
  std::sort(elements.begin(), elements.end());
  into.insert(elements.begin(), std::unique(elements.begin(), elements.end()));
}

} // namespace

bool Face::areaComparator(const Face* a, const Face* b) {
  return a->area > b->area;
}

bool ConnComp::areaComparator(const ConnComp* a, const ConnComp* b) {
  return outerArea(a) > outerArea(b);
}

void numberComponents(tlp::Graph* graph, tlp::DoubleProperty& index) {
  const unsigned int unnumbered = std::numeric_limits<unsigned int>::max();
  tlp::NodeStaticProperty<unsigned int> component(graph);
  component.assign(component.size(), unnumbered);
  unsigned int count = 0;
  std::vector<tlp::node> pending;
  for (tlp::node start : graph->nodes()) {
    if (component[start] != unnumbered)
      continue;
    component[start] = count;
    pending.push_back(start);
    while (!pending.empty()) {
      const tlp::node n = pending.back();
      pending.pop_back();
      for (tlp::node neighbour : graph->getInOutNodes(n))
        if (component[neighbour] == unnumbered) {
          component[neighbour] = count;
          pending.push_back(neighbour);
        }
    }
    ++count;
  }
  for (tlp::node n : graph->nodes())
    index.setNodeValue(n, component[n]);
  for (tlp::edge e : graph->edges())
    index.setEdgeValue(e, component[graph->source(e)]);
}

PlaneMap::PlaneMap(tlp::Graph* g, tlp::LayoutProperty* l)
    : PlaneMap(g, l, ComponentNumbering::framework) {}

PlaneMap::PlaneMap(tlp::Graph* g, tlp::LayoutProperty* l, ComponentNumbering numbering)
    : graph(g), layout(l != nullptr ? l : g->getProperty<tlp::LayoutProperty>("viewLayout")),
      infiniteFace(new Face) {
  getConnComps(numbering);
  EdgeOrdering incidentEdges(graph);
  getEdgeOrdering(incidentEdges);
  // Every edge belongs to one component, so one visit state serves all of them.
  tlp::MutableContainer<unsigned int> edgeStatus;
  edgeStatus.setAll(nonVisited);
  for (ConnComp* component : connComps) {
    std::vector<Face*> faces;
    getFaces(*component, incidentEdges, edgeStatus, faces);
    identifyExternalFace(faces, *component, incidentEdges);
    component->externalFace = faces.front();
    component->internalFaces.assign(faces.begin() + 1, faces.end());
  }
  verifyInclusions();
}

PlaneMap::~PlaneMap() {
  for (ConnComp* component : connComps) {
    for (Face* face : component->internalFaces)
      delete face;
    delete component->externalFace;
    delete component;
  }
  for (ExtendedFace* extendedFace : extendedFaces)
    delete extendedFace;
  delete infiniteFace;
}

// The components are the graph's own elements sorted by index; no sub-graph is made for them
// (a sub-graph per component costs kilobytes each, and drawings may hold many isolated nodes).
void PlaneMap::getConnComps(ComponentNumbering numbering) {
  tlp::DoubleProperty index(graph);
  if (numbering == ComponentNumbering::framework &&
      tlp::PluginLister::pluginExists(connectedComponentAlgorithm)) {
    std::string errorMessage;
    graph->applyPropertyAlgorithm(connectedComponentAlgorithm, &index, errorMessage);
  } else {
    numberComponents(graph, index);
  }
  auto componentAt = [this](double value) {
    const unsigned int i = componentIndex(value);
    while (connComps.size() <= i)
      connComps.push_back(new ConnComp);
    return connComps[i];
  };
  for (tlp::node n : graph->nodes())
    componentAt(index.getNodeValue(n))->nodes.push_back(n);
  for (tlp::edge e : graph->edges())
    componentAt(index.getEdgeValue(e))->edges.push_back(e);
  // An index no node carries would leave a component without nodes, which has no face.
  for (ConnComp*& component : connComps)
    if (component->nodes.empty()) {
      delete component;
      component = nullptr;
    }
  connComps.erase(std::remove(connComps.begin(), connComps.end(), nullptr), connComps.end());
}

void PlaneMap::identifyExternalFace(std::vector<Face*>& faces, const ConnComp& component,
                                    const EdgeOrdering& incidentEdges) {
  for (Face* face : faces) {
    face->area = Geom2D::getPolygonArea(face->nodes, layout);
    face->box = PlaneBox::of(face->nodes, layout);
  }
  sortNanLast(
      faces.begin(), faces.end(), [](const Face* face) { return face->area; },
      Face::areaComparator);
  tlp::node corner;
  tlp::edge departure;
  if (!findLeftFacingCorner(component, incidentEdges, corner, departure))
    return;
  for (auto face = faces.begin(); face != faces.end(); ++face)
    for (size_t k = 0; k < (*face)->nodes.size(); ++k)
      if ((*face)->nodes[k] == corner && (*face)->edges[k] == departure) {
        std::rotate(faces.begin(), face, face + 1);
        return;
      }
}

// The outer walk passes the component's extreme node (lowest x, then lowest y, among the nodes
// with an edge of positive length) through the gap that faces left, the direction pi: every
// other edge end lies to the right of that node or straight above it. Decided exactly on the
// positions, where the areas of the walks, computed with rounding, may tie or come out in the
// wrong order.
bool PlaneMap::findLeftFacingCorner(const ConnComp& component, const EdgeOrdering& incidentEdges,
                                    tlp::node& corner, tlp::edge& departure) const {
  bool found = false;
  tlp::Coord extreme;
  unsigned int arrival = 0;
  for (tlp::node n : component.nodes) {
    const tlp::Coord& position = layout->getNodeValue(n);
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
      continue;
    if (found && (position.x() > extreme.x() ||
                  (position.x() == extreme.x() && position.y() >= extreme.y())))
      continue;
    // The gap facing left lies after the last entry above the node's horizontal (directions up
    // to pi / 2), or after the last entry below it when none is above.
    bool hasUpper = false, hasLower = false;
    unsigned int lastUpper = 0, lastLower = 0;
    for (tlp::edge e : graph->getInOutEdges(n)) {
      const std::pair<tlp::node, tlp::node>& ends = graph->ends(e);
      if (ends.first == ends.second)
        continue;
      const tlp::Coord& other = layout->getNodeValue(ends.first == n ? ends.second : ends.first);
      if (!std::isfinite(other.x()) || !std::isfinite(other.y()) ||
          (other.x() == position.x() && other.y() == position.y()))
        continue;
      const unsigned int entry =
          ends.first == n ? incidentEdges.entryAtSource[e] : incidentEdges.entryAtTarget[e];
      const bool upper =
          other.y() > position.y() || (other.y() == position.y() && other.x() > position.x());
      unsigned int& last = upper ? lastUpper : lastLower;
      bool& has = upper ? hasUpper : hasLower;
      last = has ? std::max(last, entry) : entry;
      has = true;
    }
    if (!hasUpper && !hasLower)
      continue;
    found = true;
    extreme = position;
    corner = n;
    arrival = hasUpper ? lastUpper : lastLower;
  }
  if (found)
    departure = incidentEdges.entries[arrival + 1].theEdge;
  return found;
}

// What the placement of components learns as it goes: the boxes of all outer faces, the boxes
// of the inner faces of every component found around another one, and the sides of every long
// walk tested, each kept for the tests that follow.
class InclusionTests {
public:
  InclusionTests(const std::vector<ConnComp*>& components, tlp::LayoutProperty* layout)
      : layout(layout), outerFaces(outerBoxes(components)) {}

  // Indices, ascending, of the components whose outer face may enclose point.
  const std::vector<unsigned int>& componentsAround(const tlp::Coord& point) {
    outerFaces.candidates(point, components);
    return components;
  }

  // Indices, ascending, of the inner faces of component that may enclose point.
  const std::vector<unsigned int>& facesAround(const ConnComp& component, const tlp::Coord& point) {
    std::unique_ptr<BoxIndex>& index = innerFaces[&component];
    if (index == nullptr) {
      std::vector<PlaneBox> boxes;
      for (const Face* face : component.internalFaces)
        boxes.push_back(face->box);
      index.reset(new BoxIndex(boxes));
    }
    index->candidates(point, faces);
    return faces;
  }

  bool encloses(const Face& face, const tlp::Coord& point) {
    if (!face.box.contains(point))
      return false;
    std::unique_ptr<WalkIndex>& walk = walks[&face];
    if (walk == nullptr)
      walk.reset(new WalkIndex(face.nodes, layout));
    return walk->encloses(point);
  }

private:
  static std::vector<PlaneBox> outerBoxes(const std::vector<ConnComp*>& components) {
    std::vector<PlaneBox> boxes;
    for (const ConnComp* component : components)
      boxes.push_back(component->externalFace->box);
    return boxes;
  }

  tlp::LayoutProperty* layout;
  BoxIndex outerFaces;
  std::unordered_map<const ConnComp*, std::unique_ptr<BoxIndex>> innerFaces;
  std::unordered_map<const Face*, std::unique_ptr<WalkIndex>> walks;
  std::vector<unsigned int> components, faces;
};

void PlaneMap::verifyInclusions() {
  sortNanLast(connComps.begin(), connComps.end(), outerArea, ConnComp::areaComparator);
  const size_t count = connComps.size();
  // Components of equal outer area cannot contain one another; they sit in runs of the sorted
  // order, and a component's candidates are the ones before its run (index 0 in any case).
  std::vector<size_t> runStart(count);
  for (size_t i = 0; i < count; ++i)
    runStart[i] =
        i > 0 && outerArea(connComps[i]) == outerArea(connComps[i - 1]) ? runStart[i - 1] : i;
  InclusionTests tests(connComps, layout);
  std::vector<bool> placed(count, false);
  for (size_t i = count; i-- > 1;) {
    ConnComp* insideComp = connComps[i];
    const tlp::Coord& testPoint = layout->getNodeValue(insideComp->nodes.front());
    const size_t lastCandidate = runStart[i] > 0 ? runStart[i] - 1 : 0;
    const std::vector<unsigned int>& candidates = tests.componentsAround(testPoint);
    // The smallest candidate first: the innermost component around it.
    for (auto j = std::upper_bound(candidates.begin(), candidates.end(), lastCandidate);
         j != candidates.begin() && !placed[i];) {
      ConnComp* outsideComp = connComps[*--j];
      if (tests.encloses(*outsideComp->externalFace, testPoint)) {
        placeInsideInternalFace(insideComp, outsideComp, tests);
        placed[i] = true;
      }
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (!placed[i])
      infiniteFace->internalCC.push_back(connComps[i]);
}

void PlaneMap::placeInsideInternalFace(ConnComp* insideComp, ConnComp* outsideComp,
                                       InclusionTests& tests) {
  const tlp::Coord& testPoint = layout->getNodeValue(insideComp->nodes.front());
  // The faces come by descending area: once one is not larger than the component, none is.
  for (unsigned int k : tests.facesAround(*outsideComp, testPoint)) {
    Face* face = outsideComp->internalFaces[k];
    if (!(face->area > outerArea(insideComp)))
      return;
    if (tests.encloses(*face, testPoint)) {
      face->internalCC.push_back(insideComp);
      return;
    }
  }
}

void PlaneMap::getExtendedFaces() {
  for (ExtendedFace* extendedFace : extendedFaces)
    delete extendedFace;
  extendedFaces.clear();
  // Depth first, each face before the faces nested in it, without recursion: nesting can be as
  // deep as the drawing is large.
  std::vector<const Face*> pending{infiniteFace};
  while (!pending.empty()) {
    const Face* face = pending.back();
    pending.pop_back();
    addExtendedFace(face);
    const size_t firstChild = pending.size();
    for (const ConnComp* component : face->internalCC)
      pending.insert(pending.end(), component->internalFaces.begin(),
                     component->internalFaces.end());
    std::reverse(pending.begin() + firstChild, pending.end());
  }
}

void PlaneMap::addExtendedFace(const Face* face) {
  ExtendedFace* extendedFace = new ExtendedFace;
  extendedFace->area = face->area;
  std::vector<tlp::node> nodes(face->nodes);
  std::vector<tlp::edge> edges(face->edges);
  for (const ConnComp* component : face->internalCC) {
    extendedFace->area -= outerArea(component);
    append(nodes, component->externalFace->nodes);
    append(edges, component->externalFace->edges);
  }
  fillSet(extendedFace->nodes, nodes);
  fillSet(extendedFace->edges, edges);
  extendedFaces.push_back(extendedFace);
}

} // namespace PlMap
