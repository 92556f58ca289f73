// The plug-in shell: information, parameter declarations and the run entry.
#include "Talvex.h"

#include <tulip/BooleanProperty.h>
#include <tulip/DataSet.h>
#include <tulip/DoubleProperty.h>
#include <tulip/PluginLister.h>
#include <tulip/PluginProgress.h>
#include <tulip/TulipRelease.h>
#include <tulip/WithParameter.h>

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace {

// Describes the plug-in to the framework, turns the caller's parameter set into checked values and
// hands them to the layout engine. The constructor declares the parameters under the name
// constants below, and readRunParameters looks them up again under the same constants. Problems
// travel as strings: an empty string means success, and the first non-empty one stops the run and
// becomes its error text. In run, all checks come before the first write to the result, so a
// refused run leaves the result layout as it was.
const char* const initialLayoutName = "initial layout";
const char* const sizeName = "size";
const char* const deltaName = "delta";
const char* const gammaName = "gamma";
const char* const iterationsName = "nb iterations";
const char* const crossableName = "crossable edges";
const char* const bendableName = "bendable edges";
const char* const strengthName = "strength";
const char* const planarAugmentationName = "Planar Augmentation";

// The constructor and its help texts repeat these numbers as the strings "10", "10" and "300";
// change both together. These values apply when a parameter set lacks the entry, or when there is
// no set at all.
const double defaultDelta = 10.0;
const double defaultGamma = 10.0;
const unsigned int defaultIterations = 300;

// Label and value go into the HTML unescaped, so a caller must pass text without markup characters
// of its own.
std::string helpRow(const std::string& label, const std::string& value) {
  return "<tr><td><b>" + label + "</b><td class=\"b\">" + value + "</td></tr>";
}

// The HTML help of one parameter; parameters without a default value get no "default" row.
std::string helpText(const std::string& typeLabel, const std::string& defaultValue,
                     const std::string& sentence) {
  // The order matters: table rows belong between the opening and the body macro, the sentence
  // between the body and the closing one.
  std::string html = HTML_HELP_OPEN();
  html += helpRow("type", typeLabel);
  if (!defaultValue.empty())
    html += helpRow("default", defaultValue);
  html += HTML_HELP_BODY();
  html += sentence;
  html += HTML_HELP_CLOSE();
  return html;
}

// What a run is given, with the defaults of a parameter set that lacks a value.
struct RunParameters {
  // Null for this and for size means "not given"; readRunParameters then puts the graph's
  // viewLayout and viewSize in their place, so both are set once it reports no problem.
  tlp::LayoutProperty* initialLayout = nullptr;
  tlp::SizeProperty* size = nullptr;
  double delta = defaultDelta;
  double gamma = defaultGamma;
  unsigned int iterations = defaultIterations;
  // This selection, the next one and strength stay null when not given and reach mainProcedure
  // that way.
  tlp::BooleanProperty* crossable = nullptr;
  tlp::BooleanProperty* flexible = nullptr;
  tlp::DoubleProperty* strength = nullptr;
};

// A type as C++ spells it, for messages ("double", "tlp::SizeProperty*").
std::string typeLabel(const std::string& mangledName) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. The text is
  // copied into the returned string before the buffer goes. A name that cannot be demangled is
  // returned unchanged; "d" gives "double".
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(mangledName.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : mangledName;
}

// The match is exact: an int is not stored as a long, nor a pointer to a derived class as a
// pointer to its base.
template <typename T> bool storedAs(const tlp::DataSet& dataSet, const char* name) {
  return dataSet.getTypeName(name) == typeid(T).name();
}

// Call it after storedAs<T> has confirmed the type, because get() does not check it. The value
// starts zeroed rather than indeterminate.
template <typename T> T storedValue(const tlp::DataSet& dataSet, const char* name) {
  T value{};
  dataSet.get(name, value);
  return value;
}

// For a bool stored under "delta" the text ends in: must be a number, not a value of type bool.
std::string wrongType(const tlp::DataSet& dataSet, const char* name, const std::string& expected) {
  return std::string("Talvex: the parameter \"") + name + "\" must be " + expected +
         ", not a value of type " + typeLabel(dataSet.getTypeName(name));
}

// Also prints coordinates and sizes, through their stream operators. Floating-point values get the
// stream's default six significant digits, so a message may show a rounded number.
template <typename Number> std::string numberText(Number value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The framework's parameter set hands a value over as whatever type it was stored with, and its
// get() reinterprets the storage without a check: every read goes through the stored type name.
// Numbers may come as the integers that callers naturally write (C++ literals, Python ints)
// wherever they convert exactly.
class ParameterReader {
public:
  // Keeps a reference, so the data set must outlive the reader.
  explicit ParameterReader(const tlp::DataSet& dataSet) : dataSet(dataSet) {}

  // A floating-point value; left unchanged when absent.
  std::string number(const char* name, double& value) const {
    if (!dataSet.exists(name))
      return "";
    // Float, int and unsigned int values fit a double exactly and are assigned directly. The long
    // types can hold more digits than a double, so they go through exactly().
    if (storedAs<double>(dataSet, name))
      value = storedValue<double>(dataSet, name);
    else if (storedAs<float>(dataSet, name))
      value = storedValue<float>(dataSet, name);
    else if (storedAs<int>(dataSet, name))
      value = storedValue<int>(dataSet, name);
    else if (storedAs<unsigned int>(dataSet, name))
      value = storedValue<unsigned int>(dataSet, name);
    else if (storedAs<long>(dataSet, name))
      return exactly<long>(name, value);
    else if (storedAs<unsigned long>(dataSet, name))
      return exactly<unsigned long>(name, value);
    else
      return wrongType(dataSet, name, "a number");
    return "";
  }

  // A count from 0 up; left unchanged when absent.
  std::string count(const char* name, unsigned int& value) const {
    if (!dataSet.exists(name))
      return "";
    // A signed 64-bit variable holds each accepted type, so one range test serves them all. An
    // unsigned long above LLONG_MAX is cut to it: it stays positive instead of wrapping to a
    // negative number, and still fails the upper bound. A double is refused here even when whole,
    // such as 300.0.
    long long stored = 0;
    if (storedAs<unsigned int>(dataSet, name))
      stored = storedValue<unsigned int>(dataSet, name);
    else if (storedAs<int>(dataSet, name))
      stored = storedValue<int>(dataSet, name);
    else if (storedAs<long>(dataSet, name))
      stored = storedValue<long>(dataSet, name);
    else if (storedAs<unsigned long>(dataSet, name))
      stored = std::min<unsigned long>(storedValue<unsigned long>(dataSet, name), LLONG_MAX);
    else
      return wrongType(dataSet, name, "a whole number");
    // Testing before the cast keeps -1 from becoming 4294967295. The tighter limit for iterations
    // follows in checkValues.
    if (stored < 0 || stored > UINT_MAX)
      return std::string("Talvex: the parameter \"") + name +
             "\" must be a whole number of 0 or more, not " + numberText(stored);
    value = static_cast<unsigned int>(stored);
    return "";
  }

  // A property of the given class; null when absent or stored as null.
  template <typename Property> std::string property(const char* name, Property*& value) const {
    if (!dataSet.exists(name))
      return "";
    // A pointer stored under another property class is refused here; reading it as Property* would
    // reinterpret an unrelated object.
    if (!storedAs<Property*>(dataSet, name))
      return wrongType(dataSet, name, "a " + typeLabel(typeid(Property*).name()));
    value = storedValue<Property*>(dataSet, name);
    return "";
  }

private:
  const tlp::DataSet& dataSet;

  // Converts to double and back and compares. 9007199254740992 (2^53) survives; 9007199254740993
  // comes back as 9007199254740992 and is refused. On refusal value keeps what it had.
  template <typename Integer> std::string exactly(const char* name, double& value) const {
    const Integer stored = storedValue<Integer>(dataSet, name);
    const double converted = static_cast<double>(stored);
    // 2^64 and -2^63 bound every 64-bit integer; beyond, the cast back is not defined.
    if (std::fabs(converted) < 9.2e18 && static_cast<Integer>(converted) == stored) {
      value = converted;
      return "";
    }
    return std::string("Talvex: the parameter \"") + name + "\" (" + numberText(stored) +
           ") has no exact floating-point value";
  }
};

// The graph's standard property `name`, made when the graph has none.
template <typename Property>
std::string standardProperty(tlp::Graph* graph, const char* name, Property*& property) {
  // The untyped lookup comes first so that a property of another class under this name yields a
  // message instead of a wrongly typed pointer. An existing property is used as it is, including
  // one inherited from a parent graph.
  if (graph->existProperty(name)) {
    tlp::PropertyInterface* existing = graph->getProperty(name);
    property = dynamic_cast<Property*>(existing);
    if (property == nullptr)
      return std::string("Talvex: the graph's property \"") + name + "\" is of type " +
             existing->getTypename() + ", not " + Property::propertyTypename;
    return "";
  }
  property = graph->getProperty<Property>(name);
  return "";
}

// The finiteness tests are needed besides the comparisons, since NaN compares false with
// everything and would pass them. Gamma may be 0, delta may not.
std::string checkValues(double delta, double gamma, unsigned int iterations) {
  if (!std::isfinite(delta) || delta <= 0.0)
    return std::string("Talvex: the parameter \"") + deltaName +
           "\" must be a finite number greater than 0, not " + numberText(delta);
  if (!std::isfinite(gamma) || gamma < 0.0)
    return std::string("Talvex: the parameter \"") + gammaName +
           "\" must be a finite number of 0 or more, not " + numberText(gamma);
  // Progress is reported to the host in int steps.
  if (iterations > static_cast<unsigned int>(INT_MAX))
    return std::string("Talvex: the parameter \"") + iterationsName + "\" must be at most " +
           numberText(INT_MAX) + ", not " + numberText(iterations);
  return "";
}

// Includes z, so a flat drawing with a NaN depth is refused too.
bool finite(const tlp::Coord& c) {
  return std::isfinite(c.x()) && std::isfinite(c.y()) && std::isfinite(c.z());
}

// Zero is a valid strength; NaN, infinities and negative values are not.
bool strengthUsable(double value) {
  return std::isfinite(value) && value >= 0.0;
}

// Every position, bend, size and strength that the engine reads must be a number it can compute
// with: a position at infinity or a negative size has no drawing to improve.
std::string checkDrawing(const tlp::Graph* graph, const tlp::LayoutProperty* layout,
                         const tlp::SizeProperty* size, const tlp::DoubleProperty* strength) {
  // Layout and size are dereferenced without a test and must not be null; strength may be, and is
  // then skipped. The first bad element ends the search.
  for (tlp::node n : graph->nodes()) {
    const tlp::Coord& position = layout->getNodeValue(n);
    if (!finite(position))
      return "Talvex: node " + std::to_string(n.id) + " has a position that is not finite (" +
             numberText(position) + ")";
    const tlp::Size& sides = size->getNodeValue(n);
    // Width and height may be 0. The depth of a size is not examined.
    if (!(std::isfinite(sides.getW()) && std::isfinite(sides.getH()) && sides.getW() >= 0.0f &&
          sides.getH() >= 0.0f))
      return "Talvex: node " + std::to_string(n.id) +
             " has a size that is negative or not finite (" + numberText(sides) + ")";
    if (strength != nullptr && !strengthUsable(strength->getNodeValue(n)))
      return "Talvex: the strength of node " + std::to_string(n.id) +
             " must be a finite number of 0 or more, not " + numberText(strength->getNodeValue(n));
  }
  for (tlp::edge e : graph->edges()) {
    for (const tlp::Coord& bend : layout->getEdgeValue(e))
      if (!finite(bend))
        return "Talvex: edge " + std::to_string(e.id) + " has a bend that is not finite (" +
               numberText(bend) + ")";
    if (strength != nullptr && !strengthUsable(strength->getEdgeValue(e)))
      return "Talvex: the strength of edge " + std::to_string(e.id) +
             " must be a finite number of 0 or more, not " + numberText(strength->getEdgeValue(e));
  }
  return "";
}

// The parameters of a run, or why the run cannot be made with them.
std::string readRunParameters(tlp::Graph* graph, const tlp::DataSet* dataSet,
                              const tlp::LayoutProperty* result, RunParameters& parameters) {
  // The host always hands a result property over; without one there is nowhere to write.
  if (result == nullptr)
    return "Talvex: no result property to write the layout into";
  if (dataSet != nullptr) {
    const ParameterReader read(*dataSet);
    // The list is built before the loop starts, so all eight reads take place even if the first
    // fails. The problem returned is the first in list order, and parameters may then be partly
    // filled.
    for (const std::string& problem :
         {read.property(initialLayoutName, parameters.initialLayout),
          read.property(sizeName, parameters.size), read.number(deltaName, parameters.delta),
          read.number(gammaName, parameters.gamma),
          read.count(iterationsName, parameters.iterations),
          read.property(crossableName, parameters.crossable),
          read.property(bendableName, parameters.flexible),
          read.property(strengthName, parameters.strength)})
      if (!problem.empty())
        return problem;
  }
  // From here each step runs only while no problem is known. The numbers are checked before
  // standardProperty, so a bad delta does not leave a newly made viewLayout or viewSize in the
  // graph.
  std::string problem = checkValues(parameters.delta, parameters.gamma, parameters.iterations);
  if (problem.empty() && parameters.initialLayout == nullptr)
    problem = standardProperty(graph, "viewLayout", parameters.initialLayout);
  if (problem.empty() && parameters.size == nullptr)
    problem = standardProperty(graph, "viewSize", parameters.size);
  // Must follow the two fallbacks above, which make both pointers non-null.
  if (problem.empty())
    problem = checkDrawing(graph, parameters.initialLayout, parameters.size, parameters.strength);
  if (problem.empty() && !tlp::PluginLister::pluginExists(planarAugmentationName))
    problem = std::string("Talvex: the plug-in \"") + planarAugmentationName +
              "\" is not loaded; it finds the regions of the drawing that the nodes keep to";
  return problem;
}

} // namespace

Talvex::~Talvex() = default;

std::string Talvex::name() const {
  return "Talvex";
}
std::string Talvex::group() const {
  return "Force Directed";
}
std::string Talvex::author() const {
  return "Talvex developers";
}
std::string Talvex::date() const {
  return "08/10/2010";
}
std::string Talvex::info() const {
  return "Alpha";
}
std::string Talvex::release() const {
  return "1.1";
}
// The framework release this library is built against, so that the loader accepts it.
std::string Talvex::tulipRelease() const {
  return TULIP_VERSION;
}

// The third argument is the default as text, for properties the name of a graph property; the last
// says whether the parameter is mandatory. The declared types must stay among those
// ParameterReader accepts, or the framework's own defaults would be refused.
Talvex::Talvex(const tlp::PluginContext* context) : tlp::LayoutAlgorithm(context) {
  addInParameter<tlp::LayoutProperty>(
      initialLayoutName,
      helpText("LayoutProperty", "", "The initial position of the graph elements."), "viewLayout",
      true);
  addInParameter<tlp::SizeProperty>(
      sizeName, helpText("SizeProperty", "", "The size of the graph elements."), "viewSize", true);
  addInParameter<double>(deltaName, helpText("double", "10", "Define the optimal edge length."),
                         "10", true);
  addInParameter<double>(gammaName,
                         helpText("double", "10",
                                  "Define the minimal optimal distance between edges and nodes, "
                                  "as couples node-edge closer than gamma generate repulsion."),
                         "10", true);
  addInParameter<unsigned int>(
      iterationsName, helpText("unsigned int", "300", "Number of times Talvex is iterated. "),
      "300", true);
  // The three optional properties have no default, so a run without them sees null pointers.
  addInParameter<tlp::BooleanProperty>(
      crossableName, helpText("BooleanProperty", "", "Define the selection of crossable edges."),
      "", false);
  addInParameter<tlp::BooleanProperty>(
      bendableName, helpText("BooleanProperty", "", "Define the selection of bendable edges."), "",
      false);
  addInParameter<tlp::DoubleProperty>(
      strengthName, helpText("DoubleProperty", "", "Define the strength of nodes and edges."), "",
      false);
  // Tells the framework which plug-in this one needs; readRunParameters still tests for it at each
  // run.
  addDependency(planarAugmentationName, "1.1");
}

// Returns false with the reason given to the progress object, if there is one; otherwise the
// outcome is that of mainProcedure.
bool Talvex::run() {
  RunParameters parameters;
  const std::string refusal = readRunParameters(graph, dataSet, result, parameters);
  if (!refusal.empty()) {
    if (pluginProgress != nullptr)
      pluginProgress->setError(refusal);
    return false;
  }
  // The engine starts from the positions in result, so the initial layout is copied there first.
  // When the caller passes the same property for both, it already holds them.
  if (parameters.initialLayout != result)
    *result = *parameters.initialLayout;

  return mainProcedure(graph, result, parameters.size, parameters.delta, parameters.gamma,
                       parameters.iterations, parameters.crossable, parameters.flexible,
                       parameters.strength);
}

// Constructing a factory is what registers the plug-in. The lister keeps the pointer, so the
// factory must stay alive as long as the plug-in can be requested.
TalvexFactory::TalvexFactory() {
  tlp::PluginLister::registerPlugin(this);
}

// Each call makes a new object, which the caller owns.
tlp::Plugin* TalvexFactory::createPluginObject(tlp::PluginContext* context) {
  return new Talvex(context);
}
