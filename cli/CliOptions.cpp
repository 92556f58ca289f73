#include "CliOptions.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <system_error>

namespace talvex_cli {

namespace {

// How one option stores its value; returns an error text, empty when the value is accepted.
using ValueHandler = std::function<std::string(Options&, const std::string& value)>;

struct OptionRule {
  std::vector<std::string> names;
  bool numeric;        // a leading '-' is then part of the value (and rejected by its check)
  bool repeatable;     // may be given more than once
  ValueHandler handle; // null for a flag without a value
  bool Options::*flag = nullptr; // what a flag sets
};

std::string describe(const std::string& name, const std::string& value, const char* expected) {
  return "invalid value '" + value + "' for " + name + ": expected " + expected;
}

ValueHandler doubleHandler(std::optional<double> Options::*field, bool zeroAllowed,
                           const std::string& name) {
  return [field, zeroAllowed, name](Options& options, const std::string& value) -> std::string {
    std::optional<double> number = parseFiniteDouble(value);
    if (!number || *number < 0 || (*number == 0 && !zeroAllowed))
      return describe(name, value,
                      zeroAllowed ? "a finite number >= 0" : "a finite number greater than 0");
    options.*field = number;
    return "";
  };
}

// "auto" leaves the value unset, to be chosen from the drawing.
ValueHandler autoOr(ValueHandler numeric) {
  return [numeric](Options& options, const std::string& value) -> std::string {
    return value == "auto" ? std::string() : numeric(options, value);
  };
}

ValueHandler nameHandler(std::string Options::*field) {
  return [field](Options& options, const std::string& value) -> std::string {
    options.*field = value;
    return "";
  };
}

const std::vector<OptionRule>& optionRules() {
  static const std::vector<OptionRule> rules = {
      {{"-h", "--help"}, false, true, nullptr, &Options::help},
      {{"--check"}, false, true, nullptr, &Options::check},
      {{"-o", "--output"}, false, false, nameHandler(&Options::outputFile)},
      {{"--no-recentre"}, false, true, nullptr, &Options::noRecentre},
      {{"--delta"}, true, false, autoOr(doubleHandler(&Options::delta, false, "--delta"))},
      {{"--gamma"}, true, false, doubleHandler(&Options::gamma, true, "--gamma")},
      {{"--iterations"},
       true,
       false,
       [](Options& options, const std::string& value) -> std::string {
         options.iterations = parseCount(value);
         if (!options.iterations)
           return describe("--iterations", value, "a whole number from 0 to 4294967295");
         return "";
       }},
      {{"--crossable"}, false, false, nameHandler(&Options::crossable)},
      {{"--bendable"}, false, false, nameHandler(&Options::bendable)},
      {{"--strength"}, false, false, nameHandler(&Options::strength)},
      {{"--plugins"},
       false,
       true,
       [](Options& options, const std::string& value) -> std::string {
         options.pluginDirs.push_back(value);
         return "";
       }},
  };
  return rules;
}

const OptionRule* findOption(const std::string& name) {
  for (const OptionRule& rule : optionRules())
    for (const std::string& candidate : rule.names)
      if (candidate == name)
        return &rule;
  return nullptr;
}

bool looksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

} // namespace

std::optional<unsigned int> parseCount(const std::string& text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value > UINT_MAX)
    return std::nullopt;
  return static_cast<unsigned int>(value);
}

std::optional<double> parseFiniteDouble(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

ParseResult parseArguments(const std::vector<std::string>& arguments) {
  ParseResult result;
  Options& options = result.options;
  std::set<const OptionRule*> seen;

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!looksLikeOption(argument)) {
      if (!options.inputFile.empty()) {
        result.error = "unexpected argument '" + argument + "': give one input graph file only";
        return result;
      }
      options.inputFile = argument;
      continue;
    }

    // Both "--name value" and "--name=value" are accepted.
    std::string name = argument;
    std::optional<std::string> value;
    size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }

    const OptionRule* rule = findOption(name);
    if (!rule) {
      result.error = "unknown option '" + name + "'";
      return result;
    }
    if (!rule->handle) {
      if (value) {
        result.error = "option '" + name + "' takes no value";
        return result;
      }
      options.*rule->flag = true;
      if (options.help)
        return result;
      continue;
    }
    if (!rule->repeatable && !seen.insert(rule).second) {
      result.error = "option '" + name + "' given more than once";
      return result;
    }
    if (!value) {
      bool hasNext = i + 1 < arguments.size();
      if (hasNext && (rule->numeric || !looksLikeOption(arguments[i + 1])))
        value = arguments[++i];
    }
    if (!value || (value->empty() && !rule->numeric)) {
      result.error = "option '" + name + "' needs a value";
      return result;
    }
    result.error = rule->handle(options, *value);
    if (!result.error.empty())
      return result;
  }

  if (options.inputFile.empty())
    result.error = "no input graph file given";
  else if (options.outputFile.empty())
    result.error = "no output file given (use -o FILE)";
  return result;
}

std::string usageText() {
  return R"(Usage: talvex INPUT -o OUTPUT [options]

Tidies the drawing of a graph with the "Talvex" layout: nodes move towards a
better drawing without ever passing over the edges around them. Reads INPUT
(a file the framework can load, e.g. .tlp, .tlp.gz, .tlpb), lays out its
"viewLayout" with node sizes from "viewSize", and writes the graph with the
new drawing in "viewLayout" to OUTPUT (format chosen by its extension).

Options:
  -o, --output FILE    where to write the result (required)
  --delta X|auto       the length that edges are pulled towards and nodes pushed
                       apart to, between node borders, > 0; auto (the default)
                       chooses it so that the result keeps the drawing's median
                       edge length, with a second, calibrating run when the
                       first misses it by more than a tenth
  --gamma X            distance below which a node and an edge it sees repel
                       each other, >= 0 (a tenth of delta with --delta auto,
                       else the plug-in's default 10)
  --no-recentre        leave the result where the layout put it, instead of
                       moving it back so that its nodes' centroid is the input's
  --iterations N       number of iterations, 0 or more (plug-in default: 300)
  --crossable NAME     boolean property selecting the edges nodes may cross
  --bendable NAME      boolean property selecting the edges that may bend
  --strength NAME      double property giving a strength to nodes and edges
  --plugins DIR        also load plug-ins from DIR (may be repeated)
  --check              after the run, check that no node passed through an edge
  -h, --help           show this help and exit

Options taking a value also accept the form --name=VALUE.

Plug-ins are loaded from the framework's own plug-in folders, then from this
build's plug-in folder, then from each --plugins DIR.

With --delta auto, each run's parameters and median edge length are printed on
a line starting with "Scale:", and the run kept (the one with no more
overlapping nodes than the input where possible, then the closer median edge).
The progress comments of the run are printed one per line, followed by the
timing values PreprocTime, MainCycleTime and TotalTime (seconds of processor
time).

With --check, the result is compared with the input drawing on what no motion
changes unless a node passes through an edge that is not crossable: the
crossings of every pair of edges and their directions, the order of the edges
around every node, and the cycles around every node; a contact (a node on an
edge, edges touching or overlapping) may open up either way. It prints the line
"structure preserved" or "structure changed: " with what differs, then the
line "crossings: B before, A after" (crossings among the edges that are not
crossable), then the first differences, one per line.

Exit status: 0 on success, 1 when the run cannot be done or its result cannot
be written, 2 when the command line is wrong, 3 when --check finds that the
structure changed (the result is written all the same).
)";
}

} // namespace talvex_cli
