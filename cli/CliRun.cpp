#include "CliRun.h"

#include "StructureChecker.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/Graph.h>
#include <tulip/ImportModule.h>
#include <tulip/LayoutProperty.h>
#include <tulip/PluginLibraryLoader.h>
#include <tulip/PluginLister.h>
#include <tulip/PluginLoader.h>
#include <tulip/SizeProperty.h>
#include <tulip/TlpTools.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace talvex_cli {

namespace {

const char* const pluginName = "Talvex";
const char* const timingNames[] = {"PreprocTime", "MainCycleTime", "TotalTime"};

// Keeps what went wrong with our plug-in libraries; the framework's own folders hold many
// libraries of no interest here, so the loader is otherwise silent.
class LoadRecorder : public tlp::PluginLoader {
public:
  bool loadingOurs = false;
  // The first failure of a library of ours, or of "Talvex" in the dependency check.
  std::string failure;
  // Libraries of ours refused because a plug-in of the same name was loaded before.
  std::vector<std::string> shadowed;

  void start(const std::string&) override {}
  void loading(const std::string&) override {}
  void loaded(const tlp::Plugin*, const std::list<tlp::Dependency>&) override {}
  void aborted(const std::string& name, const std::string& message) override {
    if (loadingOurs && message.find("multiple definitions") != std::string::npos)
      shadowed.push_back(tlp::PluginLibraryLoader::getCurrentPluginFileName());
    else if ((loadingOurs || name == pluginName) && failure.empty())
      failure = name + ": " + message;
  }
  void finished(bool, const std::string&) override {}
};

std::string checkInputReadable(const std::string& file) {
  std::error_code status;
  if (std::filesystem::is_directory(file, status))
    return "cannot read input file '" + file + "': it is a folder";
  std::ifstream stream(file, std::ios::binary);
  if (!stream)
    return "cannot read input file '" + file + "': " + std::strerror(errno);
  return "";
}

// Checked before the run so that a long layout is not lost to a mistyped output folder.
std::string checkOutputFolder(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code status;
  if (!folder.empty() && !std::filesystem::is_directory(folder, status))
    return "cannot write output file '" + file + "': folder '" + folder.string() +
           "' does not exist";
  if (std::filesystem::is_directory(file, status))
    return "cannot write output file '" + file + "': it is a folder";
  return "";
}

std::string loadPlugins(const std::vector<std::string>& extraDirs) {
  for (const std::string& dir : extraDirs) {
    std::error_code status;
    if (!std::filesystem::is_directory(dir, status))
      return "plug-in folder '" + dir + "' does not exist";
  }
  tlp::initTulipLib(TALVEX_TULIP_APP_DIR);
  LoadRecorder recorder;
  // The framework's plug-ins first, as the desktop application does, then ours.
  tlp::PluginLibraryLoader::loadPlugins(&recorder);
  recorder.loadingOurs = true;
  std::error_code status;
  if (std::filesystem::is_directory(TALVEX_BUILD_PLUGIN_DIR, status))
    tlp::PluginLibraryLoader::loadPluginsFromDir(TALVEX_BUILD_PLUGIN_DIR, &recorder);
  for (const std::string& dir : extraDirs)
    tlp::PluginLibraryLoader::loadPluginsFromDir(dir, &recorder);
  recorder.loadingOurs = false;
  // Drops "Talvex" when "Planar Augmentation" is missing, as the desktop application does.
  tlp::PluginLister::checkLoadedPluginsDependencies(&recorder);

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

// The property `name` of the graph if it exists with the type the option needs.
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
  if (!graph->existProperty(name))
    return graph->getProperty<PropertyType>(name);
  tlp::PropertyInterface* property = graph->getProperty(name);
  auto* typed = dynamic_cast<PropertyType*>(property);
  if (!typed)
    error = "property '" + name + "' of the graph has type '" + property->getTypename() +
            "', expected '" + PropertyType::propertyTypename + "'";
  return typed;
}

template <typename PropertyType>
std::string addOptionalProperty(tlp::Graph* graph, const std::string& name,
                                const std::string& option, const char* parameter,
                                tlp::DataSet& parameters) {
  if (name.empty())
    return "";
  std::string error;
  PropertyType* property = findProperty<PropertyType>(graph, name, option, error);
  if (property)
    parameters.set(parameter, property);
  return error;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The import plug-in whose file extension ends the file name, the longest one winning (".tlp.gz"
// over ".gz"); the framework's own format when none matches. Chosen here because the framework's
// loadGraph takes a name one character shorter than one of its extensions (such as "ab.tlp") for
// a binary file.
std::string importFor(const std::string& file) {
  std::string chosen = "TLP Import";
  size_t chosenLength = 0;
  for (const std::string& name : tlp::PluginLister::availablePlugins<tlp::ImportModule>()) {
    std::unique_ptr<tlp::ImportModule> module(
        tlp::PluginLister::getPluginObject<tlp::ImportModule>(name, nullptr));
    if (!module)
      continue;
    for (const std::string& extension : module->allFileExtensions())
      if (extension.size() > chosenLength && endsWith(file, "." + extension)) {
        chosen = name;
        chosenLength = extension.size();
      }
  }
  return chosen;
}

// One line, as every message of this tool.
std::string singleLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, "; ");
  return text;
}

// Collects what the framework writes on its warning and error streams while it lives.
class FrameworkMessages {
public:
  FrameworkMessages() {
    tlp::setWarningOutput(text);
    tlp::setErrorOutput(text);
  }
  ~FrameworkMessages() {
    tlp::setWarningOutput(std::cerr);
    tlp::setErrorOutput(std::cerr);
  }
  std::string str() const { return text.str(); }

private:
  std::ostringstream text;
};

// The framework's TLP reader crashes on a closing parenthesis that closes nothing when anything
// follows it (such as "))" at the end of a file): such a file is refused here, before the
// reader sees it. Quoted values (with their backslash escapes) and comments (from ';' to the end
// of the line) may hold parentheses of their own. Compressed files are left to the reader.
std::string unmatchedParenthesis(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  if (stream.peek() == 0x1f) // gzip
    return "";
  long depth = 0;
  long line = 1;
  bool quoted = false;
  bool comment = false;
  char c;
  while (stream.get(c)) {
    if (c == '\n') {
      ++line;
      comment = false;
    } else if (comment) {
    } else if (quoted) {
      if (c == '\\')
        stream.get(c);
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      comment = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth < 0) {
      return "a ')' at line " + std::to_string(line) + " closes no '('";
    }
  }
  return "";
}

// The framework reports a malformed file on its own streams; that text becomes the reason in our
// one-line message instead of a second, multi-line report.
tlp::Graph* loadGraph(const std::string& file, std::string& error) {
  const std::string import = importFor(file);
  if (import == "TLP Import") {
    const std::string problem = unmatchedParenthesis(file);
    if (!problem.empty()) {
      error = "cannot load a graph from '" + file + "': " + problem;
      return nullptr;
    }
  }
  tlp::DataSet parameters;
  parameters.set("file::filename", file);
  tlp::SimplePluginProgress progress;
  tlp::Graph* graph = nullptr;
  std::string messages;
  {
    FrameworkMessages captured;
    graph = tlp::importGraph(import, parameters, &progress);
    messages = captured.str();
  }
  if (!graph) {
    std::string reason = singleLine(progress.getError());
    if (reason.empty())
      reason = singleLine(messages);
    error = "cannot load a graph from '" + file + "'" + (reason.empty() ? "" : ": " + reason);
  } else {
    std::cerr << messages;
  }
  return graph;
}

// Prints the checker's verdict on the result against the input drawing, with the edge
// selections of the run; true when the structure is preserved.
bool reportStructure(const tlp::Graph* graph, const tlp::LayoutProperty* input,
                     const tlp::LayoutProperty& result, const tlp::DataSet& parameters,
                     std::ostream& out) {
  talvex_checker::CheckOptions check;
  tlp::BooleanProperty* selection = nullptr;
  if (parameters.get("crossable edges", selection))
    check.crossable = selection;
  if (parameters.get("bendable edges", selection))
    check.bendable = selection;
  const talvex_checker::StructureReport report =
      talvex_checker::compareStructure(graph, input, &result, check);
  out << report.verdict() << std::endl << report.crossingCounts() << std::endl;
  for (const std::string& difference : report.differences)
    out << "  " << difference << std::endl;
  return report.preserved();
}

} // namespace

void CommentPrinter::setComment(const std::string& comment) {
  out << comment << std::endl;
}

RunOutcome runLayout(const Options& options, std::ostream& out) {
  std::string error = checkInputReadable(options.inputFile);
  if (error.empty())
    error = checkOutputFolder(options.outputFile);
  if (error.empty())
    error = loadPlugins(options.pluginDirs);
  if (!error.empty())
    return {error};

  std::unique_ptr<tlp::Graph> graph(loadGraph(options.inputFile, error));
  if (!graph)
    return {error};

  auto* layout = standardProperty<tlp::LayoutProperty>(graph.get(), "viewLayout", error);
  auto* size = standardProperty<tlp::SizeProperty>(graph.get(), "viewSize", error);
  if (!error.empty())
    return {error};

  tlp::DataSet parameters;
  parameters.set("initial layout", layout);
  parameters.set("size", size);
  if (options.delta)
    parameters.set("delta", *options.delta);
  if (options.gamma)
    parameters.set("gamma", *options.gamma);
  if (options.iterations)
    parameters.set("nb iterations", *options.iterations);
  for (const std::string& problem :
       {addOptionalProperty<tlp::BooleanProperty>(graph.get(), options.crossable, "--crossable",
                                                  "crossable edges", parameters),
        addOptionalProperty<tlp::BooleanProperty>(graph.get(), options.bendable, "--bendable",
                                                  "bendable edges", parameters),
        addOptionalProperty<tlp::DoubleProperty>(graph.get(), options.strength, "--strength",
                                                 "strength", parameters)})
    if (!problem.empty())
      return {problem};

  // The layout goes into a property of its own; the input drawing stays intact until the
  // result is stored into "viewLayout" just before saving.
  tlp::LayoutProperty result(graph.get());
  CommentPrinter progress(out);
  if (!graph->applyPropertyAlgorithm(pluginName, &result, error, &parameters, &progress))
    return {"the layout failed" + (error.empty() ? std::string() : ": " + error)};

  out << std::fixed << std::setprecision(6);
  for (const char* name : timingNames) {
    double seconds = 0;
    if (!parameters.get(name, seconds))
      return {std::string("the layout reported no ") + name + " value"};
    out << name << ": " << seconds << " s" << std::endl;
  }

  RunOutcome outcome;
  if (options.check)
    outcome.structureChanged = !reportStructure(graph.get(), layout, result, parameters, out);

  *layout = result;
  if (!tlp::saveGraph(graph.get(), options.outputFile))
    return {"cannot write output file '" + options.outputFile + "'"};
  out << "Result written to " << options.outputFile << std::endl;
  return outcome;
}

} // namespace talvex_cli
