// Components, their outer faces, the nesting of components in faces and the extended faces.
#include "PlaneMap.h"

#include "libGeometry.h"

#include <tulip/PluginLister.h>

#include <limits>
#include <string>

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

// Whether point lies inside the closed walk through the nodes' positions: even-odd rule along a
// horizontal ray, each side owning the half-open span of its y, so that a vertex on the ray counts
// once. Exact for every point off the walk; sides walked there and back cancel out. The geometry
// library's crossing count aims at a corner of the walk's box and drops both sides at a vertex it
// meets, which puts for instance a point on the diagonal of a square outside it.
bool encloses(const std::vector<tlp::node>& walk, tlp::LayoutProperty* layout,
              const tlp::Coord& point) {
  bool inside = false;
  const double x = point.x();
  const double y = point.y();
  for (size_t i = 0, previous = walk.size() - 1; i < walk.size(); previous = i++) {
    const tlp::Coord& a = layout->getNodeValue(walk[i]);
    const tlp::Coord& b = layout->getNodeValue(walk[previous]);
    if ((a.y() > y) == (b.y() > y))
      continue;
    const double crossingX =
        a.x() + (y - a.y()) * (double(b.x()) - a.x()) / (double(b.y()) - a.y());
    if (x < crossingX)
      inside = !inside;
  }
  return inside;
}

template <typename Container>
void insertAll(Container& into, const std::vector<typename Container::value_type>& elements) {
  into.insert(elements.begin(), elements.end());
}

} // namespace

PlaneBox PlaneBox::of(const std::vector<tlp::node>& nodes, tlp::LayoutProperty* layout) {
  const float infinity = std::numeric_limits<float>::infinity();
  PlaneBox box;
  box.minX = box.minY = infinity;
  box.maxX = box.maxY = -infinity;
  for (tlp::node n : nodes) {
    const tlp::Coord& position = layout->getNodeValue(n);
    box.minX = std::min(box.minX, position.x());
    box.minY = std::min(box.minY, position.y());
    box.maxX = std::max(box.maxX, position.x());
    box.maxY = std::max(box.maxY, position.y());
  }
  return box;
}

bool PlaneBox::contains(const tlp::Coord& point) const {
  return point.x() >= minX && point.x() <= maxX && point.y() >= minY && point.y() <= maxY;
}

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
    identifyExternalFace(faces);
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
  if (numbering == ComponentNumbering::Framework &&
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

void PlaneMap::identifyExternalFace(std::vector<Face*>& faces) {
  for (Face* face : faces) {
    face->area = Geom2D::getPolygonArea(face->nodes, layout);
    face->box = PlaneBox::of(face->nodes, layout);
  }
  sortNanLast(
      faces, [](const Face* face) { return face->area; }, Face::areaComparator);
  if (faces.size() == 1 || !(faces[0]->area == faces[1]->area))
    return;
  // Two faces of equal largest area: a cycle with trees attached inside or outside. The walk
  // with more nodes has a node the other lacks; if that node lies inside the other walk's
  // polygon, the other walk is the outer one.
  const bool firstIsLonger = faces[0]->nodes.size() >= faces[1]->nodes.size();
  Face* longer = firstIsLonger ? faces[0] : faces[1];
  Face* shorter = firstIsLonger ? faces[1] : faces[0];
  std::vector<unsigned int> inShorter;
  for (tlp::node n : shorter->nodes)
    inShorter.push_back(n.id);
  std::sort(inShorter.begin(), inShorter.end());
  tlp::node smallestOnlyInLonger;
  for (tlp::node n : longer->nodes)
    if (!std::binary_search(inShorter.begin(), inShorter.end(), n.id) &&
        (!smallestOnlyInLonger.isValid() || n.id < smallestOnlyInLonger.id))
      smallestOnlyInLonger = n;
  if (!smallestOnlyInLonger.isValid())
    return;
  const bool shorterIsOuter =
      encloses(shorter->nodes, layout, layout->getNodeValue(smallestOnlyInLonger));
  if ((shorterIsOuter ? shorter : longer) != faces[0])
    std::swap(faces[0], faces[1]);
}

void PlaneMap::verifyInclusions() {
  sortNanLast(connComps, outerArea, ConnComp::areaComparator);
  const size_t count = connComps.size();
  // Components of equal outer area cannot contain one another; they sit in runs of the sorted
  // order, so a candidate scan can jump over a whole run at once.
  std::vector<size_t> runStart(count);
  for (size_t i = 0; i < count; ++i)
    runStart[i] =
        i > 0 && outerArea(connComps[i]) == outerArea(connComps[i - 1]) ? runStart[i - 1] : i;
  std::vector<bool> placed(count, false);
  for (size_t i = count; i-- > 1;) {
    ConnComp* insideComp = connComps[i];
    const tlp::Coord& testPoint = layout->getNodeValue(insideComp->nodes.front());
    for (size_t j = i; j-- > 0 && !placed[i];) {
      if (j > 0 && outerArea(connComps[j]) == outerArea(insideComp))
        j = runStart[i] > 0 ? runStart[i] - 1 : 0;
      const Face* candidate = connComps[j]->externalFace;
      if (candidate->box.contains(testPoint) && encloses(candidate->nodes, layout, testPoint)) {
        placeInsideInternalFace(insideComp, connComps[j]);
        placed[i] = true;
      }
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (!placed[i])
      infiniteFace->internalCC.push_back(connComps[i]);
}

void PlaneMap::placeInsideInternalFace(ConnComp* insideComp, ConnComp* outsideComp) {
  const tlp::Coord& testPoint = layout->getNodeValue(insideComp->nodes.front());
  // The faces come by descending area: once one is not larger than the component, none is.
  for (Face* face : outsideComp->internalFaces) {
    if (!(face->area > outerArea(insideComp)))
      return;
    if (face->box.contains(testPoint) && encloses(face->nodes, layout, testPoint)) {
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
  insertAll(extendedFace->nodes, face->nodes);
  insertAll(extendedFace->edges, face->edges);
  for (const ConnComp* component : face->internalCC) {
    extendedFace->area -= outerArea(component);
    insertAll(extendedFace->nodes, component->externalFace->nodes);
    insertAll(extendedFace->edges, component->externalFace->edges);
  }
  extendedFaces.push_back(extendedFace);
}

} // namespace PlMap
