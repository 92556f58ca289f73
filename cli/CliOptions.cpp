/*
 * Turns the command line's arguments into an Options object, or into one error text for the first
 * thing found wrong. A static table describes each option, and parseArguments looks every option
 * argument up there and then either sets a flag or hands the value to the entry's handler.
 * Handlers check and store a value and report failure as a non-empty string, which ends the
 * parsing. The two number parsers are shared by the handlers and accept a text only as a whole.
 * Checks that depend on several arguments wait until the loop has seen them all. The usage and
 * version texts are built here too, apart from the parsing.
 */
#include "CliOptions.h"

#include <tulip/TulipRelease.h>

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

// One table entry. An entry needs either a handler or a flag pointer: the parser tests handle
// first and, when it is null, writes through flag without a further test. A flag is dealt with
// before repeatable is looked at, so repeatable matters just for options with a value.
struct OptionRule {
  std::vector<std::string> names;
  bool numeric;        // a leading '-' is then part of the value (and rejected by its check)
  bool repeatable;     // may be given more than once
  ValueHandler handle; // null for a flag without a value
  bool Options::*flag = nullptr; // what a flag sets
};

// Gives the handlers one wording, for example "invalid value '0' for --delta: expected a finite
// number greater than 0". The result is not empty, which is what marks the value as refused.
std::string describe(const std::string& name, const std::string& value, const char* expected) {
  return "invalid value '" + value + "' for " + name + ": expected " + expected;
}

// Builds a handler that stores a number in the given member. The lambda captures its parameters by
// value because it lives on in the static table long after this call has returned.
ValueHandler doubleHandler(std::optional<double> Options::*field, bool zeroAllowed,
                           const std::string& name) {
  return [field, zeroAllowed, name](Options& options, const std::string& value) -> std::string {
    std::optional<double> number = parseFiniteDouble(value);
    // NaN and infinity are already gone here, so plain comparisons suffice. Zero passes for
    // --gamma, which sets zeroAllowed, and fails for --delta.
    if (!number || *number < 0 || (*number == 0 && !zeroAllowed))
      return describe(name, value,
                      zeroAllowed ? "a finite number >= 0" : "a finite number greater than 0");
    options.*field = number;
    return "";
  };
}

// "auto" leaves the value unset, to be chosen from the drawing.
ValueHandler autoOr(ValueHandler numeric) {
  // The wrapped handler is copied into the lambda, and "auto" returns success without calling it.
  // The option still counts as given, so "--delta auto --delta 5" is refused as a repetition.
  return [numeric](Options& options, const std::string& value) -> std::string {
    return value == "auto" ? std::string() : numeric(options, value);
  };
}

// Splits at the first 'x' and parses both sides as whole numbers: "800x600" gives 800 and 600. In
// "800x600x2" the second part is "600x2", which parseCount refuses. Without an 'x' both numbers
// stay unset and the same test below rejects the text.
ValueHandler pictureSizeHandler(const std::string& name) {
  return [name](Options& options, const std::string& value) -> std::string {
    const size_t times = value.find('x');
    std::optional<unsigned int> width, height;
    if (times != std::string::npos) {
      width = parseCount(value.substr(0, times));
      height = parseCount(value.substr(times + 1));
    }
    // The limit itself is accepted. The error text below repeats the number in words, so the two
    // must be changed together.
    const unsigned int largest = 20000;
    if (!width || !height || *width == 0 || *height == 0 || *width > largest || *height > largest)
      return describe(name, value, "WIDTHxHEIGHT in pixels, each from 1 to 20000");
    options.pictureSize = {*width, *height};
    return "";
  };
}

// Stores the text as it is, with no check that the file, format or property exists. An empty value
// does not get this far, because parseArguments refuses it for entries that are not numeric.
ValueHandler nameHandler(std::string Options::*field) {
  return [field](Options& options, const std::string& value) -> std::string {
    options.*field = value;
    return "";
  };
}

// The table is built on the first call and then stays unchanged, so the address of an entry
// remains valid and can identify the option. parseArguments relies on that to notice repetitions.
// A new option needs an entry here and its description in usageText.
const std::vector<OptionRule>& optionRules() {
  static const std::vector<OptionRule> rules = {
      {{"-h", "--help"}, false, true, nullptr, &Options::help},
      {{"--version"}, false, true, nullptr, &Options::version},
      {{"--check"}, false, true, nullptr, &Options::check},
      {{"-q", "--quiet"}, false, true, nullptr, &Options::quiet},
      {{"-v", "--verbose"}, false, true, nullptr, &Options::verbose},
      {{"-o", "--output"}, false, false, nameHandler(&Options::outputFile)},
      {{"--no-recentre"}, false, true, nullptr, &Options::noRecentre},
      {{"--from"}, false, false, nameHandler(&Options::inputFormat)},
      {{"--to"}, false, false, nameHandler(&Options::outputFormat)},
      {{"--initial"}, false, false, nameHandler(&Options::initialLayout)},
      {{"--picture"}, false, false, nameHandler(&Options::pictureFile)},
      {{"--compare"}, false, false, nameHandler(&Options::compareFile)},
      {{"--picture-size"}, false, false, pictureSizeHandler("--picture-size")},
      {{"--report"}, false, false, nameHandler(&Options::reportFile)},
      {{"--time-limit"},
       true,
       false,
       [](Options& options, const std::string& value) -> std::string {
         options.timeLimit = parseFiniteDouble(value);
         // The value is stored before it is tested, so after a refusal the options may hold a
         // missing or unusable number. Callers must look at the error before they use the options.
         if (!options.timeLimit || *options.timeLimit <= 0)
           return describe("--time-limit", value, "a number of seconds greater than 0");
         return "";
       }},
      {{"--delta"}, true, false, autoOr(doubleHandler(&Options::delta, false, "--delta"))},
      {{"--gamma"}, true, false, doubleHandler(&Options::gamma, true, "--gamma")},
      {{"--iterations"},
       true,
       false,
       [](Options& options, const std::string& value) -> std::string {
         options.iterations = parseCount(value);
         // Zero is a valid number of iterations, so the test is whether a number was parsed at
         // all, not whether it is positive.
         if (!options.iterations)
           return describe("--iterations", value, "a whole number from 0 to 4294967295");
         return "";
       }},
      {{"--threads"},
       true,
       false,
       [](Options& options, const std::string& value) -> std::string {
         options.threads = parseCount(value);
         // Unlike the iterations, zero is refused here; leaving the option out is how the default
         // is chosen.
         if (!options.threads || *options.threads == 0)
           return describe("--threads", value, "a whole number from 1 to 4294967295");
         return "";
       }},
      {{"--crossable"}, false, false, nameHandler(&Options::crossable)},
      {{"--bendable"}, false, false, nameHandler(&Options::bendable)},
      {{"--strength"}, false, false, nameHandler(&Options::strength)},
      {{"--plugins"},
       false,
       true,
       [](Options& options, const std::string& value) -> std::string {
         // Each --plugins adds one directory, so the order on the command line is kept.
         options.pluginDirs.push_back(value);
         return "";
       }},
  };
  return rules;
}

// Names must match exactly: an abbreviation such as "--out" or joined short flags such as "-qv"
// find nothing. Returns null for an unknown name, otherwise a pointer into the static table that
// the caller does not own.
const OptionRule* findOption(const std::string& name) {
  for (const OptionRule& rule : optionRules())
    for (const std::string& candidate : rule.names)
      if (candidate == name)
        return &rule;
  return nullptr;
}

// A lone "-" is not an option, so it can stand for standard input as the input file, or follow -o
// as its value.
bool looksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

} // namespace

// Accepts plain decimal digits from 0 to 4294967295 where unsigned int has 32 bits. No sign or
// leading space is allowed, since from_chars skips neither for an unsigned type.
std::optional<unsigned int> parseCount(const std::string& text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Requiring stop to reach the end refuses "12px" and "3.5", whose first digits would parse.
  // Parsing into the wider type lets 4294967296 be read and then refused by the comparison; still
  // longer numbers come back as a range error.
  if (text.empty() || error != std::errc() || stop != end || value > UINT_MAX)
    return std::nullopt;
  return static_cast<unsigned int>(value);
}

// Uses from_chars, so the decimal point is '.' whatever the locale. It would read "inf" and "nan"
// as numbers, hence the isfinite test; "1e999" fails earlier with a range error.
std::optional<double> parseFiniteDouble(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Reads the arguments from left to right and stops at the first error. The program's own name must
// not be in the list, or it would be taken for the input file. On an error the options are filled
// just up to that point.
ParseResult parseArguments(const std::vector<std::string>& arguments) {
  ParseResult result;
  Options& options = result.options;
  std::set<const OptionRule*> seen;

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!looksLikeOption(argument)) {
      // The input file may stand before, between or after the options, but a second argument of
      // this kind is an error rather than a replacement.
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
    // Only names with two dashes are split, so "-o=x" is looked up whole and is unknown. The split
    // is at the first '=', which leaves later ones in the value: "--strength=a=b" gives the value
    // "a=b".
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
      // Catches a form such as "--quiet=no", which would otherwise switch the flag on.
      if (value) {
        result.error = "option '" + name + "' takes no value";
        return result;
      }
      options.*rule->flag = true;
      // Help and version end the parsing successfully at once, so "--help" works without an input
      // or output file. Arguments after it are not examined, but an error before it has already
      // been returned.
      if (options.help || options.version)
        return result;
      continue;
    }
    // The set holds table entries rather than names, so "-o a --output b" counts as a repetition.
    if (!rule->repeatable && !seen.insert(rule).second) {
      result.error = "option '" + name + "' given more than once";
      return result;
    }
    if (!value) {
      bool hasNext = i + 1 < arguments.size();
      // The next argument is taken as the value, and ++i keeps the loop from reading it again. For
      // a numeric option "-5" is taken too, so that its handler can name it as invalid. For other
      // options a value starting with '-' needs the form "--name=-x", except for a lone "-".
      if (hasNext && (rule->numeric || !looksLikeOption(arguments[i + 1])))
        value = arguments[++i];
    }
    // An empty numeric value goes on to its handler, which refuses it as an invalid value; for the
    // other options, empty is treated as missing.
    if (!value || (value->empty() && !rule->numeric)) {
      result.error = "option '" + name + "' needs a value";
      return result;
    }
    result.error = rule->handle(options, *value);
    if (!result.error.empty())
      return result;
  }

  // These checks have to wait for the end because the arguments may come in any order. The chain
  // reports just the first problem, a missing input before a missing output.
  if (options.inputFile.empty())
    result.error = "no input graph file given (use - for standard input)";
  else if (options.outputFile.empty())
    result.error = "no output file given (use -o FILE, or -o - for standard output)";
  else if (options.quiet && options.verbose)
    result.error = "options '-q' and '-v' contradict each other";
  // If both flags were given, quiet wins here, but the error set above already marks the result as
  // refused.
  options.verbosity = options.quiet     ? Verbosity::quiet
                      : options.verbose ? Verbosity::verbose
                                        : Verbosity::normal;
  return result;
}

// The raw string needs its USAGE delimiter: the text contains a closing parenthesis followed by a
// quote, in "FM^3 (OGDF)", which would end a plain raw string. Line breaks and spaces are printed
// as typed, and the text ends with a newline. Limits and defaults quoted here are not derived from
// the code, so they must be kept in step by hand.
std::string usageText() {
  return R"USAGE(Usage: talvex INPUT -o OUTPUT [options]

Tidies the drawing of a graph with the "Talvex" layout: nodes move towards a
better drawing without ever passing over the edges around them. Reads INPUT,
lays out its "viewLayout" with node sizes from "viewSize", and writes the
graph with the new drawing to OUTPUT. INPUT - reads standard input, OUTPUT -
writes standard output (then every message goes to standard error).

Formats, chosen by the file's extension:
  read     every format the framework imports: tlp tlp.gz tlpz, tlpb tlpb.gz
           tlpbz, gml, json, gexf, net paj (Pajek), txt dl (UCINET), ...;
           dot gv (graphviz: positions from "pos" in points, sizes from
           "width" and "height" in inches, bends from the edges' "pos")
  written  tlp tlp.gz tlpz, tlpb tlpb.gz tlpbz, gml, json, dot gv (with "pos",
           so that `neato -n2 -Tpng result.gv` draws the result as it is),
           svg png (a picture of the result instead of the graph)

Options:
  -o, --output FILE    where to write the result (required)
  --from FORMAT        read INPUT in FORMAT (an extension such as gml, or a
                       framework import's name) whatever its name
  --to FORMAT          write OUTPUT in FORMAT (an extension) whatever its name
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
  --threads N          number of threads the layout runs on, 1 or more (default:
                       all of the machine's hardware threads); the result is the
                       same, bit for bit, for any number
  --crossable NAME     selection of the edges nodes may cross: a boolean
                       property, or a string property ("true", "1", "yes")
  --bendable NAME      selection of the edges that may bend, the same way
  --strength NAME      double property giving a strength to nodes and edges
  --initial NAME       draw the graph first with the framework's layout NAME,
                       with its default parameters (e.g. "FM^3 (OGDF)" or
                       "Random layout"); needed when every node is at one point
  --picture FILE       also write a picture of the result (.svg or .png)
  --compare FILE       also write the input and the result side by side (.svg
                       or .png), rings around every crossing that changed
  --picture-size WxH   size of the pictures in pixels (default: 800x600)
  --check              judge the structure of the result as stored in OUTPUT
                       (read back) and fail when it changed
  --report FILE        write the run's figures as JSON
  --time-limit S       stop the run after S seconds and save the result so far
  --plugins DIR        also load plug-ins from DIR (may be repeated)
  -q, --quiet          print nothing but errors and warnings
  -v, --verbose        print every progress comment of the plug-in
  --version            print the versions and exit
  -h, --help           show this help and exit

Options taking a value also accept the form --name=VALUE.

Plug-ins are loaded from the framework's own plug-in folders, then from this
build's plug-in folder, then from each --plugins DIR.

With --delta auto, each run's parameters and median edge length are printed on
a line starting with "Scale:", and the run kept (the one with no more
overlapping nodes than the input where possible, then the closer median edge).

While the run goes on, a terminal shows one progress line (iteration, time
elapsed, time left, phase); otherwise the phases and one line per tenth of
the iterations are printed. Then come the timing values PreprocTime,
MainCycleTime and TotalTime (seconds of processor time, which adds up the
threads, each followed by the seconds on the wall clock), the structure
verdict, a summary of the input drawing and the result, and where the files
went.

The structure verdict compares the result with the input drawing on what no
motion changes unless a node passes through an edge that is not crossable:
the crossings of every pair of edges and their directions, the order of the
edges around every node, and the cycles around every node; a contact (a node
on an edge, edges touching or overlapping) may open up either way. It prints
the line "structure preserved" or "structure changed: " with what differs, then
the line "crossings: B before, A after" (crossings among the edges that are
not crossable), then the first differences, one per line. With --check it
judges the file as written, read back: where a format's rounding of the
coordinates changes the structure, the tool says so (use .tlpb, which keeps
every bit).

Files are written to a temporary file beside the target and renamed into
place only when complete, so a failed save leaves the old file as it was.
A result whose structure changed never replaces the input file.

Ctrl-C or SIGTERM stops the run as the plug-in's "stop" does, saves the
result so far and exits with status 130 (SIGTERM: 143); a second Ctrl-C
aborts at once without saving.

Exit status: 0 on success (also when the time limit stopped the run), 1 when
the run cannot be done or its result cannot be written, 2 when the command
line is wrong, 3 when the structure changed (with --check; the result is
written all the same unless OUTPUT is INPUT), 130 or 143 when a signal
stopped the run.
)USAGE";
}

std::string versionText() {
  // Starting from a std::string makes each + a string concatenation; two character pointers could
  // not be added. Unlike the usage text, the result has no newline at its end. The Tulip version
  // is the one whose headers were used for the build.
  return std::string("talvex ") + TALVEX_VERSION + " (plug-in \"Talvex\" " + TALVEX_VERSION +
         ", Tulip " + TULIP_VERSION + ")";
}

} // namespace talvex_cli
