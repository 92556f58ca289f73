// One whole layout run: preprocessing, the main cycle with its cooling and refreshes, node
// growth, the verification of every block of iterations with its roll-back, and the write-back
// of the drawing into the result at every way the run can end.
#include "StructureChecker.h"
#include "Talvex.h"

#include <tulip/DataSet.h>
#include <tulip/PluginProgress.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const rollBackSwitch = "roll-back";
const char* const prunedLimitsSwitch = "pruned limits";
const char* const rollBacksName = "RollBacks";
const char* const threadsSetting = "threads";

double secondsBetween(std::clock_t from, std::clock_t to) {
  return static_cast<double>(to - from) / CLOCKS_PER_SEC;
}

// The processor clock adds up the time of every thread; beside each processor time the run stores
// the time that passed on the wall clock, under the same name with "Wall" before "Time".
struct Moment {
  std::clock_t processor = std::clock();
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
};

void storeTimes(tlp::DataSet& dataSet, const char* processorName, const char* wallName,
                const Moment& from, const Moment& to) {
  dataSet.set(processorName, secondsBetween(from.processor, to.processor));
  dataSet.set(wallName, std::chrono::duration<double>(to.wall - from.wall).count());
}

// The undeclared boolean switches of a run, on unless the parameter set holds false under their
// name: "roll-back" (false runs without verified blocks, for the benchmark) and "pruned limits"
// (true or false forces the pruned or the full search of the limits, for the tests that compare
// them; without it the engine takes the one that pays on the drawing). Anything but a boolean
// leaves a switch on. The switch "record re-cuts" (TalvexRecutEvents.h) is off unless the set
// holds true under it.
// A switch's value when the parameter set holds it as a boolean.
std::optional<bool> switchValue(const tlp::DataSet* dataSet, const char* name) {
  bool on = true;
  if (dataSet != nullptr && dataSet->getTypeName(name) == dataSet->getTypeName<bool>()) {
    dataSet->get(name, on);
    return on;
  }
  return std::nullopt;
}

bool switchedOn(const tlp::DataSet* dataSet, const char* name) {
  return switchValue(dataSet, name).value_or(true);
}

// The undeclared run setting "threads": how many threads the passes of an iteration run on, 0 or
// absent for all of the machine's hardware threads. The result is the same for any number. A
// value of another type than a whole number, or a negative one, leaves the default.
unsigned int threadsWanted(const tlp::DataSet* dataSet) {
  if (dataSet == nullptr)
    return 0;
  const std::string type = dataSet->getTypeName(threadsSetting);
  if (type == dataSet->getTypeName<unsigned int>()) {
    unsigned int threads = 0;
    dataSet->get(threadsSetting, threads);
    return threads;
  }
  if (type == dataSet->getTypeName<int>()) {
    int threads = 0;
    dataSet->get(threadsSetting, threads);
    return threads > 0 ? static_cast<unsigned int>(threads) : 0;
  }
  return 0;
}

// How the iterations of a block are run after a block changed the structure. The block runs
// again from the last verified drawing with every iteration checked on its own: an iteration
// that changes the structure is undone and run again with the elements the checker named held in
// place (these stay held for the rest of the block); after a few such attempts it runs with every
// node held, that is, it moves nothing. Blocks go on being checked iteration by iteration as long
// as they meet such iterations, which spares the rebuild of the working model that a block
// rolled back as a whole costs. A block whose iterations all kept the structure can only have
// lost it in its refresh, where bendable edges are re-cut: its second retry leaves them as they
// are.
class BlockRestraint {
public:
  static constexpr unsigned int attemptsPerIteration = 3;

  // Whether the iterations are checked one by one.
  bool checksIterations() const { return checked; }
  bool keepsBends() const { return retries > 1; }
  // Beyond the second retry of one block nothing is left to try.
  bool exhausted() const { return retries > 2; }

  void retryBlock() {
    ++retries;
    checked = true;
    undidIteration = false;
    heldNodes.clear();
    heldEdges.clear();
  }

  // A block has kept the structure: the next one is checked iteration by iteration only when
  // this one had to undo an iteration.
  void nextBlock() {
    retries = 0;
    checked = checked && undidIteration;
    undidIteration = false;
    heldNodes.clear();
    heldEdges.clear();
  }

  void undoIteration(const talvex_checker::StructureReport& report) {
    undidIteration = true;
    holdAlso(report);
  }

  void holdEverything(bool all) { everything = all; }

  // Applied between the movement limits and the moves of an iteration: a node without force
  // does not move.
  void apply(TalvexData& data) const {
    if (everything) {
      for (SNodeData* record : data.sNodes)
        hold(data, record);
      return;
    }
    for (tlp::node n : heldNodes)
      hold(data, data.sNodes.get(n));
    for (tlp::edge e : heldEdges) {
      const OEdgeData* oEdge = data.oEdges.get(e);
      if (oEdge == nullptr)
        continue;
      hold(data, data.sNodes.get(oEdge->source));
      hold(data, data.sNodes.get(oEdge->target));
      for (tlp::node bend : oEdge->bends)
        hold(data, data.sNodes.get(bend));
    }
  }

private:
  void holdAlso(const talvex_checker::StructureReport& report) {
    heldNodes.insert(heldNodes.end(), report.involvedNodes.begin(), report.involvedNodes.end());
    heldEdges.insert(heldEdges.end(), report.involvedEdges.begin(), report.involvedEdges.end());
  }

  static void hold(TalvexData& data, const SNodeData* record) {
    if (record != nullptr)
      data.force(record->theNode) = tlp::Coord(0.0f, 0.0f, 0.0f);
  }

  unsigned int retries = 0;
  bool checked = false;
  bool undidIteration = false;
  bool everything = false;
  std::vector<tlp::node> heldNodes;
  std::vector<tlp::edge> heldEdges;
};

// One run's state beside the engine: the frame and the working layout in it, the working model
// with its sizes, and the last drawing known to have the input's structure, from which a block
// that changed it is run again.
class RunDriver {
public:
  RunDriver(Talvex& engine, tlp::Graph* graph, tlp::LayoutProperty* result, tlp::SizeProperty* size,
            double delta, double gamma, unsigned int iterations, tlp::BooleanProperty* crossable,
            tlp::BooleanProperty* flexible, tlp::DoubleProperty* strength, bool verify,
            std::optional<bool> pruneLimits, unsigned int threads, bool recordRecuts)
      : engine(engine), graph(graph), result(result), size(size), delta(delta), gamma(gamma),
        iterations(iterations), crossable(crossable), flexible(flexible), strength(strength),
        verify(verify), pruneLimits(pruneLimits), threads(threads),
        recordsRecuts(recordRecuts && !verify), frame(graph, *result), working(graph),
        verified(new tlp::LayoutProperty(graph)), candidate(new tlp::LayoutProperty(graph)) {
    copyDrawing(graph, *result, *verified);
    frame.copyToWorking(*result, working);
    build();
    verifiedSizes = workingSizes();
  }

  // One iteration of the main cycle; checked on its own after a block changed the structure.
  void iterate(unsigned int i) {
    if (!restraint.checksIterations()) {
      step(i);
      return;
    }
    savePositions();
    for (unsigned int attempt = 0;; ++attempt) {
      restraint.holdEverything(attempt == BlockRestraint::attemptsPerIteration);
      step(i);
      const talvex_checker::StructureReport report = checkWorkingDrawing();
      if (report.preserved())
        break;
      // Not even a drawing without moves keeps the structure (it cannot, but for rounding
      // into the frame and back): the verified drawing is the best there is.
      if (attempt == BlockRestraint::attemptsPerIteration) {
        gaveUp = true;
        break;
      }
      ++rollBacks;
      restorePositions();
      restraint.undoIteration(report);
    }
    restraint.holdEverything(false);
  }

  // The refresh at the end of a block; i and fitSizeAttempts as the main cycle keeps them.
  void refresh(unsigned int& i, int& fitSizeAttempts) {
    // The centre of gravity and the flexible edges read the layout.
    model->syncLayout();
    if (!restraint.keepsBends())
      engine.refreshFlexibleEdges(*model);
    engine.refreshGravCentre(*model);
    const bool grown = engine.expandNodes(
        *model, sSize.get(), prunesLimits() ? Talvex::LimitUse::growth : Talvex::LimitUse::all);
    if (grown || fitSizeAttempts >= maxFitSizeAttempts) {
      fitSizeAttempts = 0;
    } else {
      // The nodes could not make room to grow: run the last block again, hotter.
      ++fitSizeAttempts;
      i -= refreshInterval;
    }
  }

  // At the end of a block (the next iteration to run and the growth counter then): true when the
  // working drawing has the input's structure, which then becomes the verified drawing and the
  // result. Otherwise the working model goes back to the verified drawing, with visibility taken
  // from it, and the iteration and counter to resume from are set; the block runs again, checked
  // iteration by iteration.
  bool endBlock(unsigned int& nextIteration, int& fitSizeAttempts) {
    if (!verify)
      return true;
    const talvex_checker::StructureReport report = checkWorkingDrawing();
    if (report.preserved()) {
      adoptCandidate();
      verifiedNext = nextIteration;
      verifiedFitSizeAttempts = fitSizeAttempts;
      restraint.nextBlock();
      return true;
    }
    ++rollBacks;
    restraint.retryBlock();
    gaveUp = restraint.exhausted();
    frame.copyToWorking(*verified, working);
    // Made again at the next check: the model's preprocessing is the dearest step of a run in
    // memory, and the prepared input should not add to it.
    inputStructure.reset();
    build();
    restoreWorkingSizes(verifiedSizes);
    nextIteration = verifiedNext;
    fitSizeAttempts = verifiedFitSizeAttempts;
    return false;
  }

  // No retry of a block could keep the structure: the run can only keep the verified drawing.
  bool givenUp() const { return gaveUp; }

  // Without verification the host is shown the working drawing at every progress call, and
  // the re-cuts since the last call when it asked for them; with it, the result holds the last
  // verified drawing already.
  void showWorkingDrawing(tlp::DataSet* dataSet) {
    if (verify)
      return;
    takeOutputForm(*result);
    if (recordsRecuts && dataSet != nullptr) {
      for (RecutEvent& event : recuts)
        event.position = frame.toOutput(event.position);
      dataSet->set(recutsName, recuts);
      recuts.clear();
    }
  }

  // A stopped run keeps the drawing of the moment it stopped when it has the input's structure,
  // else the last verified one, which the result holds already.
  void stop() {
    if (!verify)
      takeOutputForm(*result);
    else if (checkWorkingDrawing().preserved())
      adoptCandidate();
  }

  void cancel() { copyDrawing(graph, frame.inputDrawing(), *result); }

  // The final drawing; verified already when verification is on.
  void finish() {
    if (!verify)
      takeOutputForm(*result);
  }

  unsigned int rollBackCount() const { return rollBacks; }
  // Why "Planar Augmentation" could not make the drawing plane; empty when it did.
  const std::string& planarisationFailure() const { return model->planarisationFailure; }

private:
  bool prunesLimits() const { return pruneLimits.value_or(Talvex::pruningPays(*model)); }

  void step(unsigned int i) {
    model->setTemperature(i, iterations);
    engine.calculateForces(*model, sSize.get());
    engine.calculateMaxMovements(*model, sSize.get(),
                                 prunesLimits() ? Talvex::LimitUse::moves : Talvex::LimitUse::all);
    restraint.apply(*model);
    engine.moveNodes(*model);
  }

  // Positions only change in the moves of an iteration: these are what undoing one restores.
  void savePositions() {
    savedPositions.clear();
    for (tlp::node n : model->sGraph->nodes())
      savedPositions.push_back(model->position(n));
  }

  void restorePositions() {
    std::vector<tlp::Coord>::const_iterator saved = savedPositions.begin();
    for (tlp::node n : model->sGraph->nodes())
      model->setPosition(n, *saved++);
  }

  void build() {
    freshSizes.reset();
    sSize.reset();
    model.reset();
    model.reset(new TalvexData(graph, &working, size, delta, gamma, crossable, flexible, strength));
    model->threads = threads;
    model->recutEvents = recordsRecuts ? &recuts : nullptr;
    sSize.reset(new tlp::SizeProperty(model->sGraph, ""));
    sSize->setAllNodeValue(initialSize);
    freshSizes.reset(new FreshNodeSizes(model->sGraph, sSize.get()));
    engine.refreshGravCentre(*model);
  }

  // The working sizes of the input nodes, then of the bends of every input edge in ascending
  // edge id, chain by chain: an order that a model rebuilt from the same drawing has as well.
  std::vector<tlp::Size> workingSizes() const {
    std::vector<tlp::Size> sizes;
    for (tlp::node n : graph->nodes())
      sizes.push_back(sSize->getNodeValue(n));
    for (const OEdgeData* oEdge : model->oEdges)
      for (tlp::node bend : oEdge->bends)
        sizes.push_back(sSize->getNodeValue(bend));
    return sizes;
  }

  void restoreWorkingSizes(const std::vector<tlp::Size>& sizes) {
    std::vector<tlp::Size>::const_iterator next = sizes.begin();
    for (tlp::node n : graph->nodes())
      sSize->setNodeValue(n, *next++);
    for (const OEdgeData* oEdge : model->oEdges)
      for (tlp::node bend : oEdge->bends)
        sSize->setNodeValue(bend, *next++);
  }

  // The working drawing as the result would store it: bends written back, frame left.
  void takeOutputForm(tlp::LayoutProperty& target) {
    engine.returnCurrentLayout(*model);
    frame.copyToOutput(working, target);
  }

  talvex_checker::StructureReport checkWorkingDrawing() {
    takeOutputForm(*candidate);
    // Always against the input: the checker lets contacts open within a slack, and slack spent
    // block after block against the last verified drawing would add up to a changed structure.
    // What the input's side of the comparison needs is prepared at the first check, not before,
    // so that it does not add to the preprocessing's memory.
    if (inputStructure == nullptr) {
      talvex_checker::CheckOptions options;
      options.crossable = crossable;
      options.bendable = flexible;
      options.describedPerKind = 0;
      options.threads = threads;
      inputStructure.reset(
          new talvex_checker::StructureBaseline(graph, &frame.inputDrawing(), options));
    }
    return inputStructure->compare(candidate.get());
  }

  void adoptCandidate() {
    std::swap(verified, candidate);
    verifiedSizes = workingSizes();
    copyDrawing(graph, *verified, *result);
  }

  Talvex& engine;
  tlp::Graph* graph;
  tlp::LayoutProperty* result;
  tlp::SizeProperty* size;
  double delta;
  double gamma;
  unsigned int iterations;
  tlp::BooleanProperty* crossable;
  tlp::BooleanProperty* flexible;
  tlp::DoubleProperty* strength;
  bool verify;
  std::optional<bool> pruneLimits;
  unsigned int threads;
  bool recordsRecuts;
  RunFrame frame;
  // Properties of the run on the input graph, registered nowhere: the working layout in the
  // frame (the input's elements and, under their own ids, the working graph's own nodes), and in
  // output form the last verified drawing and the drawing being checked.
  tlp::LayoutProperty working;
  std::unique_ptr<tlp::LayoutProperty> verified;
  std::unique_ptr<tlp::LayoutProperty> candidate;
  std::unique_ptr<const talvex_checker::StructureBaseline> inputStructure;
  // Declared in this order so that the sizes and their listener go before the model.
  std::unique_ptr<TalvexData> model;
  std::unique_ptr<tlp::SizeProperty> sSize;
  std::unique_ptr<FreshNodeSizes> freshSizes;
  std::vector<tlp::Size> verifiedSizes;
  unsigned int verifiedNext = 0;
  int verifiedFitSizeAttempts = 0;
  BlockRestraint restraint;
  std::vector<tlp::Coord> savedPositions;
  // The re-cuts since the last progress call, in working positions, when they are recorded.
  RecutEvents recuts;
  unsigned int rollBacks = 0;
  bool gaveUp = false;
};

} // namespace

FreshNodeSizes::FreshNodeSizes(tlp::Graph* graph, tlp::SizeProperty* sizes)
    : graph(graph), sizes(sizes) {
  graph->addListener(this);
}

FreshNodeSizes::~FreshNodeSizes() {
  graph->removeListener(this);
}

void FreshNodeSizes::treatEvent(const tlp::Event& event) {
  const auto* graphEvent = dynamic_cast<const tlp::GraphEvent*>(&event);
  if (graphEvent == nullptr)
    return;
  if (graphEvent->getType() == tlp::GraphEvent::TLP_ADD_NODE) {
    sizes->setNodeValue(graphEvent->getNode(), sizes->getNodeDefaultValue());
  } else if (graphEvent->getType() == tlp::GraphEvent::TLP_ADD_NODES) {
    for (tlp::node n : graphEvent->getNodes())
      sizes->setNodeValue(n, sizes->getNodeDefaultValue());
  }
}

bool Talvex::mainProcedure(tlp::Graph* graph, tlp::LayoutProperty* layout, tlp::SizeProperty* size,
                           double delta, double gamma, unsigned int iterations,
                           tlp::BooleanProperty* crossable, tlp::BooleanProperty* flexible,
                           tlp::DoubleProperty* strength) {
  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: preprocessing.");
  const Moment timeStart;

  RunDriver run(*this, graph, layout, size, delta, gamma, iterations, crossable, flexible, strength,
                switchedOn(dataSet, rollBackSwitch), switchValue(dataSet, prunedLimitsSwitch),
                threadsWanted(dataSet), switchValue(dataSet, recordRecutsSwitch).value_or(false));
  auto storeRollBacks = [&] {
    if (dataSet != nullptr)
      dataSet->set(rollBacksName, run.rollBackCount());
  };
  if (!run.planarisationFailure().empty()) {
    if (pluginProgress != nullptr)
      pluginProgress->setError(
          "Talvex: \"Planar Augmentation\" could not make the drawing plane, so the regions "
          "that the nodes keep to are unknown: " +
          run.planarisationFailure());
    return false;
  }

  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: starting main cycle.");
  const Moment timePreproc;
  int fitSizeAttempts = 0;

  unsigned int i = 0;
  while (!run.givenUp()) {
    while (i < iterations && !run.givenUp()) {
      run.iterate(i);
      if (run.givenUp())
        break;
      if (i != 0 && i % refreshInterval == 0) {
        run.refresh(i, fitSizeAttempts);
        unsigned int next = i + 1;
        if (!run.endBlock(next, fitSizeAttempts)) {
          // The block changed the structure: it is not reported, and runs again.
          i = next;
          continue;
        }
        if (pluginProgress != nullptr)
          pluginProgress->setComment("Talvex: iteration " + std::to_string(i) + " of " +
                                     std::to_string(iterations));
      }

      if (pluginProgress != nullptr) {
        run.showWorkingDrawing(dataSet);
        if (pluginProgress->progress(static_cast<int>(i), static_cast<int>(iterations)) !=
            tlp::TLP_CONTINUE) {
          const bool cancelled = pluginProgress->state() == tlp::TLP_CANCEL;
          if (cancelled)
            run.cancel();
          else
            run.stop();
          storeRollBacks();
          return !cancelled;
        }
      }
      ++i;
    }
    unsigned int next = i;
    if (run.givenUp() || run.endBlock(next, fitSizeAttempts))
      break;
    i = next;
  }

  const Moment timeEnd;
  if (pluginProgress != nullptr &&
      pluginProgress->progress(static_cast<int>(iterations), static_cast<int>(iterations)) ==
          tlp::TLP_CANCEL) {
    run.cancel();
    storeRollBacks();
    return false;
  }

  if (dataSet != nullptr) {
    storeTimes(*dataSet, "PreprocTime", "PreprocWallTime", timeStart, timePreproc);
    storeTimes(*dataSet, "MainCycleTime", "MainCycleWallTime", timePreproc, timeEnd);
    storeTimes(*dataSet, "TotalTime", "TotalWallTime", timeStart, timeEnd);
  }
  storeRollBacks();
  if (pluginProgress != nullptr)
    pluginProgress->setComment("Talvex: layout calculated. (" + std::to_string(iterations) +
                               " iterations)");
  run.finish();
  return true;
}

void Talvex::refreshGravCentre(TalvexData& data) {
  tlp::Coord sum(0.0f, 0.0f, 0.0f);
  for (tlp::node n : data.sGraph->nodes())
    sum += data.sLayout->getNodeValue(n);
  const unsigned int count = data.sGraph->numberOfNodes();
  // Without a node there is no centre to move towards; the origin stands in.
  data.gravCentre = count == 0 ? sum : sum / static_cast<float>(count);
}

void Talvex::returnCurrentLayout(TalvexData& data) {
  // The moves since the last sync reach the layout, for the bends here and the nodes for
  // whoever reads the layout next.
  data.syncLayout();
  std::vector<tlp::Coord> bendCoords;
  for (const OEdgeData* oEdge : data.oEdges) {
    bendCoords.clear();
    for (tlp::node bend : oEdge->bends) {
      const tlp::Coord& position = data.sLayout->getNodeValue(bend);
      bendCoords.emplace_back(position.getX(), position.getY(), 0.0f);
    }
    writeEdgeValue(*data.oLayout, oEdge->theEdge, bendCoords);
  }
}

bool Talvex::expandNodes(TalvexData& data, tlp::SizeProperty* sSize, LimitUse limitUse) {
  data.reset();
  calculateMaxMovements(data, sSize, limitUse);

  bool allNodesMatchedMilestone = true;
  const double t = data.temperature;
  for (const SNodeData* record : data.sNodes) {
    const double* limits = data.limits(record->theNode);
    const double maxRadiusIncrease = *std::min_element(limits, limits + numberOfSectors);
    const tlp::Size currentSize = sSize->getNodeValue(record->theNode);
    const tlp::Size& finalSize = data.fullSize(record->theNode);
    const double currentSide = std::min(currentSize.getW(), currentSize.getH());
    const double finalSide = std::max(finalSize.getW(), finalSize.getH());
    const double minMilestoneRadius = (1.0 - t) * finalSide;
    const double maxMilestoneRadius = 1.2 - t > 1.0 ? finalSide : finalSide * (1.2 - t);
    const double nextRadius = std::min(maxMilestoneRadius, maxRadiusIncrease * 1.9 + currentSide);
    const tlp::Size nextSize(nextRadius, nextRadius, 1.0f);
    // Grown nodes keep their size: a set that changes nothing would still notify.
    if (std::memcmp(&nextSize, &currentSize, sizeof nextSize) != 0)
      sSize->setNodeValue(record->theNode, nextSize);
    if (minMilestoneRadius > nextRadius)
      allNodesMatchedMilestone = false;
  }
  return allNodesMatchedMilestone;
}
