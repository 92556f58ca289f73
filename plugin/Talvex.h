// The "Talvex" layout plug-in: its registration with the framework, its parameters, and the
// layout engine (main cycle, forces, movement limits, flexible edges). The class keeps no state:
// every run lives in the TalvexData that mainProcedure creates.
#ifndef TALVEX_TALVEX_H
#define TALVEX_TALVEX_H

#include "TalvexData.h"
#include "TalvexPower.h"

#include <tulip/LayoutProperty.h>
#include <tulip/Plugin.h>
#include <tulip/PluginContext.h>
#include <tulip/PropertyAlgorithm.h>
#include <tulip/SizeProperty.h>

#include <string>
#include <vector>

class Talvex : public tlp::LayoutAlgorithm {
public:
  ~Talvex() override;
  std::string name() const override;
  std::string group() const override;
  std::string author() const override;
  std::string date() const override;
  std::string info() const override;
  std::string release() const override;
  std::string tulipRelease() const override;

  explicit Talvex(const tlp::PluginContext* context);
  bool run() override;

  bool mainProcedure(tlp::Graph* graph, tlp::LayoutProperty* layout, tlp::SizeProperty* size,
                     double delta, double gamma, unsigned int iterations,
                     tlp::BooleanProperty* crossable, tlp::BooleanProperty* flexible,
                     tlp::DoubleProperty* strength);

  void calculateMaxMovements(TalvexData& data, tlp::SizeProperty* sSize);
  // What the limits of a pass are read for: everything (the full search above), the moves of
  // moveNodes, or the growth of expandNodes (the smallest limit of each node). The last two let
  // the pass skip every pair that cannot change what is read and lower only the limits that are
  // read; these are then the same as after the full search, bit for bit.
  enum class LimitUse { all, moves, growth };
  // Whether the pruned search is the quicker on the drawing: where nodes see many segments (one
  // region holds many nodes, as in trees, or every nearby segment is seen, as with crossings);
  // in drawings of small regions the full search examines few pairs already.
  static bool pruningPays(const TalvexData& data);
  void calculateMaxMovements(TalvexData& data, tlp::SizeProperty* sSize, LimitUse use);
  // Whether the visible-segment query of node n (getNearbySEdges with onlyVisible) for the half
  // side `shift` returns segment s: how the pruned search knows that a pair it finds around a
  // segment is one of the full search.
  static bool visibleQueryHolds(const TalvexData& data, tlp::node n, tlp::edge s, float shift);
  void updateInstanceMaxMovements(TalvexData& data, tlp::node theNode, tlp::edge theEdge);
  static double getMinSecant(double angleP, int i, int j);
  // The same factor for the direction of a vector of planar length `length`, without
  // trigonometry; at a right angle to the border it is the largest finite double, like any
  // sector turning away.
  static double getMinSecant(const tlp::Coord& direction, double length, int i, int j);

  // The passes take the working sizes from sSize; the functions of single pairs read them from
  // the working model as the last pass took them (TalvexData::takeWorkingSizes).
  void calculateForces(TalvexData& data, tlp::SizeProperty* sSize);
  tlp::Coord getGravityActraction(TalvexData& data, tlp::node theNode);
  tlp::Coord getAdjacentNodeActraction(TalvexData& data, tlp::edge theEdge);
  tlp::Coord getNodeRepulsion(TalvexData& data, tlp::node nodeA, tlp::node nodeB);
  // The push of a segment on a node and its reactions on the segment's ends; none (pushes
  // false) when the segment is too far or the node is one of its ends.
  struct EdgePush {
    bool pushes = false;
    tlp::Coord onNode, onSource, onTarget;
  };
  // What the pushes on a node read of it, taken once for all its segments.
  struct PushedNode {
    tlp::node node;
    tlp::Coord position;
    tlp::Size workingSize;
    double strength;
    double growth; // sizeDifference
    // How far beyond an end of a segment the foot of the perpendicular from the node must lie to
    // be off the segment whatever the rounding, for segments whose ends lie within the extent
    // given to pushedNode.
    double footMargin;
  };
  // For segments whose ends, like theNode, lie within `extent` of the origin in x and y.
  PushedNode pushedNode(TalvexData& data, tlp::node theNode, double growth, float extent);
  EdgePush computeEdgeRepulsion(TalvexData& data, tlp::node theNode, tlp::edge theEdge);
  // The same for a node taken once for all its segments, with the pass's repulsion power.
  EdgePush computeEdgeRepulsion(const TalvexData& data, const PushedNode& node, tlp::edge theEdge,
                                const FloatPower& power);
  double sizeDifference(TalvexData& data, tlp::node theNode);
  // What the node repulsion and the segment pulls read of node n in a pass.
  TalvexData::NodeForceTerms forceTerms(TalvexData& data, tlp::node n);
  // Half side of the square in which node n, which has `growth` (sizeDifference) still to grow,
  // looks for the segments that push it, for a pass whose segments have strengths of at most
  // segmentStrength in magnitude and whose segment ends lie within extent of the origin in x and
  // y: every segment that pushes n meets that square.
  double segmentSearchHalfSide(TalvexData& data, tlp::node n, double growth, double segmentStrength,
                               float extent);

  void moveNodes(TalvexData& data);

  // A bendable edge is split only while its chain stays within a bound that grows with the
  // distance of its ends over the split length and never exceeds this many segments, so that a
  // split length tiny against the drawing cannot double the chain at every refresh until memory
  // runs out. An edge 80 times longer than its split length is cut into 128 segments.
  static constexpr std::size_t maxFlexibleSegments = 256;

  void refreshFlexibleEdges(TalvexData& data);
  void expandFlexibleEdge(TalvexData& data, OEdgeData* bentEdge);
  void contractFlexibleEdge(TalvexData& data, OEdgeData* bentEdge);
  bool areNodesCutOut(TalvexData& data, tlp::node nodeA, tlp::node nodeB, tlp::node nodeC);
  // Whether replacing the chain segmBefore, segmAfter by one segment between their outer ends
  // would sweep over another segment or run into it.
  bool areEdgesCutOut(TalvexData& data, tlp::edge segmBefore, tlp::edge segmAfter);

  bool expandNodes(TalvexData& data, tlp::SizeProperty* sSize,
                   LimitUse limitUse = LimitUse::growth);
  void refreshGravCentre(TalvexData& data);
  void returnCurrentLayout(TalvexData& data);
};

// Keeps a run's working sizes right for the nodes that the working graph creates during the run.
// The framework hands a deleted node's id to the next node it creates, and a property that the
// graph does not list keeps the deleted node's value under that id: without this, a new bend node
// would start with the size of a deleted one instead of the size every node starts with.
class FreshNodeSizes : public tlp::Observable {
public:
  FreshNodeSizes(tlp::Graph* graph, tlp::SizeProperty* sizes);
  ~FreshNodeSizes() override;
  FreshNodeSizes(const FreshNodeSizes&) = delete;
  FreshNodeSizes& operator=(const FreshNodeSizes&) = delete;

protected:
  void treatEvent(const tlp::Event& event) override;

private:
  tlp::Graph* graph;
  tlp::SizeProperty* sizes;
};

// The frame in which a run works: centred on the input drawing, so that the precision of the
// working positions (single precision) depends on the drawing's extent, not on where it lies.
// Points are moved in double precision and rounded once; a point that has not moved keeps the
// input's coordinates exactly; z is carried along unchanged.
class RunFrame {
public:
  // Centred on the box of the node positions and bends of the elements of `graph`.
  RunFrame(tlp::Graph* graph, const tlp::LayoutProperty& drawing);
  RunFrame(const RunFrame&) = delete;
  RunFrame& operator=(const RunFrame&) = delete;

  tlp::Coord toWorking(const tlp::Coord& p) const;
  tlp::Coord toOutput(const tlp::Coord& p) const;
  // Node positions and bends of the graph's elements from `from` into `to`, moved into the
  // frame or back out of it; nothing else of `to` is written.
  void copyToWorking(const tlp::LayoutProperty& from, tlp::LayoutProperty& to) const;
  void copyToOutput(const tlp::LayoutProperty& from, tlp::LayoutProperty& to) const;
  // The input drawing, as the run was given it.
  const tlp::LayoutProperty& inputDrawing() const { return input; }

private:
  const tlp::Graph* graph;
  double centreX = 0.0;
  double centreY = 0.0;
  // The input drawing as given and in the frame, properties registered nowhere.
  tlp::LayoutProperty input;
  tlp::LayoutProperty inputInFrame;
};

// Node positions and bends of the elements of `graph` from `from` into `to`.
void copyDrawing(const tlp::Graph* graph, const tlp::LayoutProperty& from, tlp::LayoutProperty& to);

// Sets a node's position or an edge's bends unless `to` holds them already, bit for bit: every
// write notifies the property's observers, and most of a drawing stays as it was from one
// write-back to the next.
void writeNodeValue(tlp::LayoutProperty& to, tlp::node n, const tlp::Coord& position);
void writeEdgeValue(tlp::LayoutProperty& to, tlp::edge e, const std::vector<tlp::Coord>& bends);

// Creates Talvex instances for the framework.
class TalvexFactory : public tlp::PluginFactory {
public:
  TalvexFactory();
  tlp::Plugin* createPluginObject(tlp::PluginContext* context) override;
};

#endif
