// The trajectory oracle: whether any node of a drawing swept through an edge that is not
// crossable while the drawing moved from one snapshot to the next, all nodes moving at once and
// in a straight line at constant speed between the two (the ends of every edge move too, so a
// segment can sweep over a node that stands still).
//
// A point passes through a piece of an edge when it goes from one side of the piece's line to
// the other at a moment when it lies on the piece (ends included). The side is the sign of a
// quadratic in the time of the step; its roots in [0, 1] are found in long double on the float
// positions, and values within 1e-12 of the largest the quadratic reaches in the step count as
// zero, far below what single precision can tell apart. A point that only touches a piece and
// returns to its side does not pass; a point that ends a step on a piece keeps the side it came
// from, so that going on through in a later step is a passage too; a point that starts on a piece
// (a contact of the input) may leave it to either side.
//
// Edges are the polylines source -> bends -> target of each snapshot. Bends are nodes of the
// working drawing that move like the others, on rigid edges too, but the run writes them into
// its result only at refreshes (every 10 iterations) and at the end. So an edge with bends (in
// the input, or bendable) is left out as an obstacle while its bends in the result are stale (the
// nodes are still checked against every other edge; the structure checker judges the bent edges
// at the end). The bends are current when the option bendsLive says so, or from the first
// snapshot that shows bends changed at an iteration that is not a refresh (not a multiple of 10,
// or 0): then the bends move in straight lines like the nodes, are checked as moving points
// themselves, and their pieces are obstacles.
//
// A refresh re-cuts the bendable edges after the moves of its iteration: bends go and bends are
// made, and a chain may end with as many bends as before although one of them is new. With the
// run's re-cut events (TalvexRecutEvents.h) the oracle knows every bend by its identity: a step
// with a refresh is the moves (each bend that stayed or went moving from where it was to where
// the re-cut found it), then the re-cut replayed event by event on the drawing as the moves left
// it. A bend that goes straightens its chain between its two neighbours, sweeping the triangle
// of the three over every node and bend inside, which pass through the chain; a bend that is
// made must lie on the piece it splits (within single-precision rounding), or it jumps off its
// chain. Without events, an edge whose bends change in number sits the step out (counted in
// skippedRecuts), and bends are matched by their places in the chain.
#ifndef TALVEX_TESTS_TRAJECTORY_H
#define TALVEX_TESTS_TRAJECTORY_H

#include "RecordingProgress.h"
#include "TalvexRecutEvents.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/Graph.h>
#include <tulip/LayoutProperty.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace talvex_test {

struct TrajectoryOptions {
  // Edges that nodes may pass through: no obstacle. May be null.
  const tlp::BooleanProperty* crossable = nullptr;
  // Edges whose bends come and go. May be null.
  const tlp::BooleanProperty* bendable = nullptr;
  // Whether the layout holds the current bends of every edge at every snapshot from the start.
  bool bendsLive = false;
  // How many events are kept with their details; all are counted.
  std::size_t keptEvents = 50;
  // Whether every snapshot comes with the re-cut events since the last one, so that a change in
  // the number of an edge's bends without events is a fault of the run (recutMismatches).
  bool followsRecuts = false;
};

// One passage of a point through an edge.
struct SweepEvent {
  // The snapshot that ended the step (1 for the first after the start) and the progress step
  // reported with it: the iteration.
  unsigned int snapshot = 0;
  int step = 0;
  // What carried the point through the edge: the motion of the step; the removal of bend number
  // `removedBend` of `edge` in a re-cut, whose chain swept over the point; or a bend made off its
  // chain (the point is the new bend, `edge` its own edge).
  enum class Cause { motion, bendRemoval, bendMadeOffChain };
  Cause cause = Cause::motion;
  int removedBend = -1;
  // The point: a node, or bend number `bend` of the edge `bendOf` (from 0, its place in the chain
  // when the step began, or where it was made).
  tlp::node node;
  tlp::edge bendOf;
  int bend = -1;
  // The edge it passed through, and the moment of the passage within the step (within the
  // bend's removal for a removal).
  tlp::edge edge;
  double time = 0;
  // Where along the piece it passed (0 at the piece's first end, 1 at its second), and how much
  // of the motion across the piece's line was the point's own (1: it moved across a still edge,
  // 0: the edge swept over it).
  double along = 0;
  double pointShare = 0;

  std::string describe() const;
};

class TrajectoryOracle {
public:
  TrajectoryOracle(tlp::Graph* graph, const tlp::LayoutProperty* start,
                   const TrajectoryOptions& options = TrajectoryOptions());

  // Checks the motion from the last snapshot to `layout` and makes `layout` the last snapshot;
  // returns the number of passages in this step. `step` is the iteration that the snapshot
  // follows; afterWriteBack says that the run may have written its bends back since the last
  // snapshot (as it does at its end), so that changed bends do not show them current. `recuts`
  // are the re-cut events of the step, in the order of the run, with positions as the layout
  // holds them.
  std::size_t advance(const tlp::LayoutProperty* layout, int step, bool afterWriteBack = false,
                      const RecutEvents& recuts = RecutEvents());

  std::size_t eventCount() const { return count; }
  // The passages in which the point's own motion across the line was the larger part, and those
  // in which the edge's was.
  std::size_t passagesMovingAcross() const { return byPointMotion; }
  std::size_t passagesSweptByEdge() const { return byEdgeMotion; }
  const std::vector<SweepEvent>& events() const { return kept; }
  unsigned int snapshots() const { return snapshot; }
  std::size_t skippedRecuts() const { return recuts; }
  // Re-cuts that the events do not explain: with followsRecuts, an edge whose bends change in
  // number without events; an event that does not fit its chain; events that do not turn the
  // chain into the one shown. The edge sits that step out.
  std::size_t recutMismatches() const { return mismatches; }
  // The re-cut events checked as such: bends that went and bends that were made.
  std::size_t recutsReplayed() const { return replayed; }
  // Whether the bends are taken as current, by the option or because a snapshot showed it.
  bool bendsLive() const { return live; }
  // "no passage in N steps", or the count followed by the first events, one per line.
  std::string summary() const;

  struct Point2 {
    long double x, y;
    bool operator==(const Point2& other) const { return x == other.x && y == other.y; }
  };
  // The identity of a moving point: a node (edge -1, index its place in the graph's node order)
  // or a bend (edge its edge's place in the edge order, index a number that the bend keeps from
  // the snapshot that shows it first to the one in which it goes).
  struct PointKey {
    int edge;
    int index;
    bool operator==(const PointKey& other) const {
      return edge == other.edge && index == other.index;
    }
  };

private:
  struct Snapshot {
    std::vector<Point2> nodes;
    std::vector<std::vector<Point2>> bends; // per edge, in the graph's edge order
  };

  class Step;
  struct ChainChange;

  tlp::Graph* graph;
  TrajectoryOptions options;
  std::vector<bool> obstacle;   // per edge: not crossable
  std::vector<bool> bent;       // per edge: bendable or with bends in the start drawing
  std::vector<int> sourceIndex; // per edge: positions of its ends in the node order
  std::vector<int> targetIndex;
  Snapshot last;
  unsigned int snapshot = 0;
  std::size_t count = 0, byPointMotion = 0, byEdgeMotion = 0;
  std::size_t recuts = 0, mismatches = 0, replayed = 0;
  bool live = false;
  std::vector<SweepEvent> kept;
  // Per edge, the identities of the bends of the last snapshot, in chain order.
  std::vector<std::vector<int>> bendIds;
  int nextBendId = 0;
  // A piece by its edge and the keys of its two ends, then a point.
  using ContactKey = std::array<int, 7>;
  // Point and piece pairs that ended the last step in contact, with the side the point came from.
  std::map<ContactKey, int> contacts;

  Snapshot take(const tlp::LayoutProperty* layout) const;
  std::vector<int> freshIds(std::size_t bends);
  // How every chain went from the last snapshot to `now` through the re-cut events.
  std::vector<ChainChange> followChains(const Snapshot& now, const RecutEvents& recutEvents);
  void record(const SweepEvent& event);
};

// A progress object that feeds the oracle with the result layout at every progress call, so
// that a run's motion is checked iteration by iteration; it records and answers like
// RecordingProgress.
class TrajectoryProgress : public RecordingProgress {
public:
  // `input` is the drawing the run starts from, `result` the property the run writes. With
  // `parameters`, the run's parameter set, every progress call takes the re-cut events out of it
  // and gives them to the oracle.
  TrajectoryProgress(tlp::Graph* graph, const tlp::LayoutProperty* input,
                     const tlp::LayoutProperty* result,
                     const TrajectoryOptions& options = TrajectoryOptions(),
                     tlp::DataSet* parameters = nullptr);

  // Checks the last motion, from the last progress call to the result as the run left it.
  void finish();

  TrajectoryOracle oracle;
  // Whether progress calls feed the oracle; a run watched by nobody only records.
  bool watching = true;
  // Wall-clock time spent in the oracle, which a timed run can take off.
  double checkSeconds = 0;

protected:
  void progress_handler(int step, int max_step) override;

private:
  const tlp::LayoutProperty* result;
  tlp::DataSet* parameters;
  int lastStep = 0;

  RecutEvents takeRecuts();
};

} // namespace talvex_test

#endif
