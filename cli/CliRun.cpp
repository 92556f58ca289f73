/*
 * Carries one invocation of the tool from its parsed options to an exit status: it loads plug-ins,
 * reads a graph, runs the layout, compares the result's structure with the drawing it started from
 * and saves the result, pictures and report. runLayout builds a ToolRun, whose steps run in a
 * fixed order and hand their findings on through its members. A step returns an empty string on
 * success, or one line of error that ends the run. The result stays apart from the graph's
 * "viewLayout" until it is stored, so both drawings can be compared. loadPlugins must come before
 * graphs are read or algorithms looked up.
 */
#include "CliRun.h"

#include "Interrupt.h"
#include "Pictures.h"
#include "Progress.h"
#include "RunReport.h"
#include "SafeOutput.h"
#include "ScaleChoice.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/PluginLibraryLoader.h>
#include <tulip/PluginLister.h>
#include <tulip/PluginLoader.h>
#include <tulip/PropertyAlgorithm.h>
#include <tulip/SizeProperty.h>
#include <tulip/StringProperty.h>
#include <tulip/TlpTools.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace talvex_cli {

namespace fs = std::filesystem;

namespace {

const char* const pluginName = "Talvex";
// Parallel to wallTimingNames and to the two slot arrays in layOut: index i must mean the same
// span in all four, so a change of order or length here has to be made there too, as well as in
// the loop bound of 3.
const char* const timingNames[] = {"PreprocTime", "MainCycleTime", "TotalTime"};
// The same spans on the wall clock; the processor times add up the threads.
const char* const wallTimingNames[] = {"PreprocWallTime", "MainCycleWallTime", "TotalWallTime"};

// Keeps what went wrong with our plug-in libraries; the framework's own folders hold many
// libraries of no interest here, so the loader is otherwise silent.
class LoadRecorder : public tlp::PluginLoader {
public:
  // Raised by loadPlugins only around the build's folder and the --plugins folders. While it is
  // down, an abort is kept only if it names pluginName, which is how the dependency check at the
  // end is still heard.
  bool loadingOurs = false;
  // The first failure of a library of ours, or of "Talvex" in the dependency check.
  std::string failure;
  // Libraries of ours refused because a plug-in of the same name was loaded before.
  std::vector<std::string> shadowed;

  void start(const std::string&) override {}
  void loading(const std::string&) override {}
  void loaded(const tlp::Plugin*, const std::list<tlp::Dependency>&) override {}
  // The duplicate test comes first, so a library of ours refused as a duplicate lands in
  // `shadowed` and does not take the single `failure` slot. That slot keeps the first message,
  // since later ones are often consequences of it.
  void aborted(const std::string& name, const std::string& message) override {
    if (loadingOurs && message.find("multiple definitions") != std::string::npos)
      shadowed.push_back(tlp::PluginLibraryLoader::getCurrentPluginFileName());
    else if ((loadingOurs || name == pluginName) && failure.empty())
      failure = name + ": " + message;
  }
  void finished(bool, const std::string&) override {}
};

std::string checkInputReadable(const std::string& file) {
  if (file == standardStream)
    return "";
  // The folder test comes before the open because on some systems, Linux among them, opening a
  // folder for reading succeeds and only the later read fails. The error_code overload keeps a
  // missing path from throwing; the open below then reports it through errno.
  std::error_code status;
  if (fs::is_directory(file, status))
    return "cannot read input file '" + file + "': it is a folder";
  std::ifstream stream(file, std::ios::binary);
  if (!stream)
    return "cannot read input file '" + file + "': " + std::strerror(errno);
  return "";
}

// An empty name means the option was not given and passes. What is tested is the target folder,
// through checkTargetFolder, so that an output that cannot be placed is reported before the layout
// has spent its time.
std::string checkWritable(const std::string& file, const char* what) {
  if (file.empty())
    return "";
  const std::string problem = checkTargetFolder(file);
  return problem.empty() ? "" : std::string("cannot write ") + what + " '" + file + "': " + problem;
}

// The picture format of a --picture or --compare file, by its extension.
std::optional<PictureKind> pictureKindOf(const std::string& file) {
  const OutputFormat* format = outputFormatOfFile(file);
  if (format && format->kind == OutputKind::svg)
    return PictureKind::svg;
  if (format && format->kind == OutputKind::png)
    return PictureKind::png;
  // Reached by an extension that no output format claims and by a graph format alike; for
  // checkPictureName both are the same mistake.
  return std::nullopt;
}

// This check, made before the run starts, is what lets writePictures dereference pictureKindOf
// without testing it.
std::string checkPictureName(const std::string& file, const char* option) {
  if (file.empty() || pictureKindOf(file))
    return "";
  return "cannot tell the picture format of '" + file + "' (given with " + option +
         "): name it .svg or .png";
}

std::string describeInput(const std::string& file) {
  return file == standardStream ? std::string("standard input") : "'" + file + "'";
}

// The property `name` of the graph if it exists with the type the option needs. A string
// property (as graphviz attributes become) stands for a selection: "true", "1" or "yes" select.
tlp::BooleanProperty* findSelection(tlp::Graph* graph, const std::string& name,
                                    const std::string& option,
                                    std::unique_ptr<tlp::BooleanProperty>& converted,
                                    std::string& error) {
  if (!graph->existProperty(name)) {
    error = "no property '" + name + "' in the graph (given with " + option + ")";
    return nullptr;
  }
  tlp::PropertyInterface* property = graph->getProperty(name);
  if (auto* selection = dynamic_cast<tlp::BooleanProperty*>(property))
    return selection;
  if (auto* text = dynamic_cast<tlp::StringProperty*>(property)) {
    // Built without a name, so it is not registered in the graph and does not get saved with it.
    // The caller's `converted` owns it and has to live as long as the returned raw pointer is
    // used.
    converted = std::make_unique<tlp::BooleanProperty>(graph);
    for (tlp::edge e : graph->edges()) {
      const std::string& value = text->getEdgeValue(e);
      // The comparison is exact: "yes" selects an edge, while "Yes", " 1" or an empty value leaves
      // it unselected. Only edge values are converted, as both options that use this select edges.
      converted->setEdgeValue(e, value == "true" || value == "1" || value == "yes");
    }
    return converted.get();
  }
  error = "property '" + name + "' (given with " + option + ") has type '" +
          property->getTypename() + "', expected 'bool'";
  return nullptr;
}

// Unlike standardProperty, this does not create a missing property: a name the user typed must
// exist already, and null always comes with `error` set.
template <typename PropertyType>
PropertyType* findProperty(tlp::Graph* graph, const std::string& name, const std::string& option,
                           std::string& error) {
  if (!graph->existProperty(name)) {
    error = "no property '" + name + "' in the graph (given with " + option + ")";
    return nullptr;
  }
  tlp::PropertyInterface* property = graph->getProperty(name);
  auto* typed = dynamic_cast<PropertyType*>(property);
  if (!typed)
    error = "property '" + name + "' (given with " + option + ") has type '" +
            property->getTypename() + "', expected '" + PropertyType::propertyTypename + "'";
  return typed;
}

// The graph's standard property `name`, created if absent, refused if it has another type (the
// framework's file formats enforce these types, but an importer of another format may not).
template <typename PropertyType>
PropertyType* standardProperty(tlp::Graph* graph, const std::string& name, std::string& error) {
  // A property created here holds the default value for every node and edge. For "viewLayout" that
  // puts all nodes at one point, which isUndrawn later recognises as a graph without a drawing.
  if (!graph->existProperty(name))
    return graph->getProperty<PropertyType>(name);
  tlp::PropertyInterface* property = graph->getProperty(name);
  auto* typed = dynamic_cast<PropertyType*>(property);
  if (!typed)
    error = "property '" + name + "' of the graph has type '" + property->getTypename() +
            "', expected '" + PropertyType::propertyTypename + "'";
  return typed;
}

// A graph of two nodes or more with every node at one point and no bend has no drawing to tidy.
bool isUndrawn(tlp::Graph* graph, const tlp::LayoutProperty* layout, tlp::Coord& at) {
  // `at` is filled in only from two nodes up, so callers may use it only when the answer is true.
  // A single node counts as drawn, since one point is already a complete drawing.
  if (graph->numberOfNodes() < 2)
    return false;
  at = layout->getNodeValue(graph->getOneNode());
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord& position = layout->getNodeValue(n);
    // Only x and y count, compared exactly: nodes at (0, 0, 0) and (0, 0, 5) are still at one
    // point, while (0, 0) and (0.001, 0) make a drawing.
    if (position[0] != at[0] || position[1] != at[1])
      return false;
  }
  for (tlp::edge e : graph->edges())
    if (!layout->getEdgeValue(e).empty())
      return false;
  return true;
}

std::string pointText(const tlp::Coord& at) {
  std::ostringstream text;
  text << "(" << at[0] << ", " << at[1] << ")";
  return text.str();
}

bool isLayoutAlgorithm(const std::string& name) {
  // The existence test guards the lookup after it. The category test then turns away plug-ins that
  // are registered under the name but do something other than lay out, such as an import.
  return tlp::PluginLister::pluginExists(name) &&
         tlp::PluginLister::pluginInformation(name).category() == tlp::LAYOUT_ALGORITHM_CATEGORY;
}

// The plug-in's declared default of a numeric parameter.
template <typename Value> Value pluginDefault(tlp::Graph* graph, const char* parameter) {
  tlp::DataSet defaults;
  tlp::PluginLister::getPluginParameters(pluginName).buildDefaultDataSet(defaults, graph);
  // Starts at zero and stays so if the plug-in declares no such parameter, because get leaves its
  // target alone when it finds nothing. `Value` must be the type the plug-in declared: double for
  // "delta", unsigned int for "nb iterations".
  Value value{};
  defaults.get(parameter, value);
  return value;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == standardStream || b == standardStream)
    return false;
  std::error_code failure;
  // Compares the files themselves and not their spellings, so "a.tlp" and "./a.tlp", or a link and
  // its target, are the same. An output that does not exist yet makes the call fail, which yields
  // false: there is nothing to overwrite.
  return fs::equivalent(a, b, failure);
}

// Everything one invocation of the tool works on, step by step.
class ToolRun {
public:
  ToolRun(const Options& options, std::ostream& out, bool terminal)
      : options(options), out(out), terminal(terminal),
        progress(out, terminal, options.verbosity, options.timeLimit) {}

  RunOutcome run();

private:
  std::string checkBeforeStart();
  std::string prepareGraph();
  std::string drawFirst();
  std::string setParameters();
  std::string applyLayout(tlp::DataSet& runParameters,
                          std::unique_ptr<tlp::LayoutProperty>& runResult);
  std::string layOut();
  bool judgesStoredFile() const;
  talvex_checker::CheckOptions checkOptions() const;
  const talvex_checker::StructureBaseline& inputStructure();
  talvex_checker::StructureReport compareWithInput(const tlp::LayoutProperty& drawing);
  void judge(const tlp::LayoutProperty& drawing);
  std::string storeResult();
  std::string checkStored(const PendingFile& pending);
  std::string writePictures();
  std::string writeReport();
  void tellSummary();
  void say(const std::string& line);

  // Held by reference, like `out`: the caller's options and stream must outlive the run.
  const Options& options;
  std::ostream& out;
  const bool terminal;
  RunProgress progress;
  // Set by checkBeforeStart. judgesStoredFile, checkStored and storeResult dereference it without
  // a test, so that step has to succeed first.
  const OutputFormat* format = nullptr;
  // Declared ahead of the properties and the baseline built on it: members are destroyed in
  // reverse order, so those go while the graph still exists. `layout` and `size` point to
  // properties that the graph itself owns.
  std::unique_ptr<tlp::Graph> graph;
  tlp::LayoutProperty* layout = nullptr;
  tlp::SizeProperty* size = nullptr;
  // Null when the option was not given. Otherwise it points either to a property of the graph or
  // to the one held by convertedCrossable; `bendable` works the same way with convertedBendable.
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* bendable = nullptr;
  std::unique_ptr<tlp::BooleanProperty> convertedCrossable, convertedBendable;
  // `inputDrawing` is the copy of "viewLayout" that layOut takes before the run. With --initial it
  // is therefore the drawing made by that algorithm, and the structure is compared with that one
  // and not with the positions in the file.
  std::unique_ptr<tlp::LayoutProperty> inputDrawing, result;
  // The input drawing prepared once for the comparisons with it after the run.
  std::unique_ptr<const talvex_checker::StructureBaseline> inputBaseline;
  // Travels both ways: the steps before the run fill in the inputs, and layOut reads back from the
  // same set the delta and gamma used, the times and the roll-backs.
  tlp::DataSet parameters;
  RunSummary summary;
  RunOutcome outcome;
};

void ToolRun::say(const std::string& line) {
  if (options.verbosity != Verbosity::quiet)
    out << line << std::endl;
}

std::string ToolRun::checkBeforeStart() {
  // All the checks in the braced list are evaluated before the loop starts, and the first
  // non-empty one in list order is reported. They stand ahead of loadPlugins because they are
  // cheap and need nothing of the framework.
  std::string error = checkInputReadable(options.inputFile);
  for (const std::string& problem :
       {error, checkWritable(options.outputFile, "output file"),
        checkWritable(options.pictureFile, "picture"),
        checkWritable(options.compareFile, "picture"), checkWritable(options.reportFile, "report"),
        checkPictureName(options.pictureFile, "--picture"),
        checkPictureName(options.compareFile, "--compare")})
    if (!problem.empty())
      return problem;
  error = loadPlugins(options.pluginDirs);
  if (error.empty())
    format = resultFormat(options, error);
  return error;
}

std::string ToolRun::prepareGraph() {
  std::string error;
  graph.reset(loadInputGraph(options.inputFile, options.inputFormat, error));
  if (!graph)
    return error;
  // Stopping here guarantees at least one node to the later steps.
  if (graph->isEmpty())
    return "the graph of " + describeInput(options.inputFile) +
           " has no node: there is nothing to lay out";
  layout = standardProperty<tlp::LayoutProperty>(graph.get(), "viewLayout", error);
  size = standardProperty<tlp::SizeProperty>(graph.get(), "viewSize", error);
  if (!error.empty())
    return error;
  if (!options.crossable.empty())
    crossable =
        findSelection(graph.get(), options.crossable, "--crossable", convertedCrossable, error);
  if (error.empty() && !options.bendable.empty())
    bendable = findSelection(graph.get(), options.bendable, "--bendable", convertedBendable, error);
  if (error.empty() && !options.strength.empty()) {
    // Goes straight into the parameter set, since no later step needs the property itself. The two
    // edge selections are kept as members instead because the structure check and the pictures use
    // them as well.
    if (auto* strength =
            findProperty<tlp::DoubleProperty>(graph.get(), options.strength, "--strength", error))
      parameters.set("strength", strength);
  }
  return error;
}

// A graph without a drawing gets one from the layout named with --initial.
std::string ToolRun::drawFirst() {
  tlp::Coord at;
  if (options.initialLayout.empty()) {
    if (isUndrawn(graph.get(), layout, at))
      return "every node of " + describeInput(options.inputFile) + " is at " + pointText(at) +
             ": there is no drawing to tidy; draw one first with --initial NAME, e.g. --initial "
             "\"FM^3 (OGDF)\" or --initial \"Random layout\"";
    return "";
  }
  // The name can be checked only now, because the algorithms are known once checkBeforeStart has
  // loaded the plug-ins.
  if (!isLayoutAlgorithm(options.initialLayout))
    return "no layout algorithm \"" + options.initialLayout +
           "\" in the framework (given with --initial), e.g. \"FM^3 (OGDF)\" or \"Random "
           "layout\"";
  const std::string drawing = "drawing the graph first with \"" + options.initialLayout + "\"";
  // With --initial the graph is redrawn even if it already has a drawing; isUndrawn only decides
  // the wording here. `at` is set by the condition before pointText reads it.
  say(isUndrawn(graph.get(), layout, at) ? "every node is at " + pointText(at) + ": " + drawing
                                         : drawing);
  progress.setPhase("initial layout \"" + options.initialLayout + "\"");
  tlp::DataSet defaults;
  tlp::PluginLister::getPluginParameters(options.initialLayout)
      .buildDefaultDataSet(defaults, graph.get());
  // The algorithm draws into a property of its own, so a failure leaves "viewLayout" as it was
  // loaded; it is copied over only after success.
  tlp::LayoutProperty drawn(graph.get());
  std::string error;
  // Its steps are not the run's iterations: the bar only names the phase meanwhile.
  tlp::SimplePluginProgress initialProgress;
  if (!graph->applyPropertyAlgorithm(options.initialLayout, &drawn, error, &defaults,
                                     &initialProgress))
    return "the layout \"" + options.initialLayout + "\" failed" +
           (error.empty() ? std::string() : ": " + error);
  *layout = drawn;
  progress.finish();
  return "";
}

std::string ToolRun::setParameters() {
  // The keys have to match the plug-in's parameter names to the letter, and the stored types its
  // declared ones: a DataSet finds values by name and type.
  parameters.set("initial layout", layout);
  parameters.set("size", size);
  if (options.delta)
    parameters.set("delta", *options.delta);
  if (options.gamma)
    parameters.set("gamma", *options.gamma);
  if (options.iterations)
    parameters.set("nb iterations", *options.iterations);
  if (options.threads)
    parameters.set("threads", *options.threads);
  if (crossable)
    parameters.set("crossable edges", crossable);
  if (bendable)
    parameters.set("bendable edges", bendable);
  summary.input = options.inputFile;
  summary.output = options.outputFile;
  // For delta and gamma these are provisional figures: layOut replaces them with whatever the
  // parameter set holds after the run. With --delta 5 and no --gamma, the summary starts with 5
  // and the plug-in's default gamma, which stays if the set has no gamma afterwards.
  summary.delta = options.delta ? *options.delta : pluginDefault<double>(graph.get(), "delta");
  summary.gamma = options.gamma ? *options.gamma : pluginDefault<double>(graph.get(), "gamma");
  summary.iterations = options.iterations
                           ? *options.iterations
                           : pluginDefault<unsigned int>(graph.get(), "nb iterations");
  summary.crossable = options.crossable;
  summary.bendable = options.bendable;
  summary.strength = options.strength;
  summary.initialLayout = options.initialLayout;
  return "";
}

// One application of the layout with `runParameters` into a new `runResult`, reported on the
// run's progress; the step in which a choice of parameters may run it more than once.
std::string ToolRun::applyLayout(tlp::DataSet& runParameters,
                                 std::unique_ptr<tlp::LayoutProperty>& runResult) {
  // A fresh property for each application, so a second run with other parameters does not start on
  // top of the first one's values. Assigning it frees the result of the previous attempt.
  runResult = std::make_unique<tlp::LayoutProperty>(graph.get());
  std::string error;
  const bool done =
      graph->applyPropertyAlgorithm(pluginName, runResult.get(), error, &runParameters, &progress);
  progress.finish();
  if (!done)
    return "the layout failed" + (error.empty() ? std::string() : ": " + error);
  return "";
}

std::string ToolRun::layOut() {
  // The layout goes into a property of its own; the input drawing stays intact until the
  // result is stored into "viewLayout" just before saving.
  inputDrawing = std::make_unique<tlp::LayoutProperty>(graph.get());
  *inputDrawing = *layout;
  // Lets layOutAtDrawingScale run the layout as often as its choice needs without knowing of
  // ToolRun. Both paths below go through it, so progress and errors are handled alike.
  const LayoutRunner runOnce = [this](tlp::DataSet& runParameters,
                                      std::unique_ptr<tlp::LayoutProperty>& runResult) {
    return applyLayout(runParameters, runResult);
  };
  // Without a delta of the user's, delta (and gamma unless given) are chosen from the drawing.
  std::ostringstream silenced;
  // With --quiet the lines about the chosen scale go into a string stream that is dropped, so
  // layOutAtDrawingScale need not know the verbosity.
  std::ostream& scaleLines = options.verbosity == Verbosity::quiet ? silenced : out;
  // With --delta there is exactly one application. Otherwise delta is chosen first, and the last
  // argument lets that choice notice Ctrl-C or the time limit between its runs.
  const std::string error =
      options.delta
          ? runOnce(parameters, result)
          : layOutAtDrawingScale(graph.get(), layout, size, options.gamma, parameters, runOnce,
                                 scaleLines, result,
                                 [this] { return progress.stopReason() != StopReason::none; });
  if (!error.empty())
    return error;
  // The values used are read back from the set, since a chosen delta is not in the options. This
  // must precede judge, which measures both drawings with summary.delta.
  parameters.get("delta", summary.delta);
  parameters.get("gamma", summary.gamma);
  if (!options.noRecentre)
    restoreCentroid(graph.get(), layout, result.get(), inputStructure());

  // A stop is no error: returning an empty string lets the following steps judge and save the
  // partial result. The times are skipped, so their slots in the summary stay unset, where a
  // complete run must report all of them.
  if (progress.stopReason() != StopReason::none) {
    summary.stoppedBy = progress.stopReason() == StopReason::signal
                            ? (interruptSignal() == SIGINT ? "SIGINT" : "SIGTERM")
                            : "time limit";
    summary.stoppedAt = progress.lastStep();
    return "";
  }
  std::optional<double>* slots[] = {&summary.preprocTime, &summary.mainCycleTime,
                                    &summary.totalTime};
  std::optional<double>* wallSlots[] = {&summary.preprocWallTime, &summary.mainCycleWallTime,
                                        &summary.totalWallTime};
  for (int i = 0; i < 3; ++i) {
    double seconds = 0, wallSeconds = 0;
    // Once the run was not stopped, a missing time means that the plug-in loaded is not the one
    // this tool expects, so it is an error and not a gap in the figures.
    if (!parameters.get(timingNames[i], seconds))
      return std::string("the layout reported no ") + timingNames[i] + " value";
    if (!parameters.get(wallTimingNames[i], wallSeconds))
      return std::string("the layout reported no ") + wallTimingNames[i] + " value";
    *slots[i] = seconds;
    *wallSlots[i] = wallSeconds;
    // The default float format is restored after each line, so later figures on the same stream
    // are not forced to six decimals. A time of 1.5 prints as "1.500000 s".
    if (options.verbosity != Verbosity::quiet)
      out << std::fixed << std::setprecision(6) << timingNames[i] << ": " << seconds
          << " s (wall clock: " << wallSeconds << " s)" << std::defaultfloat << std::endl;
  }
  unsigned int rollBacks = 0;
  // Optional, unlike the times: a layout that reports no such count just gets no line.
  if (parameters.get("RollBacks", rollBacks) && options.verbosity != Verbosity::quiet)
    out << "RollBacks: " << rollBacks << std::endl;
  return "";
}

// With --check the result is judged as a graph file holds it, read back; otherwise, and for
// pictures, as it is in memory.
bool ToolRun::judgesStoredFile() const {
  // Decides which of two places calls judge: run() for the result in memory, or checkStored for
  // the file read back. Exactly one of them does so in a run that gets that far, and storeResult
  // relies on summary.structure being filled by then.
  return options.check && !isPicture(*format);
}

talvex_checker::CheckOptions ToolRun::checkOptions() const {
  talvex_checker::CheckOptions check;
  check.crossable = crossable;
  check.bendable = bendable;
  check.threads = options.threads.value_or(0);
  return check;
}

const talvex_checker::StructureBaseline& ToolRun::inputStructure() {
  // Built on first use and then reused, so the input is analysed once however many drawings are
  // compared with it. It needs `inputDrawing`, so it must not be called before layOut has made
  // that copy.
  if (!inputBaseline)
    inputBaseline = std::make_unique<const talvex_checker::StructureBaseline>(
        graph.get(), inputDrawing.get(), checkOptions());
  return *inputBaseline;
}

talvex_checker::StructureReport ToolRun::compareWithInput(const tlp::LayoutProperty& drawing) {
  return inputStructure().compare(&drawing);
}

// The structure verdict and the figures of input and result, the result being `drawing`.
void ToolRun::judge(const tlp::LayoutProperty& drawing) {
  // The comparison comes first because both measurements take their crossing counts from it.
  summary.structure = compareWithInput(drawing);
  summary.before = measureDrawing(graph.get(), inputDrawing.get(), size, summary.delta,
                                  summary.structure.crossingsBefore);
  summary.after =
      measureDrawing(graph.get(), &drawing, size, summary.delta, summary.structure.crossingsAfter);
}

std::string ToolRun::checkStored(const PendingFile& pending) {
  // Reads the pending file, before commit: if this fails, the target has not been touched yet.
  tlp::LayoutProperty stored(graph.get());
  std::string error;
  if (!readStoredDrawing(graph.get(), pending.path(), *format, stored, error))
    return "the result as written to '" + options.outputFile + "' cannot be read back: " + error;
  // From here on the summary describes the drawing in the file. The in-memory result is compared
  // as well only if the stored one changed and the format rounds, to tell a change caused by
  // saving from one that the layout made itself.
  judge(stored);
  summary.judgedOn = options.outputFile;
  // Only a format that rounds can change what the run kept.
  if (!summary.structure.preserved() && !format->exact && compareWithInput(*result).preserved())
    say("the drawing as stored in " + format->name +
        " changes the structure (the format rounds the coordinates); write .tlpb, which keeps "
        "every bit, to keep it");
  return "";
}

std::string ToolRun::storeResult() {
  *layout = *result;
  std::string bytes, error;
  bool encoded = false;
  if (isPicture(*format)) {
    // One panel, with no caption and no marked points. It draws `layout`, which holds the result
    // by now.
    PictureScene scene{graph.get(), size, crossable, bendable, {{layout, "", {}}}};
    encoded =
        renderPicture(scene, format->kind == OutputKind::svg ? PictureKind::svg : PictureKind::png,
                      options.pictureSize, bytes, error);
  } else {
    encoded = encodeGraph(graph.get(), *format, bytes, error);
  }
  if (!encoded)
    return "cannot write output file '" + options.outputFile + "': " + error;
  // The bytes go to a pending file first and reach the target only through commit. The exits
  // between the two, for a failed read-back or a changed structure, thus leave an existing output
  // as it was.
  std::unique_ptr<PendingFile> pending =
      PendingFile::write(options.outputFile, bytes, format->extensions.front(), error);
  if (!pending)
    return "cannot write output file '" + options.outputFile + "': " + error +
           " (nothing was changed there)";
  if (judgesStoredFile()) {
    error = checkStored(*pending);
    if (!error.empty())
      return error;
  }
  if (options.verbosity != Verbosity::quiet) {
    out << summary.structure.verdict() << std::endl
        << summary.structure.crossingCounts() << std::endl;
    for (const std::string& difference : summary.structure.differences)
      out << "  " << difference << std::endl;
  }
  // The status tells a changed structure with --check; the input is never replaced by one.
  outcome.structureChanged = options.check && !summary.structure.preserved();
  // Holds without --check too. The step still succeeds, so pictures and report are written; the
  // exit status becomes 3 only when --check was given.
  if (!summary.structure.preserved() && sameFile(options.inputFile, options.outputFile)) {
    say("the result is not written over the input file '" + options.inputFile +
        "', since its structure changed");
    return "";
  }
  if (!pending->commit(error))
    return "cannot write output file '" + options.outputFile + "': " + error +
           " (the result is not saved)";
  if (options.outputFile != standardStream)
    say("Result written to " + options.outputFile);
  return "";
}

std::string ToolRun::writePictures() {
  struct Wanted {
    const std::string& file;
    bool compare;
  };
  for (const Wanted& wanted :
       {Wanted{options.pictureFile, false}, Wanted{options.compareFile, true}}) {
    if (wanted.file.empty())
      continue;
    PictureScene scene{graph.get(), size, crossable, bendable, {}};
    if (wanted.compare) {
      // Both panels mark the same edge pairs, those whose crossing changed, each at its place in
      // that drawing. With --check the pairs come from the stored file, while the panel still
      // draws the result in memory.
      const auto& pairs = summary.structure.changedPairs;
      scene.panels.push_back(
          {inputDrawing.get(), "input", crossingPoints(graph.get(), inputDrawing.get(), pairs)});
      scene.panels.push_back(
          {result.get(), "result", crossingPoints(graph.get(), result.get(), pairs)});
    } else {
      scene.panels.push_back({result.get(), "", {}});
    }
    std::string bytes, error;
    if (!renderPicture(scene, *pictureKindOf(wanted.file), options.pictureSize, bytes, error) ||
        !saveFile(wanted.file, bytes, error))
      return "cannot write picture '" + wanted.file + "': " + error;
    say("Picture written to " + wanted.file);
  }
  return "";
}

std::string ToolRun::writeReport() {
  if (options.reportFile.empty())
    return "";
  std::string error;
  if (!saveFile(options.reportFile, summaryJson(summary), error))
    return "cannot write report '" + options.reportFile + "': " + error;
  say("Report written to " + options.reportFile);
  return "";
}

void ToolRun::tellSummary() {
  for (const std::string& line : summaryLines(summary))
    say(line);
  if (summary.stoppedBy.empty())
    return;
  // For example, a stop at step 40 of 100 reads "stopped at iteration 40 of 100".
  const std::string where = "stopped at iteration " + std::to_string(summary.stoppedAt) + " of " +
                            std::to_string(progress.stepCount());
  if (summary.stoppedBy == "time limit")
    say("time limit reached: " + where + "; the result so far is saved");
  else
    say("interrupted (" + summary.stoppedBy + "): " + where + "; the result so far is saved");
}

RunOutcome ToolRun::run() {
  using Step = std::string (ToolRun::*)();
  // The order is binding: plug-ins are needed to read the graph, the graph to draw it first, and
  // the properties found in it to fill in the parameters that layOut runs with.
  const Step steps[] = {&ToolRun::checkBeforeStart, &ToolRun::prepareGraph, &ToolRun::drawFirst,
                        &ToolRun::setParameters, &ToolRun::layOut};
  for (Step step : steps) {
    outcome.error = (this->*step)();
    if (!outcome.error.empty())
      return outcome;
  }
  if (!judgesStoredFile())
    judge(*result);
  // The result is saved first, so an error in a picture or the report ends the run with status 1
  // but does not cost the user the result. The report comes last, when the summary is complete.
  for (Step step : {&ToolRun::storeResult, &ToolRun::writePictures, &ToolRun::writeReport}) {
    outcome.error = (this->*step)();
    if (!outcome.error.empty())
      return outcome;
  }
  tellSummary();
  // A signal that came after the run, while saving, still says how the tool was ended.
  outcome.stopSignal = interruptSignal();
  return outcome;
}

} // namespace

int RunOutcome::exitStatus() const {
  // The order is one of precedence: an error hides a signal, and a signal hides a changed
  // structure. A run stopped by Ctrl-C whose structure changed under --check therefore ends with
  // the signal's status and not with 3.
  if (!error.empty())
    return 1;
  if (stopSignal != 0)
    return exitStatusFor(stopSignal);
  return structureChanged ? 3 : 0;
}

std::string loadPlugins(const std::vector<std::string>& extraDirs) {
  for (const std::string& dir : extraDirs) {
    // Folders the user named are checked before anything is loaded, and a missing one is an error.
    // The build's own folder below may be absent, as on a machine that only has the installed
    // tool, and is then skipped.
    std::error_code status;
    if (!fs::is_directory(dir, status))
      return "plug-in folder '" + dir + "' does not exist";
  }
  // Sets up the framework's paths, which the loading of its plug-ins below depends on.
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  LoadRecorder recorder;
  // The framework's plug-ins first, as the desktop application does, then ours.
  tlp::PluginLibraryLoader::loadPlugins(&recorder);
  recorder.loadingOurs = true;
  std::error_code status;
  if (fs::is_directory(TALVEX_BUILD_PLUGIN_DIR, status))
    tlp::PluginLibraryLoader::loadPluginsFromDir(TALVEX_BUILD_PLUGIN_DIR, &recorder);
  for (const std::string& dir : extraDirs)
    tlp::PluginLibraryLoader::loadPluginsFromDir(dir, &recorder);
  recorder.loadingOurs = false;
  // Drops "Talvex" when "Planar Augmentation" is missing, as the desktop application does.
  tlp::PluginLister::checkLoadedPluginsDependencies(&recorder);

  // Only the presence of this plug-in after the dependency check decides. Another library of ours
  // may fail to load without ending the run; its message is shown only if this plug-in is missing
  // too.
  if (!tlp::PluginLister::pluginExists(pluginName)) {
    std::string error = std::string("the plug-in \"") + pluginName + "\" is not loaded";
    if (!recorder.failure.empty())
      return error + " (" + recorder.failure + ")";
    return error + " (give its folder with --plugins DIR)";
  }
  // A copy installed in the framework's folder wins over a newer build: say which one runs.
  for (const std::string& library : recorder.shadowed)
    std::cerr << "talvex: warning: " << library
              << " not loaded: a plug-in of the same name was loaded before; \"" << pluginName
              << "\" comes from " << tlp::PluginLister::getPluginLibrary(pluginName) << std::endl;
  return "";
}

tlp::Graph* loadInputGraph(const std::string& file, const std::string& formatName,
                           std::string& error) {
  const std::string known = "; formats known: " + knownInputFormats();
  std::optional<InputFormat> format;
  std::string copy; // standard input, whole
  if (file == standardStream) {
    // Read whole and once, as standard input cannot be rewound: the same bytes serve to recognise
    // the format and to fill the temporary copy.
    std::ostringstream bytes;
    bytes << std::cin.rdbuf();
    copy = bytes.str();
  }
  if (!formatName.empty()) {
    // A format given with --from wins over the file name and the content, neither of which is then
    // looked at.
    format = inputFormatNamed(formatName);
    if (!format) {
      error = "unknown input format '" + formatName + "' (given with --from)" + known;
      return nullptr;
    }
  } else {
    format = file == standardStream ? inputFormatOfContent(copy) : inputFormatOfFile(file);
    if (!format) {
      error = "cannot tell the format of " + describeInput(file) +
              (file == standardStream ? " from its first bytes" : " from its name") +
              "; name it with --from FORMAT" + known;
      return nullptr;
    }
  }
  // Declared out here so that the temporary copy lives until readGraph has returned; inside the
  // block below it would be destroyed before the import opens it.
  std::unique_ptr<PendingFile> stdinCopy;
  std::string path = file;
  if (file == standardStream) {
    // The framework's imports read files: standard input goes through a temporary copy.
    stdinCopy = PendingFile::write(standardStream, copy, format->extension, error);
    if (!stdinCopy) {
      error = "cannot keep a copy of standard input: " + error;
      return nullptr;
    }
    path = stdinCopy->path();
  }
  // The caller takes ownership of the graph; prepareGraph puts it into a unique_ptr at once. Null
  // comes with `error` set.
  tlp::Graph* graph = readGraph(path, *format, error);
  if (!graph)
    error = "cannot load a graph from " + describeInput(file) + " as " + format->name + ": " +
            error + known;
  return graph;
}

const OutputFormat* resultFormat(const Options& options, std::string& error) {
  const std::string known = "; formats known: " + knownOutputFormats();
  const OutputFormat* format = nullptr;
  if (!options.outputFormat.empty()) {
    format = outputFormatNamed(options.outputFormat);
    if (!format)
      error = "unknown output format '" + options.outputFormat + "' (given with --to)" + known;
    return format;
  }
  if (options.outputFile == standardStream) {
    // Standard output gets the input's format where it can be written, as a filter would.
    std::optional<InputFormat> input = options.inputFormat.empty()
                                           ? inputFormatOfFile(options.inputFile)
                                           : inputFormatNamed(options.inputFormat);
    // The input format's extension serves as the name of the output format. An input read from
    // .tlpb goes out as tlpb if that can be written; an unknown input format or one that is
    // read-only falls back to tlp, without an error.
    format = input ? outputFormatNamed(input->extension) : nullptr;
    return format ? format : outputFormatNamed("tlp");
  }
  format = outputFormatOfFile(options.outputFile);
  if (!format)
    error = "cannot tell the format of output file '" + options.outputFile +
            "' from its name; name it with --to FORMAT" + known;
  return format;
}

bool readStoredDrawing(tlp::Graph* graph, const std::string& file, const OutputFormat& format,
                       tlp::LayoutProperty& drawing, std::string& error) {
  std::optional<InputFormat> reader = readerOf(format);
  if (!reader) {
    error = format.name + " cannot be read back";
    return false;
  }
  std::unique_ptr<tlp::Graph> stored(readGraph(file, *reader, error));
  if (!stored)
    return false;
  // Equal counts are what keeps the indexing into storedNodes and storedEdges below within range.
  if (stored->numberOfNodes() != graph->numberOfNodes() ||
      stored->numberOfEdges() != graph->numberOfEdges()) {
    error = "it holds " + std::to_string(stored->numberOfNodes()) + " nodes and " +
            std::to_string(stored->numberOfEdges()) + " edges instead of " +
            std::to_string(graph->numberOfNodes()) + " and " +
            std::to_string(graph->numberOfEdges());
    return false;
  }
  auto* storedLayout = stored->getProperty<tlp::LayoutProperty>("viewLayout");
  const std::vector<tlp::node>& nodes = graph->nodes();
  const std::vector<tlp::node>& storedNodes = stored->nodes();
  // Nodes are matched by position in the list and not by id, since a graph read back may number
  // its elements anew: the i-th stored node gives its place to the i-th node here.
  for (size_t i = 0; i < nodes.size(); ++i)
    drawing.setNodeValue(nodes[i], storedLayout->getNodeValue(storedNodes[i]));
  const std::vector<tlp::edge>& edges = graph->edges();
  const std::vector<tlp::edge>& storedEdges = stored->edges();
  for (size_t i = 0; i < edges.size(); ++i) {
    const auto [source, target] = graph->ends(edges[i]);
    const auto [storedSource, storedTarget] = stored->ends(storedEdges[i]);
    // Ends are compared by position for the same reason, and direction counts: an edge from node 0
    // to node 1 that comes back as 1 to 0 is refused. On a refusal `drawing` is already partly
    // filled, so the caller must discard it.
    if (graph->nodePos(source) != stored->nodePos(storedSource) ||
        graph->nodePos(target) != stored->nodePos(storedTarget)) {
      error = "its edge " + std::to_string(i) + " joins other nodes";
      return false;
    }
    drawing.setEdgeValue(edges[i], storedLayout->getEdgeValue(storedEdges[i]));
  }
  return true;
}

RunOutcome runLayout(const Options& options, std::ostream& out, bool terminal) {
  // The ToolRun is a temporary that ends with this statement, so the graph and its properties are
  // gone when the outcome reaches the caller.
  return ToolRun(options, out, terminal).run();
}

} // namespace talvex_cli
